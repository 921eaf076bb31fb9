#pragma once
// The process's current locale.

#include <string>

namespace Platform {

/// The current locale identifier, read from the environment on every call: the first of LC_ALL,
/// LC_MESSAGES and LANG that is set and not empty (POSIX precedence for the language of
/// messages), without its codeset and modifier ("zh_TW.UTF-8" gives "zh_TW"). Empty when none is
/// set or the locale is "C" or "POSIX", which name no language.
std::string currentLocaleIdentifier();

} // namespace Platform

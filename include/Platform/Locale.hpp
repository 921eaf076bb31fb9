#pragma once
// The process's current locale.

#include <string>
#include <string_view>

namespace Platform {

/// The current locale identifier, read from the environment on every call: the first of LC_ALL,
/// LC_MESSAGES and LANG that is set and not empty (POSIX precedence for the language of
/// messages), without its codeset and modifier ("zh_TW.UTF-8" gives "zh_TW"). Empty when none is
/// set or the locale is "C" or "POSIX", which name no language.
std::string currentLocaleIdentifier();

/// The codes a locale identifier names, each empty when it names none.
struct LocaleComponents {
    std::string languageCode; ///< "zh" of "zh_Hant_TW"
    std::string scriptCode;   ///< "Hant"
    std::string regionCode;   ///< "TW"
};

/// The codes of `identifier` as the platform's locale parses it; the empty identifier is the root
/// locale, which names none.
LocaleComponents localeComponents(std::string_view identifier);

} // namespace Platform

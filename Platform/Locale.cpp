#include "Platform/Locale.hpp"

#include <cstdlib>
#include <string_view>
#include <unicode/locid.h>

namespace Platform {

std::string currentLocaleIdentifier() {
    // The environment, not setlocale(): a program need not have called setlocale(LC_ALL, "") for
    // its user's language to count, and setlocale() keeps the value from when it was called,
    // while the user's setting may have changed since.
    std::string_view value;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    value = value.substr(0, value.find_first_of(".@"));
    if (value == "C" || value == "POSIX") return {};
    return std::string(value);
}

LocaleComponents localeComponents(std::string_view identifier) {
    const std::string name(identifier);
    const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale::createFromName(name.c_str());
    return {locale.getLanguage(), locale.getScript(), locale.getCountry()};
}

} // namespace Platform

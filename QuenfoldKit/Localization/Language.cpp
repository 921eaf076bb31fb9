// Languages, the language preference, and detection from the process's locale.

#include <QuenfoldKit/L10n.hpp>
#include <QuenfoldKit/Language.hpp>

#include <Platform/Locale.hpp>

#include <algorithm>

namespace QuenfoldKit {

namespace {

// Each string sits at the position of the value_ it stands for, so rawValue reads it by index;
// each of the three strings differs, so fromRawValue can map one back to exactly one case.
constexpr std::array<std::string_view, 3> languageRawValues{"zh-CN", "zh-TW", "en"};
// Indexed the same way for LanguagePref, with "auto" at the first position.
constexpr std::array<std::string_view, 4> preferenceRawValues{"auto", "zh-CN", "zh-TW", "en"};

// The environment key of the interface language.
struct LanguageEnvironmentKey {
    using Value = Language;
    static Value defaultValue() { return Language::en; }
};

} // namespace

std::string_view Language::rawValue() const noexcept {
    // A value_ past the table gives an empty string, which equals no case's raw value, so
    // fromRawValue never maps it back to a case.
    return value_ < languageRawValues.size() ? languageRawValues[value_] : std::string_view{};
}

// A linear search over allCases with exact, case-sensitive comparison: "zh-TW" gives zhTW, while
// "zh-tw" or "" give nullopt.
std::optional<Language> Language::fromRawValue(std::string_view raw) noexcept {
    for (Language language : allCases()) {
        if (language.rawValue() == raw) return language;
    }
    return std::nullopt;
}

const std::array<Language, 3>& Language::allCases() noexcept {
    static constexpr std::array<Language, 3> all{Language::zhCN, Language::zhTW, Language::en};
    return all;
}

// The name of this language, written in `display`; English falls through the switch, so any value
// outside the three named cases also gets the English name.
std::string Language::localizedName(Language display) const {
    switch (value_) {
    case zhCN: return L10n::tr(L10n::Key::languageZhCN, display);
    case zhTW: return L10n::tr(L10n::Key::languageZhTW, display);
    case en: break;
    }
    return L10n::tr(L10n::Key::languageEn, display);
}

std::string_view LanguagePref::rawValue() const noexcept {
    return value_ < preferenceRawValues.size() ? preferenceRawValues[value_] : std::string_view{};
}

std::optional<LanguagePref> LanguagePref::fromRawValue(std::string_view raw) noexcept {
    for (LanguagePref pref : allCases()) {
        if (pref.rawValue() == raw) return pref;
    }
    return std::nullopt;
}

const std::array<LanguagePref, 4>& LanguagePref::allCases() noexcept {
    static constexpr std::array<LanguagePref, 4> all{LanguagePref::auto_, LanguagePref::zhCN, LanguagePref::zhTW,
                                                     LanguagePref::en};
    return all;
}

// auto_ yields no language, which tells callers to detect one; each other case maps to the
// Language of the same name.
std::optional<Language> LanguagePref::toLanguage() const noexcept {
    switch (value_) {
    case auto_: return std::nullopt;
    case zhCN: return Language::zhCN;
    case zhTW: return Language::zhTW;
    case en: return Language::en;
    }
    return std::nullopt;
}

// An explicit choice wins; auto_ asks the locale again on every call, so a changed environment
// shows on the next call.
Language LanguagePref::resolvedLanguage() const {
    if (auto language = toLanguage()) return *language;
    return LanguageService::detectLanguage();
}

namespace LanguageService {

Language detectLanguage() {
    // Read from the environment on every call. ICU's default locale would not do: ICU takes it
    // from the environment once, the first time it needs one, and keeps it.
    const Platform::LocaleComponents locale = Platform::localeComponents(Platform::currentLocaleIdentifier());
    const std::string_view languageCode = locale.languageCode;
    const std::string_view script = locale.scriptCode;
    const std::string_view region = locale.regionCode;

    // Any language other than Chinese gives English: "fr-FR" and "ja" both give en.
    if (languageCode != "zh") return Language::en;
    // The script is tested before the region, so "zh-Hant-CN" gives zhTW whatever the region.
    if (script == "Hant") return Language::zhTW;
    // A listed region gives zhTW even without a Hant script; plain "zh", with no script or region,
    // falls through to zhCN.
    if (std::find(traditionalChineseRegions.begin(), traditionalChineseRegions.end(), region) !=
        traditionalChineseRegions.end())
        return Language::zhTW;
    return Language::zhCN;
}

} // namespace LanguageService

// Reads the language through the private key, so only these three functions reach the stored
// value.
Language language(const Platform::EnvironmentValues& environment) {
    return environment.get<LanguageEnvironmentKey>();
}

void setLanguage(Platform::EnvironmentValues& environment, Language language) {
    environment.set<LanguageEnvironmentKey>(language);
}

Platform::View& withLanguage(Platform::View& view, Language language) {
    return view.environment<LanguageEnvironmentKey>(language);
}

} // namespace QuenfoldKit

// A language is stored as its raw string, such as "zh-CN".
Platform::Result<void> Platform::Codable<QuenfoldKit::Language>::encode(QuenfoldKit::Language value, Encoder& encoder) {
    return encodeRawValue(encoder, value.rawValue());
}

// A string that fromRawValue rejects fails decoding; "Language" is the type name passed along with
// it.
Platform::Result<QuenfoldKit::Language> Platform::Codable<QuenfoldKit::Language>::decode(const Decoder& decoder) {
    return decodeRawValue<QuenfoldKit::Language>(decoder, QuenfoldKit::Language::fromRawValue, "Language");
}

Platform::Result<void> Platform::Codable<QuenfoldKit::LanguagePref>::encode(QuenfoldKit::LanguagePref value,
                                                                          Encoder& encoder) {
    return encodeRawValue(encoder, value.rawValue());
}

// Accepts "auto" as well as the three language strings.
Platform::Result<QuenfoldKit::LanguagePref> Platform::Codable<QuenfoldKit::LanguagePref>::decode(
    const Decoder& decoder) {
    return decodeRawValue<QuenfoldKit::LanguagePref>(decoder, QuenfoldKit::LanguagePref::fromRawValue, "LanguagePref");
}

#pragma once
// Interface languages, the user's language preference and the language detected from the
// process's locale.

#include <Platform/Coding.hpp>
#include <Platform/Environment.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit {

/// An interface language. Raw values "zh-CN", "zh-TW" and "en".
class Language {
public:
    enum Value : std::uint8_t { zhCN, zhTW, en };

    constexpr Language(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    std::string_view rawValue() const noexcept;
    /// Languages are identified by their raw value.
    std::string_view id() const noexcept { return rawValue(); }
    /// The language whose raw value equals `raw` exactly (case-sensitive); none otherwise.
    static std::optional<Language> fromRawValue(std::string_view raw) noexcept;
    /// zhCN, zhTW, en.
    static const std::array<Language, 3>& allCases() noexcept;

    /// This language's name in the display language `display` (from the interface-text table).
    std::string localizedName(Language display) const;

    friend constexpr bool operator==(Language, Language) noexcept = default;

private:
    Value value_;
};

/// The language preference: one of the languages, or automatic detection. Raw values "auto",
/// "zh-CN", "zh-TW" and "en". The automatic case is spelled `auto_` because `auto` is a keyword.
class LanguagePref {
public:
    enum Value : std::uint8_t { auto_, zhCN, zhTW, en };

    constexpr LanguagePref(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    static std::optional<LanguagePref> fromRawValue(std::string_view raw) noexcept;
    /// auto_, zhCN, zhTW, en.
    static const std::array<LanguagePref, 4>& allCases() noexcept;

    /// The language with the same raw value; none for `auto_`.
    std::optional<Language> toLanguage() const noexcept;
    /// For `auto_` the detected language, detected anew on every call; otherwise toLanguage().
    Language resolvedLanguage() const;

    friend constexpr bool operator==(LanguagePref, LanguagePref) noexcept = default;

private:
    Value value_;
};

namespace LanguageService {

/// Region codes that select Traditional Chinese for a Chinese locale, in this order.
inline constexpr std::array<std::string_view, 3> traditionalChineseRegions{"TW", "HK", "MO"};

/// The language that the process's current locale suggests: zhTW for Chinese written in the
/// Traditional script or in one of traditionalChineseRegions, zhCN for any other Chinese, en for
/// everything else. The locale is read from the environment on every call (LC_ALL, LC_MESSAGES,
/// LANG; see Platform::currentLocaleIdentifier); nothing is remembered.
Language detectLanguage();


} // namespace LanguageService

/// The language of a view's environment: Language::en where no view around it has set one.
Language language(const Platform::EnvironmentValues& environment);
void setLanguage(Platform::EnvironmentValues& environment, Language language);
/// Sets the environment's language for `view` and everything inside it; returns `view`.
Platform::View& withLanguage(Platform::View& view, Language language);

} // namespace QuenfoldKit

// Stored as one text value, the raw value; any other text fails to decode with the coder's
// data-corruption error.
template <>
struct Platform::Codable<QuenfoldKit::Language> {
    static Result<void> encode(QuenfoldKit::Language value, Encoder& encoder);
    static Result<QuenfoldKit::Language> decode(const Decoder& decoder);
};
template <>
struct Platform::Codable<QuenfoldKit::LanguagePref> {
    static Result<void> encode(QuenfoldKit::LanguagePref value, Encoder& encoder);
    static Result<QuenfoldKit::LanguagePref> decode(const Decoder& decoder);
};

template <>
struct std::hash<QuenfoldKit::Language> {
    std::size_t operator()(QuenfoldKit::Language l) const noexcept { return l.value(); }
};
template <>
struct std::hash<QuenfoldKit::LanguagePref> {
    std::size_t operator()(QuenfoldKit::LanguagePref p) const noexcept { return p.value(); }
};

#pragma once
// Theme records: a light or dark type, five colour texts, a contrast level and seven optional CSS
// texts, and their keyed coding. Colour texts are stored as given; ThemeColors parses them.

#include "Platform/Coding.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit {

/// Light or dark. Raw values "light" and "dark"; coded as that single text.
class ThemeType {
public:
    enum Value : std::uint8_t { light, dark };

    constexpr ThemeType(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    std::string_view rawValue() const noexcept;
    /// The type whose raw value equals `raw` exactly (case-sensitive, whole text); none otherwise.
    static std::optional<ThemeType> fromRawValue(std::string_view raw) noexcept;
    /// light, dark.
    static const std::array<ThemeType, 2>& allCases() noexcept;

    friend constexpr bool operator==(ThemeType, ThemeType) noexcept = default;

private:
    Value value_;
};

/// One theme. Every field is fixed at construction; a changed theme is a new record.
class ThemeDefinition {
public:
    ThemeDefinition() = delete;
    /// The sixteen fields in field order, each given explicitly, stored unchanged.
    ThemeDefinition(std::string id, std::string name, ThemeType type, std::string surface, std::string ink,
                    std::string accent, std::string success, std::string danger, std::int64_t contrast,
                    std::optional<std::string> bodyFontFamily, std::optional<std::string> headingFontFamily,
                    std::optional<std::string> codeFontFamily, std::optional<std::string> bodyFontSize,
                    std::optional<std::string> lineHeight, std::optional<std::string> letterSpacing,
                    std::optional<std::string> borderRadius);

    /// The record's identity: lists of themes are searched by it.
    const std::string& id() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    ThemeType type() const noexcept { return type_; }
    const std::string& surface() const noexcept { return surface_; }
    const std::string& ink() const noexcept { return ink_; }
    const std::string& accent() const noexcept { return accent_; }
    const std::string& success() const noexcept { return success_; }
    const std::string& danger() const noexcept { return danger_; }
    /// A level out of 100 (the presets use 42 to 60); not limited.
    std::int64_t contrast() const noexcept { return contrast_; }
    const std::optional<std::string>& bodyFontFamily() const noexcept { return bodyFontFamily_; }
    const std::optional<std::string>& headingFontFamily() const noexcept { return headingFontFamily_; }
    const std::optional<std::string>& codeFontFamily() const noexcept { return codeFontFamily_; }
    const std::optional<std::string>& bodyFontSize() const noexcept { return bodyFontSize_; }
    const std::optional<std::string>& lineHeight() const noexcept { return lineHeight_; }
    const std::optional<std::string>& letterSpacing() const noexcept { return letterSpacing_; }
    const std::optional<std::string>& borderRadius() const noexcept { return borderRadius_; }

    /// Field by field over all sixteen fields; texts under canonical equivalence, an absent
    /// optional text equal only to an absent one.
    friend bool operator==(const ThemeDefinition& a, const ThemeDefinition& b);

    /// Writes a keyed record: the nine required keys, then each optional text only when present.
    /// Fails only with the encoder's error, at the first write that fails.
    Platform::Result<void> encode(Platform::Encoder& encoder) const;
    /// Reads a keyed record, keys in field order; the first failing key ends it with the
    /// decoder's error. Unknown keys are ignored; a missing or null optional text is absent.
    static Platform::Result<ThemeDefinition> decode(const Platform::Decoder& decoder);

private:
    std::string id_, name_;
    ThemeType type_;
    std::string surface_, ink_, accent_, success_, danger_;
    std::int64_t contrast_;
    std::optional<std::string> bodyFontFamily_, headingFontFamily_, codeFontFamily_, bodyFontSize_, lineHeight_,
        letterSpacing_, borderRadius_;
};

/// Canonical equivalence for present texts; absent equals only absent.
bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);

} // namespace QuenfoldKit

template <>
struct Platform::Codable<QuenfoldKit::ThemeType> {
    static Result<void> encode(QuenfoldKit::ThemeType type, Encoder& encoder);
    /// A text other than "light" or "dark" is the decoder's data-corruption error.
    static Result<QuenfoldKit::ThemeType> decode(const Decoder& decoder);
};

template <>
struct std::hash<QuenfoldKit::ThemeType> {
    std::size_t operator()(QuenfoldKit::ThemeType type) const noexcept {
        return std::hash<int>{}(static_cast<int>(type.value()));
    }
};

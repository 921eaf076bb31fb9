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
#include <utility>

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
    /// The sixteen fields in field order, named where a theme is made:
    /// `ThemeDefinition({.id = "nord", .name = "Nord", .type = ThemeType::dark, ..., .contrast = 55})`.
    /// The nine required fields have no default, so the compiler's missing-initialiser warning
    /// names one left out (and `type` cannot be left out); the seven optional texts default to absent.
    struct Fields {
        std::string id;
        std::string name;
        ThemeType type;
        std::string surface;
        std::string ink;
        std::string accent;
        std::string success;
        std::string danger;
        /// A level out of 100 (the presets use 42 to 60); not limited.
        std::int64_t contrast;
        std::optional<std::string> bodyFontFamily = std::nullopt;
        std::optional<std::string> headingFontFamily = std::nullopt;
        std::optional<std::string> codeFontFamily = std::nullopt;
        std::optional<std::string> bodyFontSize = std::nullopt;
        std::optional<std::string> lineHeight = std::nullopt;
        std::optional<std::string> letterSpacing = std::nullopt;
        std::optional<std::string> borderRadius = std::nullopt;
    };

    ThemeDefinition() = delete;
    /// Stores the fields unchanged.
    explicit ThemeDefinition(Fields fields) : fields_(std::move(fields)) {}

    /// The record's identity: lists of themes are searched by it.
    const std::string& id() const noexcept { return fields_.id; }
    const std::string& name() const noexcept { return fields_.name; }
    ThemeType type() const noexcept { return fields_.type; }
    const std::string& surface() const noexcept { return fields_.surface; }
    const std::string& ink() const noexcept { return fields_.ink; }
    const std::string& accent() const noexcept { return fields_.accent; }
    const std::string& success() const noexcept { return fields_.success; }
    const std::string& danger() const noexcept { return fields_.danger; }
    std::int64_t contrast() const noexcept { return fields_.contrast; }
    const std::optional<std::string>& bodyFontFamily() const noexcept { return fields_.bodyFontFamily; }
    const std::optional<std::string>& headingFontFamily() const noexcept { return fields_.headingFontFamily; }
    const std::optional<std::string>& codeFontFamily() const noexcept { return fields_.codeFontFamily; }
    const std::optional<std::string>& bodyFontSize() const noexcept { return fields_.bodyFontSize; }
    const std::optional<std::string>& lineHeight() const noexcept { return fields_.lineHeight; }
    const std::optional<std::string>& letterSpacing() const noexcept { return fields_.letterSpacing; }
    const std::optional<std::string>& borderRadius() const noexcept { return fields_.borderRadius; }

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
    Fields fields_;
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

/*
 * Holds optional overrides of a theme's fields and lays them over a base definition. Two constexpr
 * tables of member pointers drive isCustomized, equality, encoding and decoding of the five colour
 * texts and seven CSS texts. Contrast is handled on its own between the two tables, so keys are
 * checked, written and read in the same order each time. resolveTheme keeps the base's id, name
 * and type and takes every other field from the override when present, else from the base.
 */
#include "QuenfoldKit/ThemeCustomOverrides.hpp"

#include <array>
#include <utility>

namespace QuenfoldKit {

using Platform::Result;

namespace {

using TextField = std::optional<std::string> ThemeCustomOverrides::*;

// The text fields with their keys, in field order; "contrast" stands between danger and
// bodyFontFamily and is handled on its own.
constexpr std::array<std::pair<const char*, TextField>, 5> colourFields{{
    {"surface", &ThemeCustomOverrides::surface},
    {"ink", &ThemeCustomOverrides::ink},
    {"accent", &ThemeCustomOverrides::accent},
    {"success", &ThemeCustomOverrides::success},
    {"danger", &ThemeCustomOverrides::danger},
}};
// A text field left out of both tables is ignored by isCustomized, ==, encode and decode.
constexpr std::array<std::pair<const char*, TextField>, 7> cssFields{{
    {"bodyFontFamily", &ThemeCustomOverrides::bodyFontFamily},
    {"headingFontFamily", &ThemeCustomOverrides::headingFontFamily},
    {"codeFontFamily", &ThemeCustomOverrides::codeFontFamily},
    {"bodyFontSize", &ThemeCustomOverrides::bodyFontSize},
    {"lineHeight", &ThemeCustomOverrides::lineHeight},
    {"letterSpacing", &ThemeCustomOverrides::letterSpacing},
    {"borderRadius", &ThemeCustomOverrides::borderRadius},
}};

template <class T>
T pick(const std::optional<T>& override, const T& base) {
    return override ? *override : base;
}
// Keeps the result optional because the base's CSS fields are optional too: an absent override
// leaves an absent base absent.
std::optional<std::string> pick(const std::optional<std::string>& override, const std::optional<std::string>& base) {
    return override ? override : base;
}

} // namespace

// One default-constructed value, built on first use and returned by value.
ThemeCustomOverrides ThemeCustomOverrides::empty() {
    static const ThemeCustomOverrides value{};
    return value;
}

// True for any present field, even one equal to the base's value or an empty string.
bool ThemeCustomOverrides::isCustomized() const noexcept {
    for (const auto& field : colourFields)
        if (this->*field.second) return true;
    if (contrast) return true;
    for (const auto& field : cssFields)
        if (this->*field.second) return true;
    return false;
}

// Texts compare through optionalTextsEqual, and contrast as an optional integer, so absent matches
// only absent.
bool operator==(const ThemeCustomOverrides& a, const ThemeCustomOverrides& b) {
    for (const auto& field : colourFields)
        if (!optionalTextsEqual(a.*field.second, b.*field.second)) return false;
    if (a.contrast != b.contrast) return false;
    for (const auto& field : cssFields)
        if (!optionalTextsEqual(a.*field.second, b.*field.second)) return false;
    return true;
}

// Absent fields write no key. The first failing write is returned and later keys are not written.
Result<void> ThemeCustomOverrides::encode(Platform::Encoder& encoder) const {
    auto opened = encoder.keyedContainer();
    if (!opened) return opened.error();
    Platform::KeyedEncodingContainer& c = **opened;
    for (const auto& [key, field] : colourFields)
        if (auto r = c.encodeStringIfPresent(key, this->*field); !r) return r;
    if (auto r = c.encodeInt64IfPresent("contrast", contrast); !r) return r;
    for (const auto& [key, field] : cssFields)
        if (auto r = c.encodeStringIfPresent(key, this->*field); !r) return r;
    return {};
}

// A missing key decodes as absent. Any decode error ends the decode with that error, and no
// partial record is returned.
Result<ThemeCustomOverrides> ThemeCustomOverrides::decode(const Platform::Decoder& decoder) {
    auto opened = decoder.keyedContainer();
    if (!opened) return opened.error();
    const Platform::KeyedDecodingContainer& c = **opened;
    ThemeCustomOverrides record;
    for (const auto& [key, field] : colourFields) {
        auto value = c.decodeStringIfPresent(key);
        if (!value) return value.error();
        record.*field = std::move(*value);
    }
    auto contrast = c.decodeInt64IfPresent("contrast");
    if (!contrast) return contrast.error();
    record.contrast = *contrast;
    for (const auto& [key, field] : cssFields) {
        auto value = c.decodeStringIfPresent(key);
        if (!value) return value.error();
        record.*field = std::move(*value);
    }
    return record;
}

// Override texts are not checked here: an unparsable colour passes through, and ThemeColors::from
// later replaces it with its fallback.
ThemeDefinition resolveTheme(const ThemeDefinition& base, const ThemeCustomOverrides& custom) {
    return ThemeDefinition({.id = base.id(),
                            .name = base.name(),
                            .type = base.type(),
                            .surface = pick(custom.surface, base.surface()),
                            .ink = pick(custom.ink, base.ink()),
                            .accent = pick(custom.accent, base.accent()),
                            .success = pick(custom.success, base.success()),
                            .danger = pick(custom.danger, base.danger()),
                            .contrast = pick(custom.contrast, base.contrast()),
                            .bodyFontFamily = pick(custom.bodyFontFamily, base.bodyFontFamily()),
                            .headingFontFamily = pick(custom.headingFontFamily, base.headingFontFamily()),
                            .codeFontFamily = pick(custom.codeFontFamily, base.codeFontFamily()),
                            .bodyFontSize = pick(custom.bodyFontSize, base.bodyFontSize()),
                            .lineHeight = pick(custom.lineHeight, base.lineHeight()),
                            .letterSpacing = pick(custom.letterSpacing, base.letterSpacing()),
                            .borderRadius = pick(custom.borderRadius, base.borderRadius())});
}

} // namespace QuenfoldKit

/*
 * Gives theme definitions a two-valued type with raw strings, canonical equality and keyed
 * encoding. ThemeType maps to "light" and "dark", and the Platform Codable specialisation uses
 * those raw values. Equality covers every field and compares texts by canonical equivalence, not
 * bytes. encode writes id, name, type, the five colours, contrast, then the present optional CSS
 * texts. decode reads the same keys in the same order and needs all of them except those seven.
 */
#include "QuenfoldKit/ThemeDefinition.hpp"

#include "Platform/TextEquality.hpp"

#include <utility>

namespace QuenfoldKit {

using Platform::Result;

// Any value other than dark is reported as "light".
std::string_view ThemeType::rawValue() const noexcept { return value_ == dark ? "dark" : "light"; }

// Exact, case-sensitive match; "Dark" or "" gives nullopt.
std::optional<ThemeType> ThemeType::fromRawValue(std::string_view raw) noexcept {
    if (raw == "light") return ThemeType(light);
    if (raw == "dark") return ThemeType(dark);
    return std::nullopt;
}

// Light first, then dark. The array is static, so the returned reference stays valid.
const std::array<ThemeType, 2>& ThemeType::allCases() noexcept {
    static constexpr std::array<ThemeType, 2> cases{ThemeType(light), ThemeType(dark)};
    return cases;
}

// Absent against present is unequal, so nullopt and "" differ; two absent values are equal.
bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Platform::Text::canonicallyEqual(*a, *b);
}

bool operator==(const ThemeDefinition& a, const ThemeDefinition& b) {
    using Platform::Text::canonicallyEqual;
    const ThemeDefinition::Fields &x = a.fields_, &y = b.fields_;
    return canonicallyEqual(x.id, y.id) && canonicallyEqual(x.name, y.name) && x.type == y.type &&
           canonicallyEqual(x.surface, y.surface) && canonicallyEqual(x.ink, y.ink) &&
           canonicallyEqual(x.accent, y.accent) && canonicallyEqual(x.success, y.success) &&
           canonicallyEqual(x.danger, y.danger) && x.contrast == y.contrast &&
           optionalTextsEqual(x.bodyFontFamily, y.bodyFontFamily) &&
           optionalTextsEqual(x.headingFontFamily, y.headingFontFamily) &&
           optionalTextsEqual(x.codeFontFamily, y.codeFontFamily) &&
           optionalTextsEqual(x.bodyFontSize, y.bodyFontSize) && optionalTextsEqual(x.lineHeight, y.lineHeight) &&
           optionalTextsEqual(x.letterSpacing, y.letterSpacing) &&
           optionalTextsEqual(x.borderRadius, y.borderRadius);
}

Result<void> ThemeDefinition::encode(Platform::Encoder& encoder) const {
    auto opened = encoder.keyedContainer();
    if (!opened) return opened.error();
    Platform::KeyedEncodingContainer& c = **opened;
    // Field order; the first failing write ends it.
    const Fields& f = fields_;
    using Text = std::pair<const char*, const std::string*>;
    using Optional = std::pair<const char*, const std::optional<std::string>*>;
    for (const Text& t : {Text{"id", &f.id}, Text{"name", &f.name}})
        if (auto r = c.encodeString(t.first, *t.second); !r) return r;
    // The type goes through Codable<ThemeType>, so it is stored as its raw string.
    if (auto r = c.encodeValue("type", f.type); !r) return r;
    for (const Text& t : {Text{"surface", &f.surface}, Text{"ink", &f.ink}, Text{"accent", &f.accent},
                          Text{"success", &f.success}, Text{"danger", &f.danger}})
        if (auto r = c.encodeString(t.first, *t.second); !r) return r;
    if (auto r = c.encodeInt64("contrast", f.contrast); !r) return r;
    for (const Optional& o :
         {Optional{"bodyFontFamily", &f.bodyFontFamily}, Optional{"headingFontFamily", &f.headingFontFamily},
          Optional{"codeFontFamily", &f.codeFontFamily}, Optional{"bodyFontSize", &f.bodyFontSize},
          Optional{"lineHeight", &f.lineHeight}, Optional{"letterSpacing", &f.letterSpacing},
          Optional{"borderRadius", &f.borderRadius}})
        if (auto r = c.encodeStringIfPresent(o.first, *o.second); !r) return r;
    return {};
}

Result<ThemeDefinition> ThemeDefinition::decode(const Platform::Decoder& decoder) {
    auto opened = decoder.keyedContainer();
    if (!opened) return opened.error();
    const Platform::KeyedDecodingContainer& c = **opened;

    std::string required[7]; // id, name, then the five colours after "type"
    const char* const textKeys[7] = {"id", "name", "surface", "ink", "accent", "success", "danger"};
    std::optional<ThemeType> type;
    // The type is read when i reaches 2, between name and surface, so decoding follows the encode
    // order. Any path that reaches the constructor has set it.
    for (int i = 0; i < 7; ++i) {
        if (i == 2) {
            auto t = c.decodeValue<ThemeType>("type");
            if (!t) return t.error();
            type = *t;
        }
        auto text = c.decodeString(textKeys[i]);
        if (!text) return text.error();
        required[i] = std::move(*text);
    }
    // Contrast uses decodeInt64, not the IfPresent form used for the optional texts.
    auto contrast = c.decodeInt64("contrast");
    if (!contrast) return contrast.error();

    std::optional<std::string> optional[7];
    const char* const optionalKeys[7] = {"bodyFontFamily", "headingFontFamily", "codeFontFamily", "bodyFontSize",
                                         "lineHeight",     "letterSpacing",     "borderRadius"};
    for (int i = 0; i < 7; ++i) {
        auto text = c.decodeStringIfPresent(optionalKeys[i]);
        if (!text) return text.error();
        optional[i] = std::move(*text);
    }
    // Slots map back by position in textKeys: required[2] to [6] are surface, ink, accent, success
    // and danger.
    return ThemeDefinition({.id = std::move(required[0]), .name = std::move(required[1]), .type = *type,
                            .surface = std::move(required[2]), .ink = std::move(required[3]),
                            .accent = std::move(required[4]), .success = std::move(required[5]),
                            .danger = std::move(required[6]), .contrast = *contrast,
                            .bodyFontFamily = std::move(optional[0]), .headingFontFamily = std::move(optional[1]),
                            .codeFontFamily = std::move(optional[2]), .bodyFontSize = std::move(optional[3]),
                            .lineHeight = std::move(optional[4]), .letterSpacing = std::move(optional[5]),
                            .borderRadius = std::move(optional[6])});
}

} // namespace QuenfoldKit

namespace Platform {

// Stored as the raw string, "light" or "dark".
Result<void> Codable<QuenfoldKit::ThemeType>::encode(QuenfoldKit::ThemeType type, Encoder& encoder) {
    return encodeRawValue(encoder, type.rawValue());
}

Result<QuenfoldKit::ThemeType> Codable<QuenfoldKit::ThemeType>::decode(const Decoder& decoder) {
    return decodeRawValue<QuenfoldKit::ThemeType>(decoder, QuenfoldKit::ThemeType::fromRawValue, "ThemeType");
}

} // namespace Platform

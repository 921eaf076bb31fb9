#include "QuenfoldKit/ThemeDefinition.hpp"

#include "Platform/TextEquality.hpp"

#include <utility>

namespace QuenfoldKit {

using Platform::Result;

std::string_view ThemeType::rawValue() const noexcept { return value_ == dark ? "dark" : "light"; }

std::optional<ThemeType> ThemeType::fromRawValue(std::string_view raw) noexcept {
    if (raw == "light") return ThemeType(light);
    if (raw == "dark") return ThemeType(dark);
    return std::nullopt;
}

const std::array<ThemeType, 2>& ThemeType::allCases() noexcept {
    static constexpr std::array<ThemeType, 2> cases{ThemeType(light), ThemeType(dark)};
    return cases;
}

ThemeDefinition::ThemeDefinition(std::string id, std::string name, ThemeType type, std::string surface,
                                 std::string ink, std::string accent, std::string success, std::string danger,
                                 std::int64_t contrast, std::optional<std::string> bodyFontFamily,
                                 std::optional<std::string> headingFontFamily,
                                 std::optional<std::string> codeFontFamily, std::optional<std::string> bodyFontSize,
                                 std::optional<std::string> lineHeight, std::optional<std::string> letterSpacing,
                                 std::optional<std::string> borderRadius)
    : id_(std::move(id)), name_(std::move(name)), type_(type), surface_(std::move(surface)), ink_(std::move(ink)),
      accent_(std::move(accent)), success_(std::move(success)), danger_(std::move(danger)), contrast_(contrast),
      bodyFontFamily_(std::move(bodyFontFamily)), headingFontFamily_(std::move(headingFontFamily)),
      codeFontFamily_(std::move(codeFontFamily)), bodyFontSize_(std::move(bodyFontSize)),
      lineHeight_(std::move(lineHeight)), letterSpacing_(std::move(letterSpacing)),
      borderRadius_(std::move(borderRadius)) {}

bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Platform::Text::canonicallyEqual(*a, *b);
}

bool operator==(const ThemeDefinition& a, const ThemeDefinition& b) {
    using Platform::Text::canonicallyEqual;
    return canonicallyEqual(a.id_, b.id_) && canonicallyEqual(a.name_, b.name_) && a.type_ == b.type_ &&
           canonicallyEqual(a.surface_, b.surface_) && canonicallyEqual(a.ink_, b.ink_) &&
           canonicallyEqual(a.accent_, b.accent_) && canonicallyEqual(a.success_, b.success_) &&
           canonicallyEqual(a.danger_, b.danger_) && a.contrast_ == b.contrast_ &&
           optionalTextsEqual(a.bodyFontFamily_, b.bodyFontFamily_) &&
           optionalTextsEqual(a.headingFontFamily_, b.headingFontFamily_) &&
           optionalTextsEqual(a.codeFontFamily_, b.codeFontFamily_) &&
           optionalTextsEqual(a.bodyFontSize_, b.bodyFontSize_) && optionalTextsEqual(a.lineHeight_, b.lineHeight_) &&
           optionalTextsEqual(a.letterSpacing_, b.letterSpacing_) &&
           optionalTextsEqual(a.borderRadius_, b.borderRadius_);
}

Result<void> ThemeDefinition::encode(Platform::Encoder& encoder) const {
    auto opened = encoder.keyedContainer();
    if (!opened) return opened.error();
    Platform::KeyedEncodingContainer& c = **opened;
    // Field order; the first failing write ends it.
    using Text = std::pair<const char*, const std::string*>;
    using Optional = std::pair<const char*, const std::optional<std::string>*>;
    for (const Text& t : {Text{"id", &id_}, Text{"name", &name_}})
        if (auto r = c.encodeString(t.first, *t.second); !r) return r;
    if (auto r = c.encodeValue("type", type_); !r) return r;
    for (const Text& t : {Text{"surface", &surface_}, Text{"ink", &ink_}, Text{"accent", &accent_},
                          Text{"success", &success_}, Text{"danger", &danger_}})
        if (auto r = c.encodeString(t.first, *t.second); !r) return r;
    if (auto r = c.encodeInt64("contrast", contrast_); !r) return r;
    for (const Optional& o :
         {Optional{"bodyFontFamily", &bodyFontFamily_}, Optional{"headingFontFamily", &headingFontFamily_},
          Optional{"codeFontFamily", &codeFontFamily_}, Optional{"bodyFontSize", &bodyFontSize_},
          Optional{"lineHeight", &lineHeight_}, Optional{"letterSpacing", &letterSpacing_},
          Optional{"borderRadius", &borderRadius_}})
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
    return ThemeDefinition(std::move(required[0]), std::move(required[1]), *type, std::move(required[2]),
                           std::move(required[3]), std::move(required[4]), std::move(required[5]),
                           std::move(required[6]), *contrast, std::move(optional[0]), std::move(optional[1]),
                           std::move(optional[2]), std::move(optional[3]), std::move(optional[4]),
                           std::move(optional[5]), std::move(optional[6]));
}

} // namespace QuenfoldKit

namespace Platform {

Result<void> Codable<QuenfoldKit::ThemeType>::encode(QuenfoldKit::ThemeType type, Encoder& encoder) {
    return encodeRawValue(encoder, type.rawValue());
}

Result<QuenfoldKit::ThemeType> Codable<QuenfoldKit::ThemeType>::decode(const Decoder& decoder) {
    return decodeRawValue<QuenfoldKit::ThemeType>(decoder, QuenfoldKit::ThemeType::fromRawValue, "ThemeType");
}

} // namespace Platform

/*
 * Checks ThemeCustomOverrides, a set of optional values laid over a ThemeDefinition: any present
 * field, even zero or the empty text, counts as a customization; resolveTheme takes present values
 * as they are and keeps the base's otherwise; JSON coding writes and reads only present keys; and
 * a stored theme decodes as overrides while the overrides' JSON does not decode as a theme. Id,
 * name and type are not among the overrides, so a resolved theme keeps the base's.
 */
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeCustomOverrides.hpp"

#include "Platform/JSONCoding.hpp"

#include <gtest/gtest.h>

using namespace QuenfoldKit;
using nlohmann::json;

namespace {

constexpr std::nullopt_t none = std::nullopt;

// A light base whose only varying part is its line height, for the override cases below.
ThemeDefinition base(std::optional<std::string> lineHeight = none) {
    return ThemeDefinition({.id = "b", .name = "Base", .type = ThemeType::light, .surface = "#ffffff",
                            .ink = "#000000", .accent = "#0000ff", .success = "#00ff00", .danger = "#ff0000",
                            .contrast = 45, .bodyFontFamily = "Georgia", .lineHeight = std::move(lineHeight)});
}

// Sets all 13 override fields to distinct short texts and contrast 7, so the resolved theme shows
// field by field which value won.
ThemeCustomOverrides everyField() {
    ThemeCustomOverrides o;
    o.surface = "s";
    o.ink = "i";
    o.accent = "a";
    o.success = "g";
    o.danger = "d";
    o.contrast = 7;
    o.bodyFontFamily = "bf";
    o.headingFontFamily = "hf";
    o.codeFontFamily = "cf";
    o.bodyFontSize = "fs";
    o.lineHeight = "lh";
    o.letterSpacing = "ls";
    o.borderRadius = "br";
    return o;
}

TEST(ThemeCustomOverrides, PresenceIsCustomization) {
    EXPECT_FALSE(ThemeCustomOverrides::empty().isCustomized());
    ThemeCustomOverrides o = ThemeCustomOverrides::empty();
    // Zero is a value: presence, not content, decides isCustomized.
    o.contrast = 0;
    EXPECT_TRUE(o.isCustomized());
    EXPECT_NE(o, ThemeCustomOverrides::empty());
    o.contrast.reset();
    EXPECT_FALSE(o.isCustomized());
    EXPECT_EQ(o, ThemeCustomOverrides::empty());
    o.borderRadius = "";
    EXPECT_TRUE(o.isCustomized());
    EXPECT_FALSE(ThemeCustomOverrides::empty().isCustomized()); // changing a copy leaves the constant

    ThemeCustomOverrides a, b;
    // The same text in two byte spellings compares equal, as the theme fields do.
    a.ink = "caf\xC3\xA9";
    b.ink = "cafe\xCC\x81";
    EXPECT_EQ(a, b); // canonical equivalence
    b.ink = "";
    EXPECT_NE(a, b);
    EXPECT_EQ(everyField(), everyField());
}

TEST(ThemeCustomOverrides, ResolvingTakesPresentValuesUnchanged) {
    // Empty overrides give back the base unchanged; {} builds the same empty set.
    EXPECT_EQ(resolveTheme(base(), ThemeCustomOverrides::empty()), base());
    const auto nord = *PresetThemes::themeById("nord");
    EXPECT_EQ(resolveTheme(nord, {}), nord);

    ThemeCustomOverrides blankSurface;
    blankSurface.surface = "";
    EXPECT_EQ(resolveTheme(base(), blankSurface).surface(), "");

    // Each case is base line height, override, expected result: an absent override keeps the base,
    // a present one wins even when it is the empty text.
    struct Case { std::optional<std::string> base, override, result; } cases[] = {
        {"1.5em", none, "1.5em"},
        {"1.5em", "1.75rem", "1.75rem"},
        {none, "1.75rem", "1.75rem"},
        {none, none, none},
        {"1.5em", "", ""},
    };
    for (const auto& c : cases) {
        ThemeCustomOverrides o;
        o.lineHeight = c.override;
        EXPECT_EQ(resolveTheme(base(c.base), o).lineHeight(), c.result);
    }

    // Every field overridden: only id, name and type remain from the base.
    const ThemeDefinition all = resolveTheme(base(), everyField());
    EXPECT_EQ(all, ThemeDefinition({.id = "b", .name = "Base", .type = ThemeType::light, .surface = "s", .ink = "i",
                                    .accent = "a", .success = "g", .danger = "d", .contrast = 7,
                                    .bodyFontFamily = "bf", .headingFontFamily = "hf", .codeFontFamily = "cf",
                                    .bodyFontSize = "fs", .lineHeight = "lh", .letterSpacing = "ls",
                                    .borderRadius = "br"}));
}

TEST(ThemeCustomOverrides, CodingWritesOnlyPresentKeys) {
    EXPECT_EQ(Platform::JSON::encode(ThemeCustomOverrides::empty()).value(), "{}");
    EXPECT_EQ(Platform::JSON::decode<ThemeCustomOverrides>(std::string_view("{}")).value(), ThemeCustomOverrides::empty());
    ThemeCustomOverrides onlyContrast;
    onlyContrast.contrast = 0;
    // Contrast 0 is written, since presence, not a non-zero value, decides which keys are coded.
    EXPECT_EQ(Platform::JSON::encode(onlyContrast).value(), R"({"contrast":0})");

    for (const ThemeCustomOverrides& o : {everyField(), onlyContrast, ThemeCustomOverrides{}}) {
        auto j = Platform::JSON::encodeToJSON(o);
        ASSERT_TRUE(j);
        EXPECT_EQ(Platform::JSON::decode<ThemeCustomOverrides>(*j).value(), o);
    }
    // 13 keys, one per field, when all are present.
    EXPECT_EQ(Platform::JSON::encodeToJSON(everyField())->size(), 13u);

    // A null value reads as absent rather than failing the decode.
    auto nullContrast = Platform::JSON::decode<ThemeCustomOverrides>(std::string_view(R"({"contrast":null,"ink":"x"})"));
    ASSERT_TRUE(nullContrast);
    EXPECT_FALSE(nullContrast->contrast);
    EXPECT_EQ(nullContrast->ink, "x");

    // A wrong JSON type for a field, or a top-level text instead of an object, fails with a
    // coding-domain error.
    for (const char* text : {R"({"contrast":"60"})", R"({"surface":1})", R"({"borderRadius":false})", R"("x")"}) {
        auto bad = Platform::JSON::decode<ThemeCustomOverrides>(std::string_view(text));
        ASSERT_FALSE(bad) << text;
        EXPECT_EQ(bad.error().domain, Platform::codingErrorDomain);
    }
}

TEST(ThemeCustomOverrides, AStoredThemeReadsAsOverridesAndNotTheOtherWayRound) {
    const auto night = *PresetThemes::themeById("mpe-night");
    // A full preset's JSON decodes as overrides because its colour, contrast and font keys share
    // the override names; its id, name and type keys are ignored.
    const json stored = Platform::JSON::encodeToJSON(night).value();
    auto o = Platform::JSON::decode<ThemeCustomOverrides>(stored);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->surface, night.surface());
    EXPECT_EQ(o->danger, night.danger());
    EXPECT_EQ(o->contrast, night.contrast());
    EXPECT_EQ(o->headingFontFamily, night.headingFontFamily());
    EXPECT_EQ(o->letterSpacing, night.letterSpacing());
    EXPECT_FALSE(o->bodyFontSize);
    // Contrast comes through the overrides onto the base: the preset's 55 replaces the base's 45.
    EXPECT_EQ(resolveTheme(base(), *o).contrast(), 55);

    json back = Platform::JSON::encodeToJSON(*o).value();
    json expected = stored;
    // Re-encoding the overrides gives the stored theme minus its three identity keys, so no other
    // key is lost on the way.
    for (const char* key : {"id", "name", "type"}) expected.erase(key);
    EXPECT_EQ(back, expected);

    // Without id the overrides' JSON is no theme, and the error's coding path names that first
    // missing key.
    auto asTheme = Platform::JSON::decode<ThemeDefinition>(back);
    ASSERT_FALSE(asTheme);
    EXPECT_EQ(asTheme.error().code, Platform::decodingKeyNotFoundError);
    EXPECT_EQ(asTheme.error().userInfo.at(Platform::codingPathErrorKey), "id");
}

} // namespace

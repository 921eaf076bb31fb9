/*
 * Checks how ThemeColors turns a ThemeDefinition into two CSS texts, the :root custom properties
 * and the code-highlighting rules, through exact figures for the two defaults, a comparison of
 * every preset with a stored golden file, and the shape of both texts. Further tests cover how
 * derived colours truncate and what unparsable or empty colours fall back to, that the theme type
 * picks the property formulas while the brightness of surface against ink picks the code colours,
 * that extreme contrasts still give well-formed colours, and how the colours pass through a view's
 * environment. The helpers read the CSS line by line, relying on one declaration or one rule per
 * line.
 */
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

using namespace QuenfoldKit;

namespace {

constexpr std::nullopt_t none = std::nullopt;

// Varies only type, surface, ink, contrast and body font; accent, success and danger stay fixed,
// so the code colours derived from them match across tests, such as #5cd18b for dark strings.
ThemeDefinition theme(ThemeType type, std::string surface, std::string ink, std::int64_t contrast = 50,
                      std::optional<std::string> bodyFontFamily = none) {
    return ThemeDefinition({.id = "x", .name = "X", .type = type, .surface = std::move(surface),
                            .ink = std::move(ink), .accent = "#339cff", .success = "#40c977", .danger = "#fa423e",
                            .contrast = contrast, .bodyFontFamily = std::move(bodyFontFamily)});
}

// getline drops the piece after a final newline, so a text ending in a newline gives no empty last
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The value of one custom property, or "" when it is not written.
std::string property(const std::string& css, const std::string& name) {
    // Declarations must be indented by exactly two spaces and followed by ': '; rfind(key, 0) == 0
    // is a starts-with test, and the substring drops the key and the last character, the ';', so '
    // --ink: #e8e8e3;' gives '#e8e8e3'.
    const std::string key = "  " + name + ": ";
    for (const auto& line : lines(css))
        if (line.rfind(key, 0) == 0) return line.substr(key.size(), line.size() - key.size() - 1);
    return "";
}

// The selector must be followed by ' { ', so '.token.string' alone never matches the line for
// '.token.string, .token.regex'; the whole rule line is returned, or "" when absent.
std::string rule(const std::string& css, const std::string& selector) {
    for (const auto& line : lines(css))
        if (line.rfind(selector + " { ", 0) == 0) return line;
    return "";
}

TEST(ThemeColors, DefaultDarkFigures) {
    const ThemeColors c = ThemeColors::from(*PresetThemes::themeById("pelko-dark"));
    const std::string css = c.cssCustomProperties();
    // The rgba figures keep the ink's channels and vary only the alpha, written with two decimals.
    struct { const char* name; const char* value; } expected[] = {
        {"--surface", "#18181a"},
        {"--ink", "#e8e8e3"},
        {"--bg-elevated", "#323233"},
        {"--bg-subtle", "#1e1e20"},
        {"--bg-muted", "#242425"},
        {"--fg-secondary", "rgba(232, 232, 227, 0.71)"},
        {"--fg-muted", "rgba(232, 232, 227, 0.50)"},
        {"--accent-soft", "rgba(12, 38, 63, 1.00)"},
        {"--border", "rgba(232, 232, 227, 0.08)"},
        {"--border-subtle", "rgba(232, 232, 227, 0.05)"},
    };
    for (const auto& e : expected) EXPECT_EQ(property(css, e.name), e.value) << e.name;

    const std::string code = c.codeHighlightCSS();
    EXPECT_EQ(rule(code, "pre"), "pre { color: #e8e8e3; background: #242426; }");
    EXPECT_EQ(rule(code, ".token.string, .token.regex"), ".token.string, .token.regex { color: #5cd18b; }");
    EXPECT_EQ(rule(code, ".token.number"), ".token.number { color: #6485ce; }");
    EXPECT_EQ(rule(code, ".token.function, .token.function-name"),
              ".token.function, .token.function-name { color: #7bbaf3; }");
    EXPECT_EQ(rule(code, ".token.variable, .token.constant, .token.property"),
              ".token.variable, .token.constant, .token.property { color: #cee3d2; }");
    EXPECT_EQ(rule(code, ".token.builtin"), ".token.builtin { color: #69b2f6; }");
    EXPECT_EQ(rule(code, ".token.keyword"), ".token.keyword { color: #339cff; font-weight: 600; }");
    EXPECT_EQ(rule(code, ".token.comment, .token.block-comment, .token.doc-comment"),
              ".token.comment, .token.block-comment, .token.doc-comment { color: rgba(232, 232, 227, 0.50); "
              "font-style: italic; }");
}

TEST(ThemeColors, DefaultLightFigures) {
    const ThemeColors c = ThemeColors::from(*PresetThemes::themeById("pelko-light"));
    const std::string css = c.cssCustomProperties();
    EXPECT_EQ(property(css, "--bg-elevated"), "#cececd");
    EXPECT_EQ(property(css, "--bg-subtle"), "#e4e4e4");
    EXPECT_EQ(property(css, "--bg-muted"), "#d9d9d9");
    EXPECT_EQ(property(css, "--accent-hover"), "#2e8fea");
    const std::string code = c.codeHighlightCSS();
    EXPECT_EQ(rule(code, "pre"), "pre { color: #1c1c1a; background: #f5f5f5; }");
    EXPECT_EQ(rule(code, ".token.string, .token.regex"), ".token.string, .token.regex { color: #048d3a; }");
}

// Every preset's custom properties and highlighting rules, generated once and checked by hand
// against the formulas.
TEST(ThemeColors, AllPresetsMatchTheReviewedCSS) {
    // QF_TESTDATA_DIR joins the path as a string literal at compile time; binary mode keeps the
    // stored line endings, so the comparison is byte for byte.
    std::ifstream in(QF_TESTDATA_DIR "/themes/presets.css", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream golden;
    golden << in.rdbuf();
    std::string actual;
    for (const auto& t : PresetThemes::allThemes()) {
        const ThemeColors c = ThemeColors::from(t);
        actual += "/* " + t.id() + " */\n" + c.cssCustomProperties() + c.codeHighlightCSS() + "\n";
    }
    EXPECT_EQ(actual, golden.str());
}

TEST(ThemeColors, ShapeOfTheTwoTexts) {
    const ThemeColors plain = ThemeColors::from(theme(ThemeType::dark, "#101010", "#f0f0f0"));
    const std::string css = plain.cssCustomProperties();
    const auto cssLines = lines(css);
    // 16 lines: ':root {', the 14 base properties from --surface to --border-subtle at index 14,
    // and the closing brace; a theme without optional texts adds nothing.
    ASSERT_EQ(cssLines.size(), 16u);
    EXPECT_EQ(css.rfind(":root {\n  --surface: ", 0), 0u);
    EXPECT_EQ(cssLines[14].rfind("  --border-subtle: ", 0), 0u);
    EXPECT_TRUE(css.ends_with(";\n}\n"));

    // An empty body font is still present, so it is written with an empty value instead of being
    // left out, and it comes after the base properties.
    const std::string withEmpty = ThemeColors::from(theme(ThemeType::dark, "#101010", "#f0f0f0", 50, "")).cssCustomProperties();
    EXPECT_TRUE(withEmpty.ends_with("  --font-body: ;\n}\n"));

    const std::string medium = ThemeColors::from(*PresetThemes::themeById("mpe-medium")).cssCustomProperties();
    std::vector<std::string> extra;
    // Takes each name between the two-space indent and the colon; the cap of 99 only bounds the
    // list. The first 14 names are the base properties, so the rest are the optional ones this
    // preset sets, in the order they are written.
    for (const auto& line : lines(medium))
        if (line.rfind("  --", 0) == 0 && extra.size() < 99) extra.push_back(line.substr(2, line.find(':') - 2));
    EXPECT_EQ(std::vector<std::string>(extra.begin() + 14, extra.end()),
              (std::vector<std::string>{"--font-body", "--font-code", "--font-size-base", "--line-height", "--letter-spacing"}));

    const std::string code = plain.codeHighlightCSS();
    // 15 rules, one per line, with no newline after the last, since the text ends in '; }'.
    EXPECT_EQ(lines(code).size(), 15u);
    EXPECT_EQ(code.rfind("pre { color: ", 0), 0u);
    EXPECT_TRUE(code.ends_with("; }"));
    // Operators and punctuation take the ink unchanged, read back from the custom property text.
    EXPECT_EQ(rule(code, ".token.operator, .token.punctuation"),
              ".token.operator, .token.punctuation { color: " + property(css, "--ink") + "; }");
}

TEST(ThemeColors, TruncatesAndFallsBack) {
    // Black mixed with white by 0.5: components 0.5, 127.5 when scaled: truncated, not rounded.
    const ThemeColors grey = ThemeColors::from(theme(ThemeType::dark, "#000000", "#ffffff", 525));
    EXPECT_EQ(property(grey.cssCustomProperties(), "--bg-elevated"), "#7f7f7f"); // 0.08 + 0.08 * 5.25 = 0.5
    // With a white accent over a black surface, the soft accent's mix factor reaches 0.5 at
    // contrast 375, and 255 × 0.5 = 127.5 truncates to 127 as for the grey above.
    const ThemeColors soft = ThemeColors::from(
        ThemeDefinition({.id = "x", .name = "X", .type = ThemeType::dark, .surface = "#000000", .ink = "#ffffff",
                         .accent = "#ffffff", .success = "#000000", .danger = "#000000", .contrast = 375}));
    EXPECT_EQ(property(soft.cssCustomProperties(), "--accent-soft"), "rgba(127, 127, 127, 1.00)"); // 0.2 + 0.3

    // Neither 'nope' nor the three-character '#12' parses, so surface falls back to black and ink
    // to white, and the derived colours are built from those: bg-subtle mixes by 0.02 + 0.02 × 0.5
    // at contrast 50.
    const ThemeColors bad = ThemeColors::from(theme(ThemeType::dark, "nope", "#12", 50));
    EXPECT_EQ(bad.surface(), Platform::Color::black());
    EXPECT_EQ(property(bad.cssCustomProperties(), "--surface"), "#000000");
    EXPECT_EQ(property(bad.cssCustomProperties(), "--ink"), "#ffffff");
    EXPECT_EQ(bad.bgSubtle(), Platform::Color::black().mixed(Platform::Color::white(), 0.02 + 0.02 * 0.5));
    // Empty accent, success and danger fall back to the platform's standard blue, green and red.
    const ThemeColors fallbacks = ThemeColors::from(ThemeDefinition({.id = "x", .name = "X", .type = ThemeType::light,
                                                                     .surface = "", .ink = "", .accent = "",
                                                                     .success = "", .danger = "", .contrast = 45}));
    EXPECT_EQ(fallbacks.accent(), Platform::Color::standardBlue());
    EXPECT_EQ(fallbacks.success(), Platform::Color::standardGreen());
    EXPECT_EQ(fallbacks.danger(), Platform::Color::standardRed());
}

TEST(ThemeColors, TypeChoosesTheFormulasAndBrightnessTheCodeColumn) {
    // A light theme whose ink is brighter than its surface: light custom properties, dark code.
    const ThemeDefinition odd = theme(ThemeType::light, "#101010", "#f0f0f0", 50);
    const ThemeColors c = ThemeColors::from(odd);
    const Platform::Color s = *Platform::Color::fromHex("#101010"), i = *Platform::Color::fromHex("#f0f0f0");
    // The light formula (0.16 + 0.12 × contrast / 100) is used although this surface is darker
    // than its ink, because the type alone selects the property formulas.
    EXPECT_EQ(c.bgElevated(), s.mixed(i, 0.16 + 0.12 * 0.5));
    EXPECT_EQ(c.fgMuted(), i.opacity(0.45 + 0.10 * 0.5));
    EXPECT_EQ(rule(c.codeHighlightCSS(), "pre"), "pre { color: #f0f0f0; background: #1d1d1d; }"); // 16 + 224 x 0.06 = 29.44
    // The dark string colour is success mixed with white by 0.15.
    EXPECT_EQ(rule(c.codeHighlightCSS(), ".token.string, .token.regex"), ".token.string, .token.regex { color: #5cd18b; }");

    // Equal brightness counts as light.
    const ThemeColors same = ThemeColors::from(theme(ThemeType::dark, "#808080", "#808080"));
    // Surface and ink of one grey: pre shows that grey on that grey, and the string colour is not
    // the dark one, so a tie takes the light code column.
    EXPECT_EQ(rule(same.codeHighlightCSS(), "pre"), "pre { color: #808080; background: #808080; }");
    EXPECT_NE(rule(same.codeHighlightCSS(), ".token.string, .token.regex"),
              ".token.string, .token.regex { color: #5cd18b; }");
}

TEST(ThemeColors, ExtremeContrastsStillWriteValidCSS) {
    // Hex must be six lower-case digits; rgba channels have one to three digits, checked below to
    // stay within 255, and the alpha must be 0.xx or exactly 1.00, so an alpha outside 0 to 1
    // fails the match.
    const std::regex hex("#[0-9a-f]{6}");
    const std::regex rgba(R"(rgba\((\d{1,3}), (\d{1,3}), (\d{1,3}), (0\.\d\d|1\.00)\))");
    // Both int64 limits, negatives and values far above the usual range, each tried with both
    // theme types.
    for (std::int64_t contrast : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-100000}, std::int64_t{-1},
                                  std::int64_t{101}, std::int64_t{351}, std::int64_t{100000},
                                  std::numeric_limits<std::int64_t>::max()}) {
        for (ThemeType type : ThemeType::allCases()) {
            SCOPED_TRACE(contrast);
            const ThemeColors c = ThemeColors::from(theme(type, "#336699", "#ccddee", contrast));
            const std::string css = c.cssCustomProperties() + c.codeHighlightCSS();
            for (const auto& line : lines(css)) {
                // Only lines holding ': ' carry a value; cutting at the first ';' also drops the
                // rest of a rule, so only the first declaration of each rule is checked, and
                // values such as font names that start with neither rgba nor '#' are skipped.
                const auto colon = line.find(": ");
                if (colon == std::string::npos) continue;
                std::smatch m;
                std::string value = line.substr(colon + 2);
                value = value.substr(0, value.find_first_of(";"));
                if (value.rfind("rgba", 0) == 0) {
                    ASSERT_TRUE(std::regex_match(value, m, rgba)) << line;
                    for (int k = 1; k <= 3; ++k) EXPECT_LE(std::stoi(m[k]), 255);
                } else if (value[0] == '#') {
                    EXPECT_TRUE(std::regex_match(value, hex)) << line;
                }
            }
        }
    }
}

TEST(ThemeColors, EnvironmentDefaultIsDefaultDarkAndViewsOverrideIt) {
    // ThemeColors values are compared with ==, so equal colours count as the same theme colours
    // here.
    const ThemeColors defaultDark = ThemeColors::from(PresetThemes::defaultTheme(ThemeType::dark));
    Platform::View root;
    Platform::View& panel = root.addChild();
    Platform::View& inside = panel.addChild();
    // With no colours set anywhere in the tree, a view at any depth reads the default dark
    // colours.
    EXPECT_EQ(themeColors(inside.environment()), defaultDark);

    const ThemeColors light = ThemeColors::from(PresetThemes::defaultTheme(ThemeType::light));
    // Applying to the middle view reaches the view itself and its descendants but not its parent.
    applyThemeColors(panel, light);
    EXPECT_EQ(themeColors(inside.environment()), light);
    EXPECT_EQ(themeColors(panel.environment()), light);
    EXPECT_EQ(themeColors(root.environment()), defaultDark);

    Platform::EnvironmentValues values;
    setThemeColors(values, light);
    EXPECT_EQ(themeColors(values), light);
    // Empty environment values also read as default dark.
    EXPECT_EQ(themeColors(Platform::EnvironmentValues{}), defaultDark);
}

} // namespace

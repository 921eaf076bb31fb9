/*
 * Checks Color's hex parsing, the byte-to-component scaling, mixing toward other colours, and the
 * brightness and blending helpers on NSColor. fromHex results are compared as optionals, so each
 * rejected text must yield nullopt rather than a default colour.
 */
#include "Platform/Color.hpp"

#include <gtest/gtest.h>

using Platform::Color;
using Platform::NSColor;

namespace {

// Builds an opaque colour from 0–255 channels by dividing each by 255, the same scaling the
// component test checks fromHex against.
Color rgb(int r, int g, int b) { return Color(r / 255.0, g / 255.0, b / 255.0, 1); }

// Whitespace, including non-ASCII blanks, is trimmed from both ends first; then every # is removed
// wherever it sits. What remains must be six or three characters, counted as user-perceived
// characters, and three are expanded by doubling each one. Signs and other edge cases are pinned
// by the individual cases below.
TEST(ColorText, ReadsWhatTheRulesAllow) {
    struct Case { const char* text; std::optional<Color> expected; } cases[] = {
        {"#18181a", rgb(0x18, 0x18, 0x1a)},
        {"18181a", rgb(0x18, 0x18, 0x1a)},
        {"18181A", rgb(0x18, 0x18, 0x1a)},
        {"  #18181a\n", rgb(0x18, 0x18, 0x1a)},
        {"\u3000\u0085#18181a\t\r\n", rgb(0x18, 0x18, 0x1a)},
        {"##18181a", rgb(0x18, 0x18, 0x1a)},
        {"1#8181#a", rgb(0x18, 0x18, 0x1a)},
        {"#fff", Color::white()},
        {"fff", Color::white()},
        {"#abc", rgb(0xaa, 0xbb, 0xcc)},
        {"+12345", rgb(0x01, 0x23, 0x45)},
        {"-00000", Color::black()},
        {"+0-", std::nullopt},      // doubled: "++00--"
        {"-0", std::nullopt},       // two characters
        {"# 18181a", std::nullopt}, // the blank is inside when trimming happens
        {"#18181a80", std::nullopt},
        {"#1234", std::nullopt},
        {"#12345", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"###", std::nullopt},
        {"-00001", std::nullopt},
        {"++1234", std::nullopt},
        {"0x1234", std::nullopt},
        {"a b", std::nullopt},      // doubled to "aa  bb"
        {"12345g", std::nullopt},
        {"1234\xC3\xA9", std::nullopt},       // six characters, one of them not a digit
        {"e\xCC\x81" "ab", std::nullopt},     // three characters (e + combining acute), doubled
        {"\xFF\xFE\xFD", std::nullopt},       // ill-formed UTF-8 never crashes
        {"a\r\nb", std::nullopt},             // "\r\n" is one character: three, then doubled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Color::fromHex(c.text), c.expected);
    }
}

// Each component must equal the byte over 255 exactly: 0x33 is 51, 0x9c is 156 and 0xff gives 1.0.
TEST(ColorText, ComponentsAreBytesOverTwoFiftyFive) {
    const auto c = Color::fromHex("#339cff");
    ASSERT_TRUE(c);
    const NSColor ns = c->nsColor();
    EXPECT_EQ(ns.redComponent(), 51 / 255.0);
    EXPECT_EQ(ns.greenComponent(), 156 / 255.0);
    EXPECT_EQ(ns.blueComponent(), 1.0);
    EXPECT_EQ(ns.alphaComponent(), 1.0);
}

// Each channel is interpolated as a + f·(b − a) and alpha is forced to 1. For example, 0.25 mixed
// with 0.5 at f = 2 gives 0.25 + 2·0.25 = 0.75.
TEST(ColorMix, WeightsComponentsAndIsAlwaysOpaque) {
    EXPECT_EQ(Color::black().mixed(Color::white(), 0.5), Color(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(Color(0.1, 0.2, 0.3, 0.4).mixed(Color::white(), 0), Color(0.1, 0.2, 0.3, 1));
    EXPECT_EQ(Color(0.1, 0.2, 0.3, 0.4).mixed(Color(0.9, 0.9, 0.9, 0.2), 1), Color(0.9, 0.9, 0.9, 1));
    // Fractions are not limited: 2 extrapolates past the other colour.
    EXPECT_EQ(Color(0.25, 0.25, 0.25).mixed(Color(0.5, 0.5, 0.5), 2), Color(0.75, 0.75, 0.75, 1));

    // lighter and darker behave like mixing toward white and black. Lightening 0.2 by 0.5 gives
    // 0.2 + 0.5·0.8 = 0.6, and darkening it gives 0.1; a factor of 1 reaches white or black
    // exactly.
    const Color c(0.2, 0.4, 0.6, 1);
    const Color l = c.lighter(0.5), d = c.darker(0.5);
    EXPECT_DOUBLE_EQ(l.red(), 0.6);
    EXPECT_DOUBLE_EQ(l.green(), 0.7);
    EXPECT_DOUBLE_EQ(l.blue(), 0.8);
    EXPECT_DOUBLE_EQ(d.red(), 0.1);
    EXPECT_DOUBLE_EQ(d.green(), 0.2);
    EXPECT_DOUBLE_EQ(d.blue(), 0.3);
    EXPECT_EQ(c.lighter(1), Color::white());
    EXPECT_EQ(c.darker(1), Color::black());
}

// Green alone yields exactly 0.587, so green carries that weight in perceivedBrightness, and white
// comes out within 1e-15 of 1.
TEST(ColorAppKit, BrightnessAndBlend) {
    EXPECT_NEAR(NSColor::whiteColor().perceivedBrightness(), 1.0, 1e-15);
    EXPECT_EQ(NSColor::blackColor().perceivedBrightness(), 0.0);
    EXPECT_EQ(NSColor::greenColor().perceivedBrightness(), 0.587);
    // Alpha plays no part in brightness.
    EXPECT_EQ(NSColor::colorWithRed(0, 1, 0, 0.1).perceivedBrightness(), 0.587);

    // blended moves every channel, alpha included, a quarter of the way toward the other colour:
    // 0.5 becomes 0.125, and alpha goes from 0 to 0.25. Unlike mixed, it does not force alpha to
    // 1, and converting back to Color keeps all four values.
    const auto b = NSColor::colorWithRed(0, 0, 0, 0).blended(0.25, NSColor::colorWithRed(1, 0.5, 1, 1));
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, NSColor::colorWithRed(0.25, 0.125, 0.25, 0.25));
    EXPECT_EQ(Color(*b), Color(0.25, 0.125, 0.25, 0.25));
    // opacity multiplies alpha: 0.4 × 0.5 = 0.2, with the colour channels unchanged.
    EXPECT_EQ(Color(0.1, 0.2, 0.3, 0.4).opacity(0.5), Color(0.1, 0.2, 0.3, 0.2));
}

} // namespace

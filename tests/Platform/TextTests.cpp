#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Text, RepairReplacesEachMaximalSubpart) {
    struct Case { std::string in, out; } cases[] = {
        {"abc", "abc"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated 3-byte sequence: one U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: three
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // U+0000 is valid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::repairUTF8(c.in), c.out);
        EXPECT_EQ(Text::isValidUTF8(c.in), c.in == c.out);
        EXPECT_EQ(Text::ValidUTF8(c.in).view(), c.out);
    }
}

TEST(Text, TrimAndEscape) {
    EXPECT_EQ(Text::trimWhitespaceAndNewlines(" \t\n x y \r\n\u3000\u2028"), "x y");
    EXPECT_EQ(Text::trimWhitespaceAndNewlines("\u0085"), "");
    EXPECT_EQ(Text::trimWhitespaceAndNewlines("\u200Bx"), "\u200Bx"); // zero-width space is Cf
    EXPECT_EQ(Text::escapeHTML("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
    EXPECT_EQ(Text::escapeHTML("&amp;"), "&amp;amp;");
    EXPECT_EQ(Text::replaceAll("aaa", "aa", "b"), "ba");
}

TEST(Text, ASCIIHelpersTouchOnlyASCII) {
    // The letters' neighbours ("@", "[", "`", "{") and non-ASCII bytes stay as they are.
    EXPECT_EQ(Text::asciiLowercased("@AZ[`az{ \xC3\x89JPG"), "@az[`az{ \xC3\x89jpg");
    EXPECT_TRUE(Text::isAllASCII(""));
    EXPECT_TRUE(Text::isAllASCII("a\x7F"));
    EXPECT_FALSE(Text::isAllASCII("a\x80"));
    struct Case { char c; int value; } cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'/', -1}, {':', -1}, {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {'\xC3', -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::hexDigitValue(c.c), c.value) << c.c;
}

TEST(Characters, BoundariesAndCounts) {
    struct Case { std::string text; std::int64_t count; } cases[] = {
        {"", 0}, {"abc", 3}, {"a\r\nb", 3}, {"e\u0301", 1}, {"\U0001F44D\U0001F3FD!", 2},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2}, {"\u0600a", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(characterCount(c.text), c.count) << c.text;

    std::string s = "x\r\ne\u0301";
    Characters chars(s);
    EXPECT_TRUE(chars.isBoundary(1));
    EXPECT_FALSE(chars.isBoundary(2)); // inside "\r\n"
    EXPECT_TRUE(chars.isBoundary(3));
    EXPECT_FALSE(chars.isBoundary(4)); // before the combining mark
    EXPECT_FALSE(chars.isBoundary(5)); // inside a code point
    EXPECT_EQ(chars.boundaries(), (std::vector<std::size_t>{0, 1, 3, 6}));
}

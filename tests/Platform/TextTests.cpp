#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <random>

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

TEST(Text, EscapedForTerminalShowsWhatATerminalWouldObey) {
    struct Case { std::string in, out; } cases[] = {
        // Kept: printable ASCII, letters and signs of any script, emoji sequences with their
        // joiners and variation selectors, the neighbours of every escaped range.
        {" ~AZaz09", " ~AZaz09"},
        {"\u00E9 \u4E2D \U0001F600 \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F",
         "\u00E9 \u4E2D \U0001F600 \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F"},
        {"\u00A0\u061B\u061D\u200D\u2027\u202F\u2065\u206A", "\u00A0\u061B\u061D\u200D\u2027\u202F\u2065\u206A"},
        // C0, DEL and the backslash itself.
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("\0\x01\x07\x1B\x1F\x7F", 6), "\\x00\\x01\\x07\\x1b\\x1f\\x7f"},
        {"C:\\x1b", "C:\\\\x1b"},
        // C1, the separators that break a line, and the marks that reorder or hide text.
        {"\u0080\u0085\u009B\u009F", "\\u{80}\\u{85}\\u{9b}\\u{9f}"},
        {"\u2028\u2029", "\\u{2028}\\u{2029}"},
        {"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
         "\\u{61c}\\u{200e}\\u{200f}\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        // Ill-formed UTF-8, byte by byte: a lone C1 byte, a truncated sequence, an overlong, a
        // surrogate, bytes that never start a sequence.
        {"\x9B[31m", "\\x9b[31m"},
        {"\xE2\x82x", "\\xe2\\x82x"},
        {"\xC0\xAF", "\\xc0\\xaf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xFE\xFF", "\\xfe\\xff"},
        // The name that set a terminal's title and colours and forged a line of its own.
        {"evil\x1B]0;TITLE\x07\x1B[31mRED\x1B[0m\nFAKE: line.md",
         "evil\\x1b]0;TITLE\\x07\\x1b[31mRED\\x1b[0m\\nFAKE: line.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::escapedForTerminal(c.in), c.out) << c.out;
}

TEST(Text, EscapedForTerminalIsOneLineOfWellFormedTextForAnyBytes) {
    std::mt19937 rng(27);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 24, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        const std::string out = Text::escapedForTerminal(bytes);
        ASSERT_TRUE(Text::isValidUTF8(out)) << out;
        for (std::size_t i = 0; i < out.size();) {
            std::size_t at = i;
            const char32_t c = Text::decodeUTF8(out, at);
            ASSERT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F)) << out;
            i = at;
        }
    }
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

#include <QuenfoldKit/DisplayMode.hpp>
#include <QuenfoldKit/OutlineService.hpp>

#include <Platform/Text.hpp>

#include "Support/Regex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using QuenfoldKit::DisplayMode;
using QuenfoldKit::OutlineItem;
namespace OutlineService = QuenfoldKit::OutlineService;

namespace {

struct Heading {
    int level;
    std::string title;
    std::int64_t line;
    friend bool operator==(const Heading&, const Heading&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Heading& h) {
        return os << "{" << h.level << ", \"" << h.title << "\", " << h.line << "}";
    }
};

std::vector<Heading> outline(std::string_view text) {
    std::vector<Heading> out;
    for (const OutlineItem& item : OutlineService::parse(text))
        out.push_back({item.level(), item.title(), item.lineNumber()});
    return out;
}

// The number-sign heading rule written with the closing-sequence pattern itself, as the
// reference for the scanner's own matcher.
std::string_view referenceTrim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e) {
        std::size_t at = b;
        if (!Platform::Text::isWhitespace(Platform::Text::decodeUTF8(s, at))) break;
        b = at;
    }
    while (e > b) {
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t at = start;
        if (!Platform::Text::isWhitespace(Platform::Text::decodeUTF8(s, at))) break;
        e = start;
    }
    return s.substr(b, e - b);
}

std::optional<std::string> referenceATXTitle(std::string_view line) {
    static const auto closing = TestSupport::Regex::compile(R"(\s+#+\s*$)");
    const std::string_view t = referenceTrim(line);
    std::size_t n = 0;
    while (n < t.size() && t[n] == '#') ++n;
    if (n == 0 || n > 6) return std::nullopt;
    std::string_view rest = t.substr(n);
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return std::nullopt;
    rest = referenceTrim(rest.substr(1));
    if (auto m = closing->firstMatch(rest)) rest = rest.substr(0, m->whole().begin);
    rest = referenceTrim(rest);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> scannedATXTitle(const std::string& line) {
    const auto items = OutlineService::parse(line);
    if (items.empty()) return std::nullopt;
    return items.front().title();
}

} // namespace

TEST(Outline, NumberSignHeadings) {
    struct Case {
        const char* line;
        std::optional<Heading> expected;
    };
    const Case cases[] = {
        {"# Title", Heading{1, "Title", 0}},
        {"  ## Title ##  ", Heading{2, "Title", 0}},
        {"## Title#", Heading{2, "Title#", 0}},
        {"#Title", std::nullopt},
        {"####### Seven", std::nullopt},
        {"#", std::nullopt},
        {"# #", Heading{1, "#", 0}},
        {"#\tTitle", Heading{1, "Title", 0}},
        {"    # Title", Heading{1, "Title", 0}},
        {"###### Six ###   ", Heading{6, "Six", 0}},
        {"# A # B", Heading{1, "A # B", 0}},
        {"# A #\t#", Heading{1, "A #", 0}},
        {"#    ", std::nullopt},
        {"# ###", Heading{1, "###", 0}},   // no white space before the signs: no closing sequence
        {"\u3000# Title\u00A0", Heading{1, "Title", 0}}, // space separators are trimmed
        {"#\u00A0Title", std::nullopt},                   // only a blank or a tab opens the title
    };
    for (const Case& c : cases) {
        std::vector<Heading> expected;
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(outline(c.line), expected) << c.line;
    }
}

TEST(Outline, UnderlinedHeadings) {
    EXPECT_EQ(outline("Title\n==="), (std::vector<Heading>{{1, "Title", 0}}));
    EXPECT_EQ(outline("intro\n\nTitle\n---\nbody"), (std::vector<Heading>{{2, "Title", 2}}));
    EXPECT_EQ(outline("#tag\n---"), std::vector<Heading>{});
    EXPECT_EQ(outline("#tag\n==="), (std::vector<Heading>{{1, "#tag", 0}}));
    EXPECT_EQ(outline("# Title\n---"), (std::vector<Heading>{{1, "Title", 0}}));
    EXPECT_EQ(outline("Title\n=== x"), (std::vector<Heading>{{1, "Title", 0}}));
    EXPECT_EQ(outline("Title\n  ----  "), (std::vector<Heading>{{2, "Title", 0}}));
    EXPECT_EQ(outline("Title\n\n==="), std::vector<Heading>{});
    EXPECT_EQ(outline("Title\n=="), std::vector<Heading>{});
    // The look-ahead asks nothing else of the line: front matter and list items qualify, and the
    // underline is scanned as a line of its own.
    EXPECT_EQ(outline("---\ntitle: A\n---\n"), (std::vector<Heading>{{2, "title: A", 1}}));
    EXPECT_EQ(outline("- item\n---"), (std::vector<Heading>{{2, "- item", 0}}));
    EXPECT_EQ(outline("A\n===\n---"), (std::vector<Heading>{{1, "A", 0}, {2, "===", 1}}));
}

TEST(Outline, BacktickFencesHideHeadings) {
    EXPECT_EQ(outline("# A\n```\n# Hidden\nB\n---\n```\n# C"), (std::vector<Heading>{{1, "A", 0}, {1, "C", 6}}));
    EXPECT_EQ(outline("~~~\n# Listed\n~~~"), (std::vector<Heading>{{1, "Listed", 1}}));
    // Whatever follows the backticks, a fence line flips: "```js" closes as well as opens.
    EXPECT_EQ(outline("```js\n# Hidden\n  ```python\n# Shown"), (std::vector<Heading>{{1, "Shown", 3}}));
    // A fence that is never closed hides everything after it.
    EXPECT_EQ(outline("# A\n````\n# B\n\nC\n===\n"), (std::vector<Heading>{{1, "A", 0}}));
    // A fence line is no title for the underline below it.
    EXPECT_EQ(outline("```\n```\n---"), std::vector<Heading>{});
}

TEST(Outline, PrefixesAreWholeCharacters) {
    // "#", "```", "===" and "---" count only when they end where a character ends: the keycap
    // "#\uFE0F\u20E3" is no number sign, a blank or "=" with a combining mark is no blank or "=".
    const std::string keycap = "#\xEF\xB8\x8F\xE2\x83\xA3";
    const std::string acute = "\xCC\x81";
    EXPECT_EQ(outline(keycap + " Keycap\n---"), (std::vector<Heading>{{2, keycap + " Keycap", 0}}));
    EXPECT_EQ(outline(keycap + " Keycap"), std::vector<Heading>{});
    EXPECT_EQ(outline("#" + keycap + " Keycap"), std::vector<Heading>{});
    EXPECT_EQ(outline("# " + acute + "x"), std::vector<Heading>{});
    EXPECT_EQ(outline("# x" + acute), (std::vector<Heading>{{1, "x" + acute, 0}}));
    EXPECT_EQ(outline("#\xC3\xA9\n---"), std::vector<Heading>{}); // "#" then a letter of its own
    EXPECT_EQ(outline("```" + acute + "\n# Shown"), (std::vector<Heading>{{1, "Shown", 1}}));
    EXPECT_EQ(outline("Title\n===" + acute), std::vector<Heading>{});
    EXPECT_EQ(outline("Title\n---" + acute), std::vector<Heading>{});
    EXPECT_EQ(outline("Title\n===\xC3\xA9"), (std::vector<Heading>{{1, "Title", 0}}));
}

TEST(Outline, LineNumbersAndLineEndings) {
    EXPECT_TRUE(OutlineService::parse("").empty());
    EXPECT_TRUE(OutlineService::parse("\n\n\n").empty());
    EXPECT_EQ(outline("\n\n# A\n\n## B\n"), (std::vector<Heading>{{1, "A", 2}, {2, "B", 4}}));
    // A carriage return stays at the end of its line: it ends a plain title, but goes with a
    // closing sequence.
    EXPECT_EQ(outline("x\r\n# Title\r\n# Title ##\r\nU\r\n===\r\n"),
              (std::vector<Heading>{{1, "Title\r", 1}, {1, "Title", 2}, {1, "U\r", 3}}));
    // A lone carriage return does not split lines.
    EXPECT_EQ(outline("# A\r# B"), (std::vector<Heading>{{1, "A\r# B", 0}}));
    // Ill-formed UTF-8 is scanned as repaired text.
    EXPECT_EQ(outline("# A\xff\n"), (std::vector<Heading>{{1, "A\xEF\xBF\xBD", 0}}));
}

TEST(Outline, ItemsAreEqualOnlyWithTheirOwnIdentifier) {
    const auto first = OutlineService::parse("# A\n# A");
    const auto second = OutlineService::parse("# A\n# A");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(first[0], first[0]);
    EXPECT_NE(first[0].id(), first[1].id());
    const OutlineItem copy = first[0];
    EXPECT_EQ(copy, first[0]);
    EXPECT_NE(OutlineItem(copy.id(), 2, copy.title(), copy.lineNumber()), copy);
    EXPECT_NE(OutlineItem(copy.id(), copy.level(), "B", copy.lineNumber()), copy);
    EXPECT_NE(OutlineItem(copy.id(), copy.level(), copy.title(), 1), copy);
    for (const OutlineItem& item : first) EXPECT_EQ(item.id().version(), 4);
}

TEST(Outline, ClosingSequenceMatcherAgreesWithThePattern) {
    // Every code point the pattern's "\s" could mean, between a title and a closing sign.
    for (char32_t c = 1; c < 0x3100; ++c) {
        if (c == '\n' || (c >= 0xD800 && c <= 0xDFFF)) continue;
        std::string line = "# a";
        Platform::Text::appendUTF8(line, c);
        line += "#";
        std::string trailing = "# a #";
        Platform::Text::appendUTF8(trailing, c);
        EXPECT_EQ(scannedATXTitle(line), referenceATXTitle(line)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(scannedATXTitle(trailing), referenceATXTitle(trailing)) << std::hex << static_cast<unsigned>(c);
    }
    // Random lines over the characters that matter.
    const std::vector<std::string> alphabet{" ", "\t", "#", "a", "\r", "\u00A0", "\u2028", "\u0085", "\v", "\u3000", "é"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string line = round % 2 ? "# " : "";
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
        EXPECT_EQ(scannedATXTitle(line), referenceATXTitle(line)) << line;
    }
}

TEST(Outline, LargeInputs) {
    // One 10 MB line, mostly blanks, between a heading's title and a closing sign: the pattern
    // itself would backtrack over the blank run from every start.
    std::string line = "# a" + std::string(10'000'000, ' ') + "b #";
    auto items = OutlineService::parse(line);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title().size(), 10'000'002u);

    // Ten megabytes of short sections.
    std::string text;
    std::int64_t expected = 0;
    while (text.size() < 10'000'000) {
        text += "## Section\n\nSome text with *emphasis* and `code`.\n\nSetext\n---\n\n```\n# not a heading\n```\n";
        expected += 2;
    }
    items = OutlineService::parse(text);
    ASSERT_EQ(static_cast<std::int64_t>(items.size()), expected);
    EXPECT_EQ(items.back().lineNumber(), expected / 2 * 10 - 6);
}

TEST(DisplayMode, RawValuesAndCases) {
    EXPECT_EQ(DisplayMode::allCases(), (std::array<DisplayMode, 2>{DisplayMode::rendered, DisplayMode::raw}));
    EXPECT_EQ(DisplayMode(DisplayMode::rendered).rawValue(), "渲染");
    EXPECT_EQ(DisplayMode(DisplayMode::raw).rawValue(), "编辑");
    EXPECT_EQ(DisplayMode::fromRawValue("渲染"), DisplayMode::rendered);
    EXPECT_EQ(DisplayMode::fromRawValue("编辑"), DisplayMode::raw);
    for (const char* bad : {"rendered", "raw", "", "編輯", "渲染 "})
        EXPECT_FALSE(DisplayMode::fromRawValue(bad).has_value()) << bad;
    EXPECT_NE(std::hash<DisplayMode>{}(DisplayMode::rendered), std::hash<DisplayMode>{}(DisplayMode::raw));
}

// The regular-expression engine the hand-written matchers are checked against: if it were wrong,
// the differential tests beside it would agree with a wrong matcher.

#include "Support/Regex.hpp"

#include <gtest/gtest.h>

using Platform::RegexMatch;
using TestSupport::Regex;
using TestSupport::replaceEachMatch;

TEST(Regex, CompileFailureGivesNoRegex) {
    EXPECT_FALSE(Regex::compile("(unclosed").has_value());
    EXPECT_TRUE(Regex::compile("(?<!`)(`+)(?!`)(.*?)(?<!`)(\\1)(?!`)", Regex::Options::dotMatchesLineSeparators));
}

TEST(Regex, OptionsAndGroups) {
    auto dot = Regex::compile("a.b");
    auto dotAll = Regex::compile("a.b", Regex::Options::dotMatchesLineSeparators);
    EXPECT_FALSE(dot->matchesSomewhere("a\nb"));
    EXPECT_TRUE(dotAll->matchesSomewhere("a\nb"));

    auto re = Regex::compile("(x)|(y)");
    auto ms = re->matches("xy");
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_TRUE(ms[0][1].found());
    EXPECT_FALSE(ms[0][2].found());
    EXPECT_EQ(ms[1][2].begin, 1u);

    // Byte offsets on multi-byte text.
    auto m = Regex::compile("\\s(\\S+)")->firstMatch("\u00e9t\u00e9 \u4e2d\u6587");
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[1].begin, 6u);
    EXPECT_EQ((*m)[1].end, 12u);
}

TEST(Regex, TemplateReplacement) {
    auto re = Regex::compile("\\{\\+\\+([\\s\\S]*?)\\+\\+\\}");
    EXPECT_EQ(re->replacingMatches("a{++b\nc++}d{++++}", "<ins>$1</ins>"), "a<ins>b\nc</ins>d<ins></ins>");
    EXPECT_EQ(re->replacingMatches("{++x++}", "\\$1 $12 $"), "$1 x2 $");
    EXPECT_EQ(Regex::compile("^---\\s*\\n")->replacingMatches("---\n---\n", ""), "---\n");
}

TEST(Regex, ReplaceEachMatchLeavesUnlocatableMatches) {
    // "e" followed by a combining accent: the match ends inside a character.
    std::string text = "e\u0301 e";
    auto re = Regex::compile("e");
    auto out = replaceEachMatch(text, *re, {}, [](std::string& o, const RegexMatch&) { o += "E"; });
    EXPECT_EQ(out, "e\u0301 E");

    // Replacement text is literal.
    auto re2 = Regex::compile("(b)");
    EXPECT_EQ(replaceEachMatch("abc", *re2, {1}, [](std::string& o, const RegexMatch&) { o += "$1\\"; }), "a$1\\c");
}

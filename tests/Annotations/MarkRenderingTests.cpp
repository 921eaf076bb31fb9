/*
 * Checks how CriticMarkup text is turned into HTML, into its accepted and rejected forms, and
 * tested for markup, and how annotation kinds map to raw strings. The rendering cases show lazy
 * pairing: an opener takes the nearest closer of its kind, marks of one kind never nest, and
 * openers without a closer stay as written. The last test runs random texts made of delimiter
 * fragments through the hand-written matchers and through ICU patterns. It requires identical
 * match ranges, both with and without the backslash-escaping rule.
 */
#include "QuenfoldKit/CriticMarkup.hpp"

#include "Annotations/MarkMatching.hpp"
#include "Support/Regex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace CM = QuenfoldKit::CriticMarkup;
using namespace std::string_literals;
using Kind = CM::Annotation::Kind;

namespace {

// Expected opening tags of the three wrapping elements; their closers appear in the cases.
const std::string ins = R"(<ins class="critic critic-add">)";
const std::string del = R"(<del class="critic critic-del">)";
const std::string mark = R"(<mark class="critic critic-mark">)";
// The comment text, passed in already escaped, goes into both the title and the data-comment
// attribute, and the span shows a fixed glyph instead of the text.
std::string span(const std::string& c) {
    return R"(<span class="critic critic-comment" title=")" + c + R"(" data-comment=")" + c + "\">\xF0\x9F\x92\xAC</span>";
}

struct RenderCase {
    std::string input, html;
};

TEST(MarkRendering, RendersEachMarkAsItsElement) {
    // A second "{++" inside an addition is plain text, and the first "++}" closes the addition.
    // "{~~x~~}" has no "~>" and stays as written, unless a later "~>" lets the substitution run on
    // to it. "$1" and "\0" are copied and not read as replacement references. A mark inside a
    // comment is rendered first and then escaped as part of the comment's text.
    const std::vector<RenderCase> cases = {
        {"{++a++}", ins + "a</ins>"},
        {"{--a--}", del + "a</del>"},
        {"{~~old~>new~~}", del + "old</del>" + ins + "new</ins>"},
        {"{==x==}", mark + "x</mark>"},
        {"{>>note<<}", span("note")},
        {"{++**x**++}", ins + "**x**</ins>"},
        {"{>>a<b & 'c'<<}", span("a&lt;b &amp; &#39;c&#39;")},
        {"{>>say \"hi\"<<}", span("say &quot;hi&quot;")},
        {"{==x==}{>>c<<}", mark + "x</mark>" + span("c")},
        {"{++++}", ins + "</ins>"},
        {"{>><<}", span("")},
        {"{++a {++b++} d++}", ins + "a {++b</ins> d++}"},
        {"{++a and {++b++}", ins + "a and {++b</ins>"},
        {"{~~x~~}", "{~~x~~}"},
        {"{~~x~~} then {~~a~>b~~}", del + "x~~} then {~~a</del>" + ins + "b</ins>"},
        {"{++a\n\nb++}", ins + "a\n\nb</ins>"},
        {"{++", "{++"},
        {"$1 \\0 {++$1\\n++}", "$1 \\0 " + ins + "$1\\n</ins>"},
        // Marks of other kinds nest, whichever pass comes first.
        {"{++a {==b==}++}", ins + "a " + mark + "b</mark></ins>"},
        {"{>>see {++x++}<<}", span("see &lt;ins class=&quot;critic critic-add&quot;&gt;x&lt;/ins&gt;")},
    };
    for (const auto& c : cases) EXPECT_EQ(CM::renderToHTML(c.input), c.html) << c.input;
}

TEST(MarkRendering, CommentThatCannotBeLocatedStaysAsWritten) {
    // A combining accent right after the closer joins it to one character with the "}".
    const std::string text = "{>>a<<}\xCC\x81 {>>b<<}";
    // The "<<}" of the first comment joins U+0301 into one character, so that comment is no
    // whole-character match and stays literal, while the second one renders.
    EXPECT_EQ(CM::renderToHTML(text), "{>>a<<}\xCC\x81 " + span("b"));
}

TEST(MarkRendering, InvalidUTF8IsRepairedOnce) {
    // A bad byte becomes one U+FFFD without being escaped twice; escapeHTML repairs too; the s
    // literal keeps the NUL byte in the string, and the NUL passes through unchanged.
    EXPECT_EQ(CM::renderToHTML("{++\xFF++}"), ins + "\xEF\xBF\xBD</ins>");
    EXPECT_EQ(CM::escapeHTML("\xC3<"), "\xEF\xBF\xBD&lt;");
    EXPECT_EQ(CM::renderToHTML("{++\0++}"s), ins + "\0"s + "</ins>");
}

struct ResolveCase {
    std::string input, accepted, rejected;
};

TEST(MarkRendering, AcceptingAndRejecting) {
    // Accepting keeps additions and a substitution's new text; rejecting keeps deletions and the
    // old text. Highlights keep their text and comments vanish in both, leaving the blanks around
    // them. In "a {++b {--c--}++} d" the inner deletion is resolved too, giving "a b  d" accepted
    // and "a  d" rejected.
    const std::vector<ResolveCase> cases = {
        {"{~~old~>new~~}", "new", "old"},
        {"{++a++}", "a", ""},
        {"{--a--}", "", "a"},
        {"{==x==}", "x", "x"},
        {"{>>c<<}", "", ""},
        {"{==x==}{>>c<<}", "x", "x"},
        {"word {>>note<<} next", "word  next", "word  next"},
        {"{~~x~~}", "{~~x~~}", "{~~x~~}"},
        {"a {++b {--c--}++} d", "a b  d", "a  d"},
        {"{++$2\\1++}", "$2\\1", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CM::accepting(c.input), c.accepted) << c.input;
        EXPECT_EQ(CM::rejecting(c.input), c.rejected) << c.input;
    }
}

TEST(MarkRendering, HasMarkup) {
    // "{~~x~~}" counts as markup although it renders as written, while "{~~a~>b~}", with a
    // one-tilde closer, does not.
    for (const char* yes : {"{++a++}", "{--a--}", "{~~x~~}", "{==x==}", "{>><<}", "x\n{++\n\n++}"})
        EXPECT_TRUE(CM::hasMarkup(yes)) << yes;
    for (const char* no : {"", "{++", "plain text", "++} {++", "{~~a~>b~}", "{+ +}"})
        EXPECT_FALSE(CM::hasMarkup(no)) << no;
}

TEST(MarkRendering, RawValues) {
    const char* raw[] = {"addition", "deletion", "substitution", "highlight", "comment"};
    // allCases must list the kinds in the order of raw, which the loop relies on; fromRawValue
    // accepts only exact lower-case names, with no trimming and no plurals.
    ASSERT_EQ(Kind::allCases().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const Kind k = Kind::allCases()[i];
        EXPECT_EQ(k.rawValue(), raw[i]);
        EXPECT_EQ(Kind::fromRawValue(raw[i]), k);
        // The free functions of earlier callers give the same.
        EXPECT_EQ(CM::rawValue(k), raw[i]);
        EXPECT_EQ(CM::kindFromRawValue(raw[i]), k);
    }
    for (const char* bad : {"Addition", "", "comment ", "COMMENT", "highlights"}) {
        EXPECT_FALSE(Kind::fromRawValue(bad)) << bad;
        EXPECT_FALSE(CM::kindFromRawValue(bad)) << bad;
    }
    // Compares and hashes by value, and still works as the case in a switch.
    const std::unordered_set<Kind> kinds(Kind::allCases().begin(), Kind::allCases().end());
    EXPECT_EQ(kinds.size(), 5u);
    EXPECT_TRUE(kinds.count(Kind::comment));
    const Kind k = Kind::fromRawValue("highlight").value();
    EXPECT_TRUE(k == Kind::highlight && k != Kind::comment);
    switch (k) {
    case Kind::highlight: break;
    default: ADD_FAILURE();
    }
}

// The hand-written matcher must find exactly what the ICU patterns find.
TEST(MarkRendering, FastMatcherAgreesWithPatterns) {
    using TestSupport::ranges;
    // Atoms are delimiters, halves of delimiters, backslashes and a multi-byte character, so
    // random texts often hold partial, overlapping and escaped delimiters.
    const std::vector<std::string> atoms = {"{", "}", "+", "-", "~", ">", "<", "=", "~>", "{++", "++}", "{~~", "~~}", "{>>",
                                            "<<}", "{==", "==}", "{--", "--}", "a", "\n", "\xC3\xA9", "\\", "\\\\"};
    // What a render takes for marks: no delimiter behind an odd run of backslashes.
    const std::string u = R"((?<!(?<!\\)\\(?:\\\\){0,32}))";
    // u is a negative lookbehind that rejects a position preceded by a maximal odd run of 1 to 65
    // backslashes: one backslash with none before it, then up to 32 more pairs. The bound keeps
    // the lookbehind finite, as ICU requires.
    const std::vector<std::pair<Kind, std::string>> escapingPatterns = {
        {Kind::substitution, u + R"(\{~~([\s\S]*?))" + u + R"(~>([\s\S]*?))" + u + R"(~~\})"},
        {Kind::addition, u + R"(\{\+\+([\s\S]*?))" + u + R"(\+\+\})"},
        {Kind::deletion, u + R"(\{--([\s\S]*?))" + u + R"(--\})"},
        {Kind::highlight, u + R"(\{==([\s\S]*?))" + u + R"(==\})"},
        {Kind::comment, u + R"(\{>>([\s\S]*?))" + u + R"(<<\})"},
    };
    // A fixed seed, so each run draws the same 1500 texts, each of up to 39 atoms.
    std::mt19937 rng(12345);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i) text += atoms[rng() % atoms.size()];
        for (const auto& [kind, pattern] : CM::capturePatterns()) {
            const auto icu = TestSupport::Regex::compile(pattern);
            ASSERT_TRUE(icu);
            ASSERT_EQ(ranges(CM::captureMatches(text, kind)), ranges(icu->matches(text))) << pattern << " on " << text;
        }
        for (const auto& [kind, pattern] : escapingPatterns) {
            const auto icu = TestSupport::Regex::compile(pattern);
            ASSERT_TRUE(icu);
            ASSERT_EQ(ranges(CM::escapingCaptureMatches(text, kind)), ranges(icu->matches(text))) << pattern << " on " << text;
        }
        for (const auto& [kind, pattern] : CM::plainPatterns()) {
            const auto icu = TestSupport::Regex::compile(pattern);
            ASSERT_TRUE(icu);
            ASSERT_EQ(ranges(CM::plainMatches(text, kind)), ranges(icu->matches(text))) << pattern << " on " << text;
            // hasPlainMatch must agree with ICU on whether the pattern matches anywhere, without
            // asking for ranges.
            ASSERT_EQ(CM::hasPlainMatch(text, kind), icu->matchesSomewhere(text));
        }
    }
}

} // namespace

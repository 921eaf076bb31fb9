/*
 * Tests parseAnnotations, which finds CriticMarkup marks in a text and reports each with its kind,
 * inner text, optional payload, line and character range. Positions count user-perceived
 * characters, and every line end, "\r\n" included, is one character and one line. A highlight
 * immediately followed by a comment becomes one comment annotation, and marks starting inside an
 * earlier kept mark are dropped. Beyond fixed cases, it checks lineNumber and Annotation equality,
 * and that lines match the data-line attributes of the rendered HTML. It also checks that random
 * texts give the same result as a reference built on ICU patterns.
 */
#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/CriticMarkupEditing.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include "Platform/Characters.hpp"
#include "Support/Regex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace QuenfoldKit::CriticMarkup;
using K = Annotation::Kind;

// Builds an Annotation from its fields, taking the range as two character positions.
Annotation ann(K kind, std::string text, std::optional<std::string> payload, std::int64_t line, std::int64_t lo,
               std::int64_t hi) {
    return Annotation(kind, std::move(text), std::move(payload), line, Range{lo, hi});
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Annotation> expected;
};

TEST(ParseAnnotations, Cases) {
    const std::vector<ParseCase> cases = {
        {"empty", "", {}},
        {"no marks", "plain {+ text ++} {-- open", {}},
        {"addition", "{++new++}", {ann(K::addition, "new", std::nullopt, 1, 0, 9)}},
        {"deletion on line 2", "a\n{--x--}", {ann(K::deletion, "x", std::nullopt, 2, 2, 9)}},
        {"substitution", "{~~old~>new~~}", {ann(K::substitution, "old", "new", 1, 0, 14)}},
        {"commented highlight", "{==a==}{>>b<<}", {ann(K::comment, "a", "b", 1, 0, 14)}},
        {"blank between", "{==a==} {>>b<<}",
         {ann(K::highlight, "a", std::nullopt, 1, 0, 7), ann(K::comment, "b", std::nullopt, 1, 8, 15)}},
        {"comment first", "{>>b<<}{==a==}",
         {ann(K::comment, "b", std::nullopt, 1, 0, 7), ann(K::highlight, "a", std::nullopt, 1, 7, 14)}},
        {"second highlight pairs", "{==a==}{==b==}{>>c<<}",
         {ann(K::highlight, "a", std::nullopt, 1, 0, 7), ann(K::comment, "b", "c", 1, 7, 21)}},
        {"neighbour inside highlight blocks pairing", "{==x {++y++}==}{>>c<<}",
         {ann(K::highlight, "x {++y++}", std::nullopt, 1, 0, 15), ann(K::comment, "c", std::nullopt, 1, 15, 22)}},
        {"nested deletion dropped", "{++a {--b--} e++}", {ann(K::addition, "a {--b--} e", std::nullopt, 1, 0, 17)}},
        {"crossing addition dropped", "{==a {++b==} e++}", {ann(K::highlight, "a {++b", std::nullopt, 1, 0, 12)}},
        {"same kind does not nest", "{++a {++b++} d++}", {ann(K::addition, "a {++b", std::nullopt, 1, 0, 12)}},
        {"substitution without separator", "{~~x~~}", {}},
        {"substitution spans to a later one", "{~~x~~} y {~~a~>b~~}",
         {ann(K::substitution, "x~~} y {~~a", "b", 1, 0, 20)}},
        {"empty texts", "{++++}{>><<}",
         {ann(K::addition, "", std::nullopt, 1, 0, 6), ann(K::comment, "", std::nullopt, 1, 6, 12)}},
        // Each line end is one character and ends one line, as the Markdown parser counts them.
        {"crlf is one character and one line end", "x\r\n{++y++}", {ann(K::addition, "y", std::nullopt, 2, 2, 9)}},
        {"lone line feed counts", "x\n{++y++}", {ann(K::addition, "y", std::nullopt, 2, 2, 9)}},
        {"lone carriage return counts", "x\r{++y++}", {ann(K::addition, "y", std::nullopt, 2, 2, 9)}},
        {"mixed line ends", "a\r\n\r\nb\r\rc\n\r{--d--}", {ann(K::deletion, "d", std::nullopt, 7, 9, 16)}},
        {"multi-line mark", "{>>a\n\nb<<}\n{--c--}",
         {ann(K::comment, "a\n\nb", std::nullopt, 1, 0, 10), ann(K::deletion, "c", std::nullopt, 4, 11, 18)}},
        // "e" + U+0301 and a thumbs-up with a skin tone are one character each.
        {"grapheme positions", "e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD{++\xC3\xA9++}",
         {ann(K::addition, "\xC3\xA9", std::nullopt, 1, 2, 9)}},
        // A combining mark right after the closing brace joins it: the mark cannot be located.
        {"mark not on character boundaries", "{++a++}\xCC\x81 {--b--}", {ann(K::deletion, "b", std::nullopt, 1, 8, 15)}},
        // Group 2 cannot be located: the substitution stays, without payload.
        {"substitution payload off boundary", "{~~a~>\xCC\x81~~}", {ann(K::substitution, "a", std::nullopt, 1, 0, 9)}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAnnotations(c.text), c.expected) << c.name;
}

TEST(ParseAnnotations, IllFormedUTF8DoesNotCrash) {
    // "\xFF" becomes one U+FFFD at position 0, so the mark starts at 1. Its text, "a" plus the
    // repaired "\xC3", is two characters, giving 3 + 2 + 3 = 8 characters and the range 1 to 9;
    // the truncated trailing sequence does not disturb the match.
    const std::string text = "\xFF{++a\xC3++}\xE2\x82";
    const auto found = parseAnnotations(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text(), "a\xEF\xBF\xBD");
    EXPECT_EQ(found[0].range(), (Range{1, 9}));
}

TEST(ParseAnnotations, ManyUnclosedOpenersStayLinear) {
    // Openers whose closers never come: the lazy patterns would rescan the rest of the text from
    // each of them.
    std::string text;
    // 40000 groups of unclosed openers and stray "~>", then one complete comment, which must be
    // the only annotation found.
    for (int i = 0; i < 40000; ++i) text += "{++ {-- {~~ ~> {== ";
    text += "{>>end<<}";
    const auto found = parseAnnotations(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind(), K::comment);
    EXPECT_TRUE(found[0].text() == "end");
}

TEST(Annotation, EqualityCoversEveryField) {
    // Each inequality changes exactly one field; a missing payload and an empty one differ.
    const auto a = ann(K::comment, "t", std::nullopt, 1, 0, 5);
    EXPECT_EQ(a, ann(K::comment, "t", std::nullopt, 1, 0, 5));
    EXPECT_NE(a, ann(K::comment, "t", std::nullopt, 2, 0, 5));
    EXPECT_NE(a, ann(K::comment, "t", std::string(), 1, 0, 5));
    EXPECT_NE(a, ann(K::highlight, "t", std::nullopt, 1, 0, 5));
    EXPECT_NE(a, ann(K::comment, "t", std::nullopt, 1, 0, 6));
    // Texts compare as the platform compares text: canonically equivalent forms are equal.
    EXPECT_EQ(ann(K::highlight, "caf\xC3\xA9", "\xC3\xA9", 1, 0, 5), ann(K::highlight, "cafe\xCC\x81", "e\xCC\x81", 1, 0, 5));
    // Precomposed é and a plain e are different texts.
    EXPECT_NE(ann(K::highlight, "cafe", std::nullopt, 1, 0, 5), ann(K::highlight, "caf\xC3\xA9", std::nullopt, 1, 0, 5));
}

TEST(LineNumber, CountsEveryLineEnd) {
    const std::string text = "a\nb\r\nc\rd\n\xC3\xA9\n";
    // Characters: a \n b \r\n c \r d \n é \n
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}, {8, 5}, {9, 5}, {10, 6},
        {-5, 1}, {1000, 6}, // outside the text: clamped
    };
    for (auto [pos, line] : cases) EXPECT_EQ(lineNumber(pos, text), line) << "position " << pos;
    EXPECT_EQ(lineNumber(0, ""), 1);
}

// The same document with each of the three line ends.
std::string withLineEnds(std::string_view text, std::string_view lineEnd) {
    // Replaces every "\n" byte, so the input must use "\n" only.
    std::string out;
    for (char c : text) c == '\n' ? out.append(lineEnd) : out.append(1, c);
    return out;
}

TEST(ParseAnnotations, LineIsTheLineOfTheRenderedBlock) {
    // One mark on the first line of each block; the rendered page names each block's line.
    const std::string lf = "# T {++w1++}\n\n{--w2--} one\ntwo\n\n- {~~w3~>b~~}\n\n> {==w4==}{>>c<<}\n\n\n```\ncode\n```\n"
                           "{++w5++} last\n";
    const std::vector<std::int64_t> lfLines = {1, 3, 6, 8, 14};
    const auto lfFound = parseAnnotations(lf);
    for (std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
        const std::string text = withLineEnds(lf, lineEnd);
        const auto found = parseAnnotations(text);
        // Renders the same text, so each block's data-line can be compared with the parsed line.
        const std::string html = QuenfoldKit::MarkdownHTMLService::render(text).html;
        ASSERT_EQ(found.size(), lfLines.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].line(), lfLines[i]) << i;
            // The data-line of the block that holds the mark's element.
            const std::size_t at = html.find(">" + found[i].text() + "<");
            ASSERT_NE(at, std::string::npos) << found[i].text();
            const std::size_t attr = html.rfind("data-line=\"", at);
            ASSERT_NE(attr, std::string::npos);
            // Skips the 11 characters of data-line=" and reads the leading digits as the line.
            EXPECT_EQ(std::stoll(html.substr(attr + 11)), found[i].line()) << found[i].text() << " / " << int(lineEnd[0]);
            // Positions do not change: every line end is one character.
            EXPECT_EQ(found[i].range(), lfFound[i].range()) << i;
        }
    }
}

// The reference: the capturing patterns through the regular-expression engine, the walk as
// written, with positions and lines counted from the start for every mark.
std::vector<Annotation> referenceParse(const std::string& text) {
    // Lazy patterns, one per kind: group 1 is the inner text, and for a substitution group 2 is
    // the new text.
    static const std::pair<K, const char*> patterns[] = {
        {K::substitution, R"(\{~~([\s\S]*?)~>([\s\S]*?)~~\})"},
        {K::addition, R"(\{\+\+([\s\S]*?)\+\+\})"},
        {K::deletion, R"(\{--([\s\S]*?)--\})"},
        {K::highlight, R"(\{==([\s\S]*?)==\})"},
        {K::comment, R"(\{>>([\s\S]*?)<<\})"},
    };
    const Platform::Characters chars(text);
    // A range is usable only if the group matched and both of its ends fall on character
    // boundaries.
    auto ok = [&](const Platform::ByteRange& r) { return r.found() && chars.isBoundary(r.begin) && chars.isBoundary(r.end); };
    struct Raw {
        K kind;
        Platform::ByteRange whole, g1;
        std::optional<std::string> payload;
    };
    std::vector<Raw> raw;
    for (auto [kind, pattern] : patterns) {
        auto re = TestSupport::Regex::compile(pattern);
        for (const auto& m : re->matches(text)) {
            // A match whose whole or inner text is off a boundary is skipped; a substitution keeps
            // its payload only when group 2 is on boundaries.
            if (!ok(m.whole()) || !ok(m[1])) continue;
            Raw r{kind, m.whole(), m[1], std::nullopt};
            if (kind == K::substitution && ok(m[2])) r.payload = std::string(m[2].in(text));
            raw.push_back(r);
        }
    }
    // Puts every kind's matches in start order, so the walk below can drop those that start inside
    // a kept mark.
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.whole.begin < b.whole.begin; });
    // The character position of byte b is the number of characters before it.
    auto pos = [&](std::size_t b) { return chars.count(0, b); };
    // Counts, from the start of the text, every character that is a line end, so a "\r\n" adds one
    // line.
    auto line = [&](std::size_t b) {
        std::int64_t n = 1;
        for (std::size_t p = 0; p < b; p = chars.next(p)) {
            const std::string c = text.substr(p, chars.next(p) - p);
            if (c == "\n" || c == "\r\n" || c == "\r") ++n;
        }
        return n;
    };
    std::vector<Annotation> out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto& m = raw[i];
        // A match starting before the end of the last kept mark is nested or crossing, and is
        // dropped.
        if (m.whole.begin < kept) continue;
        // A highlight followed right at its end by a comment becomes one comment, with the
        // highlight's text, the comment's text as payload, and a range covering both.
        if (m.kind == K::highlight && i + 1 < raw.size() && raw[i + 1].kind == K::comment &&
            raw[i + 1].whole.begin == m.whole.end) {
            out.emplace_back(K::comment, std::string(m.g1.in(text)), std::string(raw[i + 1].g1.in(text)),
                             line(m.whole.begin), Range{pos(m.whole.begin), pos(raw[i + 1].whole.end)});
            // Advances past the consumed comment, so it is not kept a second time.
            kept = raw[++i].whole.end;
            continue;
        }
        out.emplace_back(m.kind, std::string(m.g1.in(text)), m.payload, line(m.whole.begin),
                         Range{pos(m.whole.begin), pos(m.whole.end)});
        kept = m.whole.end;
    }
    return out;
}

TEST(ParseAnnotations, MatchesTheRegularExpressionsOnRandomTexts) {
    // Pieces that make delimiters, near-delimiters, line breaks and multi-byte characters likely.
    const std::vector<std::string> pieces = {
        "{", "}", "+", "-", "~", "=", ">", "<", "{++", "++}", "{--", "--}", "{~~", "~>", "~~}", "{==", "==}",
        "{>>", "<<}", "a", " ", "\n", "\r\n", "\r", "\xC3\xA9", "\xCC\x81", "\xF0\x9F\x91\x8D", "\xE4\xB8\xAD",
    };
    // Random texts of delimiters, line ends and multi-byte pieces; the fixed seed gives every run
    // the same 3000 texts.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        // parseAnnotations must equal the reference in every field for each text.
        ASSERT_EQ(parseAnnotations(text), referenceParse(text)) << "text: " << text;
    }
}

} // namespace

/*
 * Exercises locating a selection in a document by a line hint, and rewriting the located text with
 * CriticMarkup marks. locateRange tries exact, canonically equivalent occurrences on character
 * boundaries first, then a tolerant pass that lets gap characters stand between the selection's
 * characters; the occurrence on the line nearest the hint wins. apply, editComment and
 * deleteComment all go through that locating step, so their cases also show what happens on a miss
 * and on ill-formed input. A second part compares the tolerant matcher's byte ranges with those of
 * its regular expression on random texts, and tries a worst-case selection made of gap characters.
 */
#include "QuenfoldKit/CriticMarkupEditing.hpp"

#include <gtest/gtest.h>

namespace QuenfoldKit::CriticMarkup {
// Lets gtest print a Range as a half-open interval in failure messages, for example "[4, 8)".
void PrintTo(const Range& r, std::ostream* os) { *os << "[" << r.lowerBound << ", " << r.upperBound << ")"; }
} // namespace QuenfoldKit::CriticMarkup

namespace {

using namespace QuenfoldKit::CriticMarkup;

// Ends every given line with "\n", the last one included: lines({"a", "b"}) is "a\nb\n".
std::string lines(std::initializer_list<const char*> ls) {
    std::string out;
    for (const char* l : ls) (out += l) += '\n';
    return out;
}

// An empty selection finds nothing, even in an empty document, and apply passes that miss on as
// nullopt; a non-empty selection in an empty document finds nothing either.
TEST(LocateRange, EmptySelectionIsNeverFound) {
    EXPECT_EQ(locateRange("abc", "", 1), std::nullopt);
    EXPECT_EQ(locateRange("", "", 1), std::nullopt);
    EXPECT_EQ(apply(Operation::highlight(), "abc", "", 1), std::nullopt);
    EXPECT_EQ(locateRange("", "a", 1), std::nullopt);
}

TEST(LocateRange, NearestLineWinsAndTiesGoToTheEarlier) {
    // "word" on lines 3 and 9.
    const std::string doc = lines({"x", "x", "word", "x", "x", "x", "x", "x", "word"});
    const Range onLine3{4, 8}, onLine9{19, 23};
    EXPECT_EQ(locateRange(doc, "word", 7), onLine9);
    EXPECT_EQ(locateRange(doc, "word", 6), onLine3);
    EXPECT_EQ(locateRange(doc, "word", -1000), onLine3);
    EXPECT_EQ(locateRange(doc, "word", INT64_MAX), onLine9);
    EXPECT_EQ(locateRange(doc, "word", INT64_MIN), onLine3);
    // The same with "\r\n" or "\r" line ends, each one character, and through the tolerant pass.
    for (const char* lineEnd : {"\r\n", "\r"}) {
        // Rebuilds the document with another line end; every line end is one character, so onLine3
        // and onLine9 still hold.
        std::string other;
        for (char c : doc) c == '\n' ? other.append(lineEnd) : other.append(1, c);
        EXPECT_EQ(locateRange(other, "word", 7), onLine9) << int(lineEnd[1]);
        EXPECT_EQ(locateRange(other, "word", 6), onLine3) << int(lineEnd[1]);
        // The blanks make the exact search fail, so this result comes from the tolerant pass,
        // which ignores white space in the selection.
        EXPECT_EQ(locateRange(other, "w o r d", 7), onLine9) << int(lineEnd[1]);
        EXPECT_EQ(apply(Operation::delete_(), other, "word", 8), other.substr(0, other.rfind("word")) + "{--word--}" + lineEnd);
    }
}

TEST(LocateRange, ExactOccurrences) {
    struct Case {
        const char* name;
        std::string doc, needle;
        std::int64_t line;
        std::optional<Range> expected;
    };
    // Only the first "aa" of "aaa" counts. Matching is case-sensitive. é and e + U+0301 match each
    // other, with the range counted in the source's characters. A selection that would cover only
    // part of a character is no occurrence, and "\r\n", being one character, matches only as a
    // whole.
    const std::vector<Case> cases = {
        {"no overlap: second 'aa' of 'aaa' does not exist", "aaa\naaa", "aa", 1, Range{0, 2}},
        {"later line", "aaa\naaa", "aa", 2, Range{4, 6}},
        {"case-sensitive", "Word word", "word", 1, Range{5, 9}},
        // Precomposed é in the text, e + U+0301 selected, and the other way round.
        {"canonical equivalence", "caf\xC3\xA9 ok", "cafe\xCC\x81", 1, Range{0, 4}},
        {"canonical equivalence reversed", "cafe\xCC\x81 ok", "caf\xC3\xA9", 1, Range{0, 4}},
        // Accents in either order are the same text.
        {"canonical reordering", "xa\xCC\xA3\xCC\x81y", "a\xCC\x81\xCC\xA3", 1, Range{1, 2}},
        // "e" alone is no whole character of "é" (either form); nor is a part of an emoji sequence.
        {"part of a character is no occurrence", "\xC3\xA9", "e", 1, std::nullopt},
        {"base of a combining sequence", "e\xCC\x81", "e", 1, std::nullopt},
        {"emoji with modifier counts as one", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD b", "b", 1, Range{3, 4}},
        // "\r\n" and a lone "\r" end lines as "\n" does.
        {"crlf lines count", "x\r\nword\r\nword\r\n", "word", 3, Range{7, 11}},
        {"carriage return lines count", "x\rword\rword\r", "word", 3, Range{7, 11}},
        {"whole crlf selected", "a\r\nb", "\r\n", 1, Range{1, 2}},
        {"half of crlf is no occurrence", "a\r\nb", "\n", 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(locateRange(c.doc, c.needle, c.line), c.expected) << c.name;
    // A long selection occurring many times, each found without overlap.
    const std::string sentence = "A sentence long enough for the long-needle search path. ";
    // Fifty copies of a 56-character sentence, each followed by "\n", so the copy on line n starts
    // at (n - 1) * 57.
    std::string doc;
    for (int i = 0; i < 50; ++i) doc += sentence + "\n";
    // Hint 50 picks the last copy, from 49 * 57 to 49 * 57 + 56, without its line end.
    EXPECT_EQ(locateRange(doc, sentence, 50), (Range{49 * 57, 49 * 57 + 56}));
}

TEST(LocateRange, TolerantPass) {
    struct Case {
        const char* name;
        std::string doc, needle;
        std::optional<Range> expected;
    };
    // White space in the selection is dropped, and at most eight gap characters such as "*" may
    // stand between consecutive selection characters; other characters, here a link's brackets and
    // address, end the match. A selection that shrinks to one character gets no tolerant match. A
    // combining mark stays with its base, so a match cannot end inside a character, and
    // metacharacters in the selection match literally.
    const std::vector<Case> cases = {
        {"punctuation between words", "**bold** text", "bold text", Range{2, 13}},
        {"white space in the selection is ignored", "a**b**c", "a b c", Range{0, 7}},
        {"nine gap characters", "a*********b", "a b", std::nullopt},
        {"other characters break it", "[link](http://x) text", "link text", std::nullopt},
        {"one character left", "x * y", " x ", std::nullopt},
        {"combining mark stays with its base", "e\xCC\x81* x", "e\xCC\x81x", Range{0, 4}},
        {"match ending inside a character dropped", "a*b\xCC\x81", "ab", std::nullopt},
        {"regex metacharacters match themselves", "(a)*.*[b]", "(a).[b]", Range{0, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(locateRange(c.doc, c.needle, 1), c.expected) << c.name;
    // Eight gap characters are allowed, nine are not (the case above).
    EXPECT_EQ(locateRange("a********b", "a b", 1), (Range{0, 10}));
    // 200 characters after white space removal are allowed, 201 are not.
    std::string doc200, sel200;
    // doc200 is "x*" two hundred times and sel200 is "x " two hundred times, which leaves 200
    // selection characters once the blanks go; adding one more "x" to each makes 201, and the
    // search then returns nullopt.
    for (int i = 0; i < 200; ++i) {
        doc200 += "x*";
        sel200 += "x ";
    }
    EXPECT_TRUE(locateRange(doc200, sel200, 1).has_value());
    EXPECT_EQ(locateRange(doc200 + "x", sel200 + "x", 1), std::nullopt);
}

TEST(Apply, ReplacementTexts) {
    const std::string doc = "say hello there";
    // comment wraps the match in a highlight followed by the comment, replace puts its payload
    // after "~>", and insert adds its payload after the match rather than around it.
    EXPECT_EQ(apply(Operation::comment("hi?"), doc, "hello", 1), "say {==hello==}{>>hi?<<} there");
    EXPECT_EQ(apply(Operation::replace("bye"), doc, "hello", 1), "say {~~hello~>bye~~} there");
    EXPECT_EQ(apply(Operation::insert(" you"), doc, "hello", 1), "say hello{++ you++} there");
    EXPECT_EQ(apply(Operation::delete_(), doc, "hello", 1), "say {--hello--} there");
    EXPECT_EQ(apply(Operation::highlight(), doc, "hello", 1), "say {==hello==} there");
    // The tolerant match starts at "bold", after the first "**", so the highlight opens there and
    // takes the closing "**" along.
    EXPECT_EQ(apply(Operation::highlight(), "**bold** text", "bold text", 1), "**{==bold** text==}");
    // Payloads are written as they are.
    EXPECT_EQ(apply(Operation::comment("a<<}b"), "x", "x", 1), "{==x==}{>>a<<}b<<}");
    EXPECT_EQ(apply(Operation::highlight(), doc, "absent", 1), std::nullopt);
    // The matched text is the source as written, not the selection.
    EXPECT_EQ(apply(Operation::delete_(), "caf\xC3\xA9!", "cafe\xCC\x81", 1), "{--caf\xC3\xA9--}!");
}

// Operations compare by kind and payload, and payloads compare by canonical equivalence.
TEST(Operation, Equality) {
    EXPECT_EQ(Operation::comment("a"), Operation::comment("a"));
    EXPECT_NE(Operation::comment("a"), Operation::comment("b"));
    EXPECT_NE(Operation::comment("a"), Operation::insert("a"));
    EXPECT_EQ(Operation::delete_(), Operation::delete_());
    EXPECT_NE(Operation::delete_(), Operation::highlight());
    EXPECT_EQ(Operation::replace("caf\xC3\xA9"), Operation::replace("cafe\xCC\x81"));
}

TEST(EditComment, ReplacesTheWholeWrittenMark) {
    // The whole mark "{>>old<<}" is rewritten, not only the text inside it.
    EXPECT_EQ(editComment("{==word==}{>>old<<}", "old", "new", 1), "{==word==}{>>new<<}");
    // Blanks inside the delimiters: not found exactly, found by the tolerant pass.
    EXPECT_EQ(editComment("a {>> note <<} b", "note", "new", 1), "a {>>new<<} b");
    EXPECT_EQ(editComment("a {>>x<<} b", "y", "new", 1), std::nullopt);
    EXPECT_EQ(editComment(lines({"{>>c<<}", "", "{>>c<<}"}), "c", "d", 3), lines({"{>>c<<}", "", "{>>d<<}"}));
}

TEST(DeleteComment, TakesTheCarryingHighlightAlong) {
    struct Case {
        std::string doc, comment;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"{==word==}{>>note<<}", "note", "word"},
        {"{==a==} and {==b==}{>>note<<}", "note", "{==a==} and b"},
        {"{==b==} {>>note<<}", "note", "{==b==} "},
        {"{==b==}\n{>>note<<}", "note", "{==b==}\n"},
        {"x {>>note<<} y", "note", "x  y"},
        {"{==a==}{>>n<<} {==b==}{>>n<<}", "n", "a {==b==}{>>n<<}"},
        {"{>>other<<}", "note", std::nullopt},
        {"", "note", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(deleteComment(c.doc, c.comment, 1), c.expected) << c.doc;
}

// Each ill-formed sequence becomes one U+FFFD character: a leading "\xFF" shifts "abc" to 1..4, a
// lone "\xC3" selection finds the repaired byte, and the rewritten text carries the repair.
TEST(Locating, IllFormedInputIsRepaired) {
    EXPECT_EQ(locateRange("\xFF" "abc", "abc", 1), (Range{1, 4}));
    EXPECT_EQ(apply(Operation::highlight(), "a\xC3 b", "\xC3", 1), "a{==\xEF\xBF\xBD==} b");
    EXPECT_EQ(deleteComment("\xE2{>>x<<}", "x", 1), "\xEF\xBF\xBD");
    // Payloads too: each bad sequence is written as U+FFFD, as editComment writes it.
    EXPECT_EQ(apply(Operation::comment("o\xFFk"), "x", "x", 1), "{==x==}{>>o\xEF\xBF\xBDk<<}");
    EXPECT_EQ(apply(Operation::replace("\xC3"), "x", "x", 1), "{~~x~>\xEF\xBF\xBD~~}");
    EXPECT_EQ(apply(Operation::insert("\xE2\x82"), "x", "x", 1), "x{++\xEF\xBF\xBD++}");
    EXPECT_EQ(editComment("{>>a<<}", "a", "o\xFFk", 1), "{>>o\xEF\xBF\xBDk<<}");
}

} // namespace

// The tolerant matcher against the regular expression it stands for.
#include "Annotations/TolerantSearch.hpp"
#include "Support/Regex.hpp"

#include <random>

namespace {

// For each random needle and text, the matches of tolerantPattern through the regex engine and
// those of tolerantMatches must agree in count and in every begin and end byte. The fixed seed
// makes every run draw the same texts.
TEST(TolerantSearch, MatchesTheRegularExpressionOnRandomTexts) {
    using namespace QuenfoldKit::CriticMarkup::detail;
    // Gap characters (including white space the engine's \s knows), selection characters, and
    // code points that are near misses: U+200B is no white space, U+3000 is.
    const std::vector<std::string> pieces = {
        "a", "b", "*", "_", "~", "`", "\\", " ", "\t", "\n", "\r\n", "\x0B", "\xC2\x85", "\xC2\xA0",
        "\xE2\x80\xA8", "\xE2\x80\x8B", "\xE3\x80\x80", "\xCC\x81", "\xE4\xB8\xAD", "[", "(",
    };
    std::mt19937 rng(42);
    auto randomText = [&](int maxLen) {
        std::string s;
        // n is drawn from 0 to maxLen - 1, so an empty needle or an empty text can come up.
        const int n = static_cast<int>(rng() % static_cast<unsigned>(maxLen));
        for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
        return s;
    };
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string needle = randomText(6), text = randomText(40);
        const auto characters = tolerantCharacters(needle);
        // Needles that tolerantCharacters rejects have no pattern to compare against and are
        // skipped.
        if (!characters) continue;
        const auto regex = TestSupport::Regex::compile(TestSupport::tolerantPattern(*characters));
        ASSERT_TRUE(regex.has_value()) << TestSupport::tolerantPattern(*characters);
        std::vector<Platform::ByteRange> expected;
        for (const auto& m : regex->matches(text)) expected.push_back(m.whole());
        const auto got = tolerantMatches(*characters, text);
        ASSERT_EQ(got.size(), expected.size()) << "needle: " << needle << " text: " << text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].begin, expected[i].begin) << "needle: " << needle << " text: " << text;
            ASSERT_EQ(got[i].end, expected[i].end) << "needle: " << needle << " text: " << text;
        }
        ++compared;
    }
    // More than 1000 of the 3000 rounds must have been compared, so a change that rejects most
    // needles cannot pass without checking anything.
    EXPECT_GT(compared, 1000);
}

TEST(TolerantSearch, SelectionsOfGapCharactersStayFast) {
    // The backtracking engine would try every way to share the stars among the gaps.
    const std::string text(20000, '*');
    std::string needle;
    for (int i = 0; i < 60; ++i) needle += "*";
    needle += "x";
    // The text holds no "x", so every placement of the 60 stars must fail; the test has no timer
    // and relies on the search finishing.
    EXPECT_EQ(QuenfoldKit::CriticMarkup::locateRange(text, needle, 1), std::nullopt);
}

} // namespace

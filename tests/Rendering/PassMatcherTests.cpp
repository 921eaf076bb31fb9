// The hand-written pass matchers against the regular expressions they stand in for.

#include "Rendering/PassMatchers.hpp"
#include "Rendering/RenderPasses.hpp"
#include "Support/Regex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace MD = QuenfoldKit::MarkdownHTMLService;
namespace MX = QuenfoldKit::MarkdownHTMLService::Matchers;
namespace P = QuenfoldKit::MarkdownHTMLService::Patterns;
using TestSupport::Regex;
using TestSupport::ranges;

namespace {

// Pairs a hand-written matcher with the regular expression and options it must agree with. The
// atoms are extra pieces used to build generated texts for that subject.
struct Subject {
    const char* name;
    std::function<std::vector<Platform::RegexMatch>(std::string_view)> fast;
    std::string_view pattern;
    Regex::Options options;
    std::vector<std::string> atoms;
    std::string start = {}; // half the texts begin with it
};

// Wraps MX::frontMatter, which gives at most one match, into the vector form the other matchers
// return, so every Subject::fast has one signature. No match gives an empty vector.
std::vector<Platform::RegexMatch> frontMatter(std::string_view text) {
    std::vector<Platform::RegexMatch> out;
    if (auto m = MX::frontMatter(text)) out.push_back(*m);
    return out;
}

// Pieces mixed into every subject's texts: a letter, blanks, each line-break form and several
// multi-byte UTF-8 sequences. These make the comparison cover byte offsets and line rules beyond
// plain ASCII.
const std::vector<std::string> common = {"a", " ", "\t", "\n", "\r", "\r\n", "\v", "\xC2\x85", "\xC2\xA0",
                                         "\xE2\x80\xA8", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xCC\x81"};

std::vector<Subject> subjects() {
    // Used for the two inline patterns, whose '.' must cross line breaks.
    const auto dotAll = Regex::Options::dotMatchesLineSeparators;
    // Only front matter sets start, so half of its texts open with that run instead of depending
    // on random pieces to produce it.
    return {
        {"fenced", MX::fencedCode, P::fencedCode, Regex::Options::none, {"`", "``", "```", "````", "~", "~~~", "x", "\n```", "\n~~~~"}},
        {"inline code", MX::inlineCode, P::inlineCode, dotAll, {"`", "``", "```", "x"}},
        {"display math", MX::displayMath, P::displayMath, Regex::Options::none, {"$", "$$", "x", "\\", "\\\\", "\n\n", "\n \n", "\r\n\r\n"}},
        {"inline math", MX::inlineMath, P::inlineMath, dotAll, {"$", "$$", "x", "$ ", " $", "\\", "\\\\", "\n\n", "\n \n", "\r\r"}},
        {"definitions", MX::footnoteDefinitions, P::footnoteDefinition, Regex::Options::none, {"[^", "]", "]:", ":", "\n[^", "x"}},
        {"references", MX::footnoteReferences, P::footnoteReference, Regex::Options::none, {"[^", "]", "[", "^", "x", "\\"}},
        {"highlights", MX::highlights, P::highlight, Regex::Options::none, {"=", "==", "===", "x", "\n\n", "\n \t\n", "\r\n\r\n", "\\"}},
        {"superscripts", MX::superscripts, P::superscript, Regex::Options::none, {"^", "^^", "x", "\\", "\\\\"}},
        {"subscripts", MX::subscripts, P::subscript, Regex::Options::none, {"~", "~~", "x", "\\", "\\\\"}},
        {"front matter", frontMatter, P::frontMatter, Regex::Options::none, {"-", "---", "\n---", "\n", " ", "x"}, "---"},
    };
}

TEST(PassMatchers, AgreeWithTheirPatternsOnGeneratedTexts) {
    // A fixed seed gives the same texts on every run, so a reported failure can be reproduced.
    std::mt19937 rng(2024);
    for (const auto& s : subjects()) {
        auto atoms = common;
        atoms.insert(atoms.end(), s.atoms.begin(), s.atoms.end());
        // Adding the subject's atoms twice doubles their draw weight. For example, fenced gets 13
        // common plus 18 own entries, so 18 of every 31 draws are its own pieces.
        atoms.insert(atoms.end(), s.atoms.begin(), s.atoms.end()); // weight the pattern's own characters
        const auto regex = Regex::compile(s.pattern, s.options);
        // Stops here if a pattern fails to compile, since the loop below would otherwise call
        // matches on an empty result.
        ASSERT_TRUE(regex) << s.name;
        for (int round = 0; round < 1500; ++round) {
            // Even rounds begin with s.start and odd rounds begin empty; for every subject but
            // front matter both are empty.
            std::string text = round % 2 ? "" : s.start;
            // Texts are 0 to 29 pieces long, so an empty text, or one that is only the start, is
            // among those compared.
            const int len = static_cast<int>(rng() % 30);
            for (int i = 0; i < len; ++i) text += atoms[rng() % atoms.size()];
            // Stops at the first disagreement and prints the subject and the exact text.
            ASSERT_EQ(ranges(s.fast(text)), ranges(regex->matches(text))) << s.name << " on [" << text << "]";
        }
    }
}

TEST(PassMatchers, AgreeOnNamedCases) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"fenced", "````\ncode\n```\n"},            // an unclosed four-backtick fence closed by three
        {"fenced", "```js\nx\n```  \ny\n"},         // trailing blanks belong to the match
        {"fenced", "text ```\n```\nx ```"},          // the closing run need not begin its line
        {"fenced", "~~~\n```\n~~~~\n"},
        {"fenced", "```\r\nx\r\n```\r\n"},
        {"inline code", "`a` ``b`` ```c`` `d`"},
        {"inline math", "$x$ $ y$ $z $ $a$$ $$b$"},
        {"inline math", "\\$a$ $b\\$ c$ \\\\$d$ $e\n\nf$ $g$"},
        {"display math", "$$a$$ $$$ $$\nb\n$$"},
        {"display math", "\\$$a$$ $$b\\$$ c$$ $$d\n \ne$$ $$f$$"},
        {"front matter", "---\ntitle: x\n---\nbody\n"},
        {"front matter", "---  \n \n\n---\n"},     // the closer right after the blank run
        {"front matter", "--- \n\t\n---  \n\n# h\n"}, // the match ends after the closer's last line feed
        {"front matter", "---\r\nx\r\n---\r\n"},
        {"front matter", "x\n---\na\n---\n"},       // only at the start
        {"highlights", "a ==b== c ==d\ne== ==f\n\ng== ==h\n \ni=="},
        {"highlights", "===a== ==b=== ==c==d==e== ==x\r\n\r\ny== ==x\r\ny== ==x\n\ry=="},
        {"highlights", "Title\n=====\n\nSome <b>text</b>.\n\nNext\n====\n"},
    };
    // Each named case runs only against the subject with the same name, so subjects with no case
    // here run nothing.
    for (const auto& s : subjects()) {
        const auto regex = Regex::compile(s.pattern, s.options);
        for (const auto& [name, text] : cases)
            if (std::string_view(name) == s.name) {
                // EXPECT rather than ASSERT, so every disagreeing case is reported, not just the
                // first.
                EXPECT_EQ(ranges(s.fast(text)), ranges(regex->matches(text))) << text;
            }
    }
}

// Shielding and restoring with no pass between them give the text back exactly, however code
// spans, fences, addresses, tags, U+0000 and texts that spell placeholders mix.
TEST(CodeRestore, GivesBackWhatShieldingCut) {
    // A one-byte string holding U+0000. Listing z twice in the atoms doubles how often it is
    // drawn.
    const std::string z(1, '\0');
    std::mt19937 rng(99);
    const std::vector<std::string> atoms = {z, z, "CODEBLOCK_", "CODEINLINE_", "KEPT_", "HTML_", "a", "0", "1", "x", "`", "``",
                                            "\n```\n", "\n~~~\n", "\n", "<b>", "<", ">", "](", ")", "\n[a]:", " ", "<x:y>"};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // Each text is 0 to 39 pieces long.
        for (std::size_t i = rng() % 40; i > 0; --i) text += atoms[rng() % atoms.size()];
        QuenfoldKit::PassBuffers buffers(text);
        QuenfoldKit::Shield shield;
        // Both steps record what they cut into the same shield, which restoreCode then reads to
        // put the text back.
        MD::protectCode(buffers, shield);
        buffers.run([&](std::string_view t, std::string& o) { return MD::keepAddressesAndTags(t, shield, o); });
        std::string out;
        // If restoreCode reports failure, the buffers' text as it stands must already equal the
        // input. Either path has to give the original back.
        if (!MD::restoreCode(buffers.text(), shield, out)) out = std::string(buffers.text());
        ASSERT_EQ(out, text) << round;
    }
}

} // namespace

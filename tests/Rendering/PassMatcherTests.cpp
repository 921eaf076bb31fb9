// The hand-written pass matchers against the regular expressions they stand in for.

#include "Rendering/PassMatchers.hpp"
#include "Rendering/RenderPasses.hpp"
#include "Platform/Text.hpp"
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

struct Subject {
    const char* name;
    std::function<std::vector<Platform::RegexMatch>(std::string_view)> fast;
    std::string_view pattern;
    Regex::Options options;
    std::vector<std::string> atoms;
    std::string start = {}; // half the texts begin with it
};

std::vector<Platform::RegexMatch> frontMatter(std::string_view text) {
    std::vector<Platform::RegexMatch> out;
    if (auto m = MX::frontMatter(text)) out.push_back(*m);
    return out;
}

const std::vector<std::string> common = {"a", " ", "\t", "\n", "\r", "\r\n", "\v", "\xC2\x85", "\xC2\xA0",
                                         "\xE2\x80\xA8", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xCC\x81"};

std::vector<Subject> subjects() {
    const auto dotAll = Regex::Options::dotMatchesLineSeparators;
    return {
        {"fenced", MX::fencedCode, P::fencedCode, Regex::Options::none, {"`", "``", "```", "````", "~", "~~~", "x", "\n```", "\n~~~~"}},
        {"inline code", MX::inlineCode, P::inlineCode, dotAll, {"`", "``", "```", "x"}},
        {"display math", MX::displayMath, P::displayMath, Regex::Options::none, {"$", "$$", "x"}},
        {"inline math", MX::inlineMath, P::inlineMath, dotAll, {"$", "$$", "x", "$ ", " $"}},
        {"definitions", MX::footnoteDefinitions, P::footnoteDefinition, Regex::Options::none, {"[^", "]", "]:", ":", "\n[^", "x"}},
        {"references", MX::footnoteReferences, P::footnoteReference, Regex::Options::none, {"[^", "]", "[", "^", "x"}},
        {"highlights", MX::highlights, P::highlight, Regex::Options::none, {"=", "==", "===", "x"}},
        {"superscripts", MX::superscripts, P::superscript, Regex::Options::none, {"^", "^^", "x"}},
        {"subscripts", MX::subscripts, P::subscript, Regex::Options::none, {"~", "~~", "x"}},
        {"front matter", frontMatter, P::frontMatter, Regex::Options::none, {"-", "---", "\n---", "\n", " ", "x"}, "---"},
    };
}

TEST(PassMatchers, AgreeWithTheirPatternsOnGeneratedTexts) {
    std::mt19937 rng(2024);
    for (const auto& s : subjects()) {
        auto atoms = common;
        atoms.insert(atoms.end(), s.atoms.begin(), s.atoms.end());
        atoms.insert(atoms.end(), s.atoms.begin(), s.atoms.end()); // weight the pattern's own characters
        const auto regex = Regex::compile(s.pattern, s.options);
        ASSERT_TRUE(regex) << s.name;
        for (int round = 0; round < 1500; ++round) {
            std::string text = round % 2 ? "" : s.start;
            const int len = static_cast<int>(rng() % 30);
            for (int i = 0; i < len; ++i) text += atoms[rng() % atoms.size()];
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
        {"display math", "$$a$$ $$$ $$\nb\n$$"},
        {"front matter", "---\ntitle: x\n---\nbody\n"},
        {"front matter", "---  \n \n\n---\n"},     // the closer right after the blank run
        {"front matter", "--- \n\t\n---  \n\n# h\n"}, // the match ends after the closer's last line feed
        {"front matter", "---\r\nx\r\n---\r\n"},
        {"front matter", "x\n---\na\n---\n"},       // only at the start
    };
    for (const auto& s : subjects()) {
        const auto regex = Regex::compile(s.pattern, s.options);
        for (const auto& [name, text] : cases)
            if (std::string_view(name) == s.name) {
                EXPECT_EQ(ranges(s.fast(text)), ranges(regex->matches(text))) << text;
            }
    }
}

// Code restoring as its rule reads, index by index, as the reference for the restore that texts
// spelling placeholders themselves take.
std::string restoredIndexByIndex(std::string s, const std::vector<std::string>& blocks) {
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        s = Platform::Text::replaceAll(s, std::string(1, '\0') + "CODEBLOCK_" + std::to_string(n) + '\0', blocks[n]);
        s = Platform::Text::replaceAll(s, std::string(1, '\0') + "CODEINLINE_" + std::to_string(n) + '\0', blocks[n]);
    }
    return s;
}

std::string restored(std::string_view text, const std::vector<std::string>& blocks) {
    std::string out;
    if (!MD::restoreCode(text, blocks, true, out)) return std::string(text);
    return out;
}

TEST(CodeRestore, IndexByIndexOnTextsThatSpellPlaceholders) {
    const std::string z(1, '\0');
    // Named cases: adjacent placeholders share a delimiter, so only every other one of a run is
    // replaced; an entry may spell a later placeholder, or its own; a placeholder may form
    // across an entry's edge; leading zeros and indices past the list are no placeholders.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {z + "CODEINLINE_0" + z + "CODEINLINE_0" + z + "CODEINLINE_0" + z, {"`a`"}},
        {"x" + z + "CODEBLOCK_0" + z + "y", {"`" + z + "CODEINLINE_1" + z + "`", "`b`"}},
        {z + "CODEBLOCK_1" + z + " " + z + "CODEBLOCK_0" + z, {"`" + z + "CODEBLOCK_0" + z + "`", "`q`"}},
        {z + "CODEINLINE_0" + z + "LINE_1" + z, {z + "CODEIN", "`b`"}},
        {z + "CODEBLOCK_0" + z + "CODEINLINE_0" + z, {"`" + z + "`"}},
        {z + "CODEBLOCK_01" + z + z + "CODEBLOCK_7" + z + z + "CODEBLOCK_" + z, {"`a`", "`b`"}},
        {z + "CODEINLINE_0", {"`a`"}},
    };
    for (const auto& [text, blocks] : cases) EXPECT_EQ(restored(text, blocks), restoredIndexByIndex(text, blocks));

    std::mt19937 rng(99);
    const std::vector<std::string> atoms = {z, z, z, "CODEBLOCK_", "CODEINLINE_", "CODE", "BLOCK_", "0", "1", "2", "x", "`"};
    auto randomText = [&](std::size_t maxAtoms) {
        std::string t;
        for (std::size_t i = rng() % maxAtoms; i > 0; --i) t += atoms[rng() % atoms.size()];
        return t;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> blocks(1 + rng() % 3);
        for (auto& b : blocks) b = "`" + randomText(6);
        std::string text = randomText(24);
        ASSERT_EQ(restored(text, blocks), restoredIndexByIndex(text, blocks)) << round;
    }
}

} // namespace

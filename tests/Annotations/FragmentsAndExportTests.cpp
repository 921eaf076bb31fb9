#include "QuenfoldKit/CriticMarkupFragments.hpp"
#include "QuenfoldKit/L10n.hpp"

#include "Platform/Characters.hpp"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace QuenfoldKit::CriticMarkup {
void PrintTo(const Fragment& f, std::ostream* os) {
    *os << "{" << (f.heading() ? "\"" + *f.heading() + "\"" : std::string("none")) << ", \"" << f.text() << "\", "
        << f.position() << "}";
}
} // namespace QuenfoldKit::CriticMarkup

namespace {

using namespace QuenfoldKit::CriticMarkup;
using Platform::characterCount;

std::vector<Fragment> fragmentsOf(const std::string& text, std::int64_t maxLength) {
    return fragments(parseAnnotations(text), text, maxLength);
}

TEST(Fragments, SnippetWorkedExamples) {
    struct Case {
        std::string paragraph;
        std::int64_t maxLength;
        std::string snippet;
    };
    const std::vector<Case> cases = {
        {"One. Two {++x++} three. Four five six seven eight.", 20, "……Two {++x++} three.……"},
        {"One. Two {++x++} three. Four. Five six seven eight.", 30, "One. Two {++x++} three. Four.……"},
        {"Alpha beta. Gamma {==delta==} epsilon zeta eta theta iota kappa lambda.", 20, "……mma {==delta==} eps……"},
        // A mark longer than maxLength stands alone, with ellipses where the paragraph goes on.
        {"Before {++a long addition++} after", 10, "……{++a long addition++}……"},
        {"{++a long addition++} after", 10, "{++a long addition++}……"},
        // maxLength 0 or negative: every mark alone.
        {"Some {++x++} text", 0, "……{++x++}……"},
        {"Some {++x++} text", -5, "……{++x++}……"},
        // Chinese terminators; the sentence grows to exactly maxLength and stops.
        {"甲。乙{++丙++}丁。戊己。", 12, "甲。乙{++丙++}丁。……"},
    };
    for (const auto& c : cases) {
        const auto got = fragmentsOf(c.paragraph, c.maxLength);
        ASSERT_EQ(got.size(), 1u) << c.paragraph;
        EXPECT_EQ(got[0].text(), c.snippet) << c.paragraph << " / " << c.maxLength;
        EXPECT_EQ(got[0].heading(), std::nullopt);
        EXPECT_EQ(got[0].position(), parseAnnotations(c.paragraph)[0].range().lowerBound);
    }
}

TEST(Fragments, WholeParagraphOrOneSnippetPerMark) {
    const std::string para = "Start {++a++} and {--b--} end.";
    const std::string text = "# Title\n\nIntro.\n\n" + para + "\n\nOutro.";
    const std::int64_t len = characterCount(para);
    const std::int64_t at = characterCount("# Title\n\nIntro.\n\n");
    // At most maxLength, counted before trimming: one fragment at the paragraph's start.
    EXPECT_EQ(fragmentsOf(text, len), (std::vector<Fragment>{Fragment("# Title", para, at)}));
    // One character more: a snippet per mark at the marks' starts.
    const auto split = fragmentsOf(text, len - 1);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].position(), at + 6);
    EXPECT_EQ(split[1].position(), at + 18);
    EXPECT_EQ(split[0].heading(), "# Title");
    // Untrimmed length counts: blanks around a paragraph count against maxLength.
    const std::string padded = "  {++a++}  ";
    EXPECT_EQ(fragmentsOf(padded, 11), (std::vector<Fragment>{Fragment(std::nullopt, "{++a++}", 0)}));
    EXPECT_EQ(fragmentsOf(padded, 10)[0].text(), "……{++a++}……");
}

TEST(Fragments, ParagraphBreaks) {
    // Two line ends in a row separate, whichever line ends they are ("\r\n" is one character).
    EXPECT_EQ(fragmentsOf("a\n\nb {++x++}\n\nc", 100), (std::vector<Fragment>{Fragment(std::nullopt, "b {++x++}", 3)}));
    for (const char* text : {"a\n\r\nb {++x++}\r\n\r\nc", "a\r\n\r\nb {++x++}\r\rc", "a\r\rb {++x++}\n\r\nc",
                             "a\r\n\nb {++x++}\r\r\nc"})
        EXPECT_EQ(fragmentsOf(text, 100), (std::vector<Fragment>{Fragment(std::nullopt, "b {++x++}", 3)})) << text;
    // One line end, or a "\r" and a "\n" that make one "\r\n", is no break.
    EXPECT_EQ(fragmentsOf("a\r\nb {++x++}", 100)[0].position(), 0);
    EXPECT_EQ(fragmentsOf("a\rb {++x++}", 100)[0].position(), 0);
    // Three line feeds: the paragraph starts after the last pair.
    EXPECT_EQ(fragmentsOf("a\n\n\nb {++x++}", 100), (std::vector<Fragment>{Fragment(std::nullopt, "b {++x++}", 4)}));
    // Marks in different paragraphs: separate fragments.
    const auto two = fragmentsOf("{++a++}\n\n{++b++}", 100);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], Fragment(std::nullopt, "{++b++}", 9));
}

TEST(Fragments, Headings) {
    struct Case {
        std::string before;
        std::optional<std::string> heading;
    };
    const std::vector<Case> cases = {
        {"## Results\n\n", "## Results"},
        {"   ### Indented  #\n\n", "### Indented  #"},
        {"##Results\n\n", std::nullopt},
        {"####### Too deep\n\n", std::nullopt},
        {"\t# Tab\n\n", std::nullopt},
        {"###\n\n", std::nullopt},
        {"# A\ntext\n## B\n\n", "## B"},
        {"# A\n\n```\n# note\n```\n\n", "# note"}, // fences are not tracked
        {"# A\r\nmore\r\n\r\n", "# A"},                // every line end ends a line
        {"# A\rmore\r## B\r\r", "## B"},
        // The blank after the number signs must be a character of its own.
        {"# \xCC\x81" "A\n\n", std::nullopt},                 // blank + combining acute
        {"# \xEF\xB8\x8F\n\n", std::nullopt},             // blank + variation selector
        {"# \xC3\xA9\n\n", "# \xC3\xA9"},
        {"#\xEF\xB8\x8F\xE2\x83\xA3 Keycap\n\n", std::nullopt}, // the keycap is no number sign
    };
    for (const auto& c : cases) {
        const std::string text = c.before + "{++x++}";
        const auto got = fragmentsOf(text, 100);
        ASSERT_EQ(got.size(), 1u) << c.before;
        EXPECT_EQ(got[0].heading(), c.heading) << c.before;
    }
}

TEST(Fragments, BadInputGivesADefinedResult) {
    const std::string text = "abc {++x++}";
    EXPECT_TRUE(fragments({}, text, 10).empty());
    // Ranges from another text that reach past the end, or inverted ones: not supported, empty.
    EXPECT_TRUE(fragments({Annotation(Annotation::Kind::addition, "x", std::nullopt, 1, Range{4, 99})}, text, 10).empty());
    EXPECT_TRUE(fragments({Annotation(Annotation::Kind::addition, "x", std::nullopt, 1, Range{5, 4})}, text, 10).empty());
    EXPECT_TRUE(fragments({Annotation(Annotation::Kind::addition, "x", std::nullopt, 1, Range{-1, 4})}, text, 10).empty());
    EXPECT_TRUE(fragments(parseAnnotations(text), "", 10).empty());
    // An empty range in range still gives an excerpt.
    EXPECT_EQ(fragments({Annotation(Annotation::Kind::addition, "", std::nullopt, 1, Range{0, 0})}, text, 100).size(), 1u);
    EXPECT_EQ(fragmentsOf(text, INT64_MAX).size(), 1u);
    EXPECT_EQ(fragmentsOf(text, INT64_MIN)[0].text(), "……{++x++}");
}

TEST(Fragments, CarriageReturnsGiveTheSameExcerptsAsLineFeeds) {
    // Headings, paragraphs and sentences across lines: the excerpts of the "\r\n" and "\r" forms
    // have the same headings and positions as those of the "\n" form, and the same texts once
    // their line ends are "\n" again.
    const std::string lf = "# One\n\nIntro line\nwith {++a++} mark\n\n## Two\n\nFirst line\nsecond {--b--} line\nthird "
                           "line here and more\n\n\ntail {==c==}{>>d<<}\n";
    for (std::int64_t maxLength : {100, 20, 12}) {
        const auto expected = fragmentsOf(lf, maxLength);
        for (const char* lineEnd : {"\r\n", "\r"}) {
            std::string other;
            for (char c : lf) c == '\n' ? other.append(lineEnd) : other.append(1, c);
            auto got = fragmentsOf(other, maxLength);
            for (auto& f : got) {
                std::string text;
                for (std::size_t i = 0; i < f.text().size(); ++i) {
                    if (f.text()[i] == '\r') {
                        text += '\n';
                        if (i + 1 < f.text().size() && f.text()[i + 1] == '\n') ++i;
                    } else {
                        text += f.text()[i];
                    }
                }
                f = Fragment(f.heading(), text, f.position());
            }
            EXPECT_EQ(got, expected) << "maxLength " << maxLength << ", line end " << int(lineEnd[1]);
        }
    }
}

TEST(Fragments, SentenceTerminatorsByCanonicalEquivalence) {
    EXPECT_EQ(sentenceTerminators,
              (std::array<std::string_view, 9>{"。", "！", "？", "；", "!", "?", ";", "\n", "."}));
    // With ";" the sentence around the mark starts after it and the step back to "One;" does not
    // fit; with a character that ends no sentence, the mark gets an equal share on each side.
    const auto snippetAfter = [](const std::string& c) {
        const std::string text = "One" + c + " Two {++x++} three.";
        return fragmentsOf(text, characterCount(text) - 1)[0].text();
    };
    const std::string ended = "……Two {++x++} three.";
    ASSERT_EQ(snippetAfter(";"), ended);
    // Every character whose canonical decomposition is a terminator ends a sentence: U+037E GREEK
    // QUESTION MARK is ";".
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    int equivalents = 0;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        icu::UnicodeString d;
        if (!nfd->getDecomposition(c, d)) continue;
        std::string utf8;
        d.toUTF8String(utf8);
        if (std::find(sentenceTerminators.begin(), sentenceTerminators.end(), utf8) == sentenceTerminators.end()) continue;
        std::string ch;
        icu::UnicodeString(c).toUTF8String(ch);
        EXPECT_EQ(snippetAfter(ch), ended) << "U+" << std::hex << c;
        ++equivalents;
    }
    EXPECT_EQ(equivalents, 1);
    EXPECT_EQ(snippetAfter("\xCD\xBE"), ended);
    // Compatibility forms, and a terminator with a combining mark (another character), end none.
    for (const char* other : {"\xEF\xB9\x96" /* U+FE56 small "?" */, ";\xCC\x81", ",", "\xCD\xBE\xCC\x81"})
        EXPECT_NE(snippetAfter(other), ended) << other;
}

TEST(Fragments, CountsUserPerceivedCharacters) {
    // "é" as e + U+0301 and a waving hand with a skin tone: one character each.
    const std::string text = "e\xCC\x81\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD. {++x++} y";
    const auto whole = fragmentsOf(text, 13);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text(), text);
    EXPECT_EQ(fragmentsOf(text, 12)[0].position(), 4);
    EXPECT_EQ(fragmentsOf(text, 12)[0].text(), "……{++x++} y");
}

TEST(ExportFragments, IllFormedTextsAreRepaired) {
    const std::vector<Fragment> fs = {Fragment("# H\xFF", "a\xC3", 0), Fragment(std::nullopt, "\xE2\x82z", 1)};
    EXPECT_EQ(fs[0].heading(), "# H\xEF\xBF\xBD");
    EXPECT_EQ(fs[0].text(), "a\xEF\xBF\xBD");
    EXPECT_EQ(exportFragments(fs), "# H\xEF\xBF\xBD\n\na\xEF\xBF\xBD\n\n[...]\n\n\xEF\xBF\xBDz\n");
}

TEST(ExportFragments, HeadingsPrintedOncePerRun) {
    const std::vector<Fragment> fs = {
        Fragment("K", "four", 40), Fragment("H", "one", 10), Fragment(std::nullopt, "two", 20), Fragment("H", "three", 30),
    };
    EXPECT_EQ(exportFragments(fs), "H\n\none\n\n[...]\n\ntwo\n\n[...]\n\nthree\n\n[...]\n\nK\n\nfour\n");
    EXPECT_EQ(exportFragments(fs, "Intro"), "Intro\n\n" + exportFragments(fs));
    EXPECT_EQ(exportFragments(fs, ""), exportFragments(fs));
    EXPECT_EQ(exportFragments({}), "\n");
    EXPECT_EQ(exportFragments({}, "Intro"), "Intro\n\n\n");
    // Canonically equivalent headings are the same heading.
    EXPECT_EQ(exportFragments({Fragment("# Caf\xC3\xA9", "a", 1), Fragment("# Cafe\xCC\x81", "b", 2)}),
              "# Caf\xC3\xA9\n\na\n\n[...]\n\nb\n");
    // Equal positions keep their order.
    EXPECT_EQ(exportFragments({Fragment(std::nullopt, "b", 1), Fragment(std::nullopt, "a", 1)}), "b\n\n[...]\n\na\n");
}

TEST(ExportForAI, TemplateAndPlaceholder) {
    EXPECT_EQ(contentPlaceholder, "{{Ovelline:content}}");
    EXPECT_EQ(characterCount(defaultAIPrompt), 213);
    EXPECT_EQ(exportForAI("abc", "Check:"), "Check:\n\nabc\n");
    EXPECT_EQ(exportForAI("abc", ""), "\n\nabc\n");
    EXPECT_EQ(exportForAI("abc", "A {{Ovelline:content}} B {{Ovelline:content}}"), "A abc B abc");
    EXPECT_EQ(exportForAI("$1 \\0", "<{{Ovelline:content}}>"), "<$1 \\0>");
    const std::string full = exportForAI("abc");
    EXPECT_EQ(full.substr(full.size() - 8), "---\n\nabc");
    EXPECT_EQ(full.find("{{Ovelline:content}}"), std::string::npos);
}

TEST(DefaultAIPrompt, LinesAndSpacing) {
    std::vector<std::string> ls;
    std::string_view rest = defaultAIPrompt;
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1))
        ls.emplace_back(rest.substr(0, nl));
    ls.emplace_back(rest);
    ASSERT_EQ(ls.size(), 10u);
    EXPECT_EQ(ls[0], "下面的内容中包含使用 CriticMarkup 语法的审阅标注，标记含义如下：");
    EXPECT_EQ(ls[1], "- {++ 新增内容 ++}" + std::string(8, ' ') + "建议新增");
    EXPECT_EQ(ls[2], "- {-- 删除内容 --}" + std::string(8, ' ') + "建议删除");
    EXPECT_EQ(ls[3], "- {~~ 旧内容 ~> 新内容 ~~} 建议替换为新内容");
    EXPECT_EQ(ls[4], "- {>> 评论 <<}" + std::string(12, ' ') + "我的评论/疑问");
    EXPECT_EQ(ls[5], "- {== 高亮内容 ==}" + std::string(8, ' ') + "我重点关注的部分");
    EXPECT_EQ(ls[6], "");
    EXPECT_EQ(ls[7], "---");
    EXPECT_EQ(ls[8], "");
    EXPECT_EQ(ls[9], "{{Ovelline:content}}");
    // The interface-text table holds the same template for Simplified Chinese.
    EXPECT_EQ(QuenfoldKit::L10n::zhCNStrings().at(QuenfoldKit::L10n::Key::aiPromptDefaultTemplate), defaultAIPrompt);
}

} // namespace

/*
 * Feeds the renderer stressing input: the CommonMark example files, ill-formed bytes, random
 * character mixes, deep nesting, a ten-megabyte document and very wide tables. It checks that the
 * HTML stays valid UTF-8 and that heading ids stay numbered in order. readData loads files from
 * QF_TESTDATA_DIR, examples pulls the Markdown part out of each example, and expectSane is the
 * check every test shares.
 */
#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace MD = QuenfoldKit::MarkdownHTMLService;
using namespace std::string_literals;

namespace {

// Binary mode keeps carriage returns as they are. An unreadable file yields an empty string, which
// the size check in CommonMarkExamples catches.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(QF_TESTDATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Markdown of every example in a CommonMark-style example file.
std::vector<std::string> examples(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(readData(file));
    std::string line, current;
    // inExample lasts from the opening fence to the closing one. inMarkdown lasts only until the
    // "." line that separates the Markdown from the expected HTML.
    bool inMarkdown = false, inExample = false;
    while (std::getline(in, line)) {
        if (!inExample && line.rfind("````````````````````````````````", 0) == 0 && line.find("example") != std::string::npos) {
            inExample = inMarkdown = true;
            current.clear();
        } else if (inExample && inMarkdown && line == ".") {
            inMarkdown = false;
            // Each occurrence of the three-byte sequence becomes a real tab before the example is
            // stored.
            out.push_back(Platform::Text::replaceAll(current, "\xE2\x86\x92", "\t"));
        } else if (inExample && line.rfind("````````````````````````````````", 0) == 0) {
            inExample = false;
        } else if (inMarkdown) {
            current += line + "\n";
        }
    }
    return out;
}

void expectSane(const MD::RenderResult& r) {
    EXPECT_TRUE(Platform::Text::isValidUTF8(r.html));
    // Ids must run heading-1, heading-2, and so on in document order, with no gaps.
    for (std::size_t i = 0; i < r.headings.size(); ++i) EXPECT_EQ(r.headings[i].id, "heading-" + std::to_string(i + 1));
}

TEST(RenderRobustness, CommonMarkExamples) {
    for (const char* file : {"commonmark/gfm-examples.txt", "commonmark/gfm-extension-examples.txt"}) {
        const auto all = examples(file);
        // Requiring more than 20 examples keeps a missing or misread file from passing with
        // nothing tested.
        ASSERT_GT(all.size(), 20u) << file;
        for (const auto& md : all) expectSane(MD::render(md));
        expectSane(MD::render(readData(file)));
    }
}

TEST(RenderRobustness, BadBytes) {
    // Ill-formed UTF-8 is repaired at entry, U+0000 passes through the parser's own rule.
    auto r = MD::render("# a\xFF\xC3 b\n\n`x\xE2\x82`\n");
    EXPECT_EQ(r.headings.at(0).title, "a\xEF\xBF\xBD\xEF\xBF\xBD b");
    EXPECT_EQ(r.html, "<h1 id=\"heading-1\" data-line=\"1\">a\xEF\xBF\xBD\xEF\xBF\xBD b</h1>\n"
                      "<p data-line=\"3\"><code>x\xEF\xBF\xBD</code></p>\n");
    // The s suffix keeps the embedded NUL bytes, which a plain literal would cut off.
    expectSane(MD::render("a\0b `\0` {++\0++} $\0$ ==\0==\n"s));

    std::mt19937 rng(7);
    // The alphabet holds NUL and stray high bytes, so the random texts are often ill-formed UTF-8.
    const std::string alphabet = "`~$^=[]{}+-<>|*_#!()\\:\n \t\r\0a1\xC3\xA9\xFF\xF0\x9F"s;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 400);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
        expectSane(MD::render(text));
        EXPECT_TRUE(Platform::Text::isValidUTF8(QuenfoldKit::CriticMarkup::renderToHTML(text)));
    }
}

// Builds 30000 quote markers, 1000 list levels indented two spaces per level, 20000 emphasis
// openers and 20000 nested links. For these only sanity is checked.
TEST(RenderRobustness, DeepNesting) {
    std::string quotes, lists, emphasis, links;
    for (int i = 0; i < 30000; ++i) quotes += "> ";
    quotes += "deep\n";
    for (int i = 0; i < 1000; ++i) lists += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
    for (int i = 0; i < 20000; ++i) emphasis += "*a **b ";
    for (int i = 0; i < 20000; ++i) links += "[";
    links += "x";
    for (int i = 0; i < 20000; ++i) links += "](u)";
    for (const auto* text : {&quotes, &lists, &emphasis, &links}) expectSane(MD::render(*text));
    auto r = MD::render("# " + std::string(20000, '[') + "![a](b)" + std::string(20000, ']'));
    EXPECT_EQ(r.headings.size(), 1u);
}

TEST(RenderRobustness, LargeText) {
    std::string block = "# Head\n\nSome *text* with `code`, $m$, ==hi==, x^2^ and {++add++}.\n\n- [ ] task\n\n";
    std::string text;
    while (text.size() < 10'000'000) text += block;
    auto r = MD::render(text);
    EXPECT_EQ(r.headings.size(), text.size() / block.size());
    EXPECT_EQ(r.headings.back().id, "heading-" + std::to_string(r.headings.size()));
}

} // namespace

namespace {

// For example, tableRow(2, "h") gives "|h|h|\n".
std::string tableRow(int cells, const std::string& cell) {
    std::string row = "|";
    for (int i = 0; i < cells; ++i) row += cell + "|";
    return row + "\n";
}

} // namespace

// The table extension's work grows with the square of a row's cells, so a row wider than the
// bound is no table row: its lines stay paragraph text, with their line numbers.
TEST(RenderRobustness, TablesWiderThanTheBoundStayText) {
    struct Case {
        int columns;
        bool table;
    } cases[] = {{2, true}, {256, true}, {257, false}, {20000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const auto r = MD::render(tableRow(c.columns, "h") + tableRow(c.columns, "-") + tableRow(c.columns, "1") + "\nafter\n");
        EXPECT_EQ(r.html.find("<table") != std::string::npos, c.table);
        EXPECT_EQ(r.html.find("<p data-line=\"1\">") != std::string::npos, !c.table);
        EXPECT_NE(r.html.find("<p data-line=\"5\">after</p>"), std::string::npos);
        if (c.table) {
            std::size_t heads = 0;
            for (auto at = r.html.find("<th"); at != std::string::npos; at = r.html.find("<th", at + 1))
                heads += r.html.compare(at, 4, "<th>") == 0 || r.html.compare(at, 4, "<th ") == 0;
            EXPECT_EQ(heads, static_cast<std::size_t>(c.columns));
        }
    }
}

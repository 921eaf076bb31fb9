#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Rendering/Escape.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace MD = QuenfoldKit::MarkdownHTMLService;
using namespace std::string_literals;

namespace {

std::string html(std::string_view markdown) { return MD::render(markdown).html; }

struct Case {
    std::string markdown, html;
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << "markdown: " << c.markdown;
}

TEST(RenderPipeline, EmptyText) {
    auto r = MD::render("");
    EXPECT_EQ(r.html, "");
    EXPECT_TRUE(r.headings.empty());
}

TEST(RenderPipeline, FrontMatter) {
    auto r = MD::render("---\ntitle: A\n---\n\n# Intro\n");
    EXPECT_EQ(r.html, "<h1 id=\"heading-1\" data-line=\"1\">Intro</h1>\n");
    ASSERT_EQ(r.headings.size(), 1u);
    EXPECT_EQ(r.headings[0].id, "heading-1");
    EXPECT_EQ(r.headings[0].level, 1);
    EXPECT_EQ(r.headings[0].title, "Intro");
    EXPECT_EQ(r.headings[0].lineNumber, 1);

    expectAll({
        // Closing line without a line feed, not at the start, empty block: all kept.
        {"---\na: 1\n---", "<hr data-line=\"1\" />\n<h2 id=\"heading-1\" data-line=\"2\">a: 1</h2>\n"},
        {"x\n---\na\n---\n", "<h2 id=\"heading-1\" data-line=\"1\">x</h2>\n<h2 id=\"heading-2\" data-line=\"3\">a</h2>\n"},
        {"---\n---\nz\n", "<hr data-line=\"1\" />\n<hr data-line=\"2\" />\n<p data-line=\"3\">z</p>\n"},
        // Blank lines after the closing line go too.
        {"---\na\n---\n\n\nz\n", "<p data-line=\"1\">z</p>\n"},
    });
}

TEST(RenderPipeline, CodeIsShieldedFromThePasses) {
    expectAll({
        {"```js\nx = $a$ ==b==\n```\n", "<pre data-line=\"1\"><code class=\"language-js\">x = $a$ ==b==\n</code></pre>\n"},
        {"a `==x==` b", "<p data-line=\"1\">a <code>==x==</code> b</p>\n"},
        {"`{++a++}`", "<p data-line=\"1\"><code>{++a++}</code></p>\n"},
        // An unclosed fence is not shielded: the passes apply inside it.
        {"```\n==x==", "<pre data-line=\"1\"><code>&lt;mark&gt;x&lt;/mark&gt;\n</code></pre>\n"},
        // Many blocks and spans: every placeholder finds its own entry.
        {"`a` `b` `c` `d` `e` `f` `g` `h` `i` `j` `k` `l` `m`",
         "<p data-line=\"1\"><code>a</code> <code>b</code> <code>c</code> <code>d</code> <code>e</code> "
         "<code>f</code> <code>g</code> <code>h</code> <code>i</code> <code>j</code> <code>k</code> "
         "<code>l</code> <code>m</code></p>\n"},
    });
}

TEST(RenderPipeline, Math) {
    expectAll({
        {"$x$", "<p data-line=\"1\"><code class=\"language-math inline\">x</code></p>\n"},
        {"$a<b$", "<p data-line=\"1\"><code class=\"language-math inline\">a&lt;b</code></p>\n"},
        {"$ x $", "<p data-line=\"1\">$ x $</p>\n"},
        {"costs $5 and $10", "<p data-line=\"1\">costs $5 and $10</p>\n"},
        {"$$\nx+y\n$$", "<pre data-line=\"1\"><code class=\"language-math\">x+y\n</code></pre>\n"},
        // One line becomes three: later lines move.
        {"$$a$$\n\nb", "<pre data-line=\"1\"><code class=\"language-math\">a\n</code></pre>\n<p data-line=\"5\">b</p>\n"},
    });
}

TEST(RenderPipeline, Footnotes) {
    const std::string list = "<section class=\"footnotes\">\n<ol>\n"
                             "<li id=\"fn-1\"><p>Note.&#160;<a href=\"#fnref-1\" class=\"footnote-backref\">&#8617;</a></p></li>\n"
                             "</ol>\n</section>\n\n";
    expectAll({
        {"Text[^1].\n\n[^1]: Note.",
         "<p data-line=\"1\">Text<sup class=\"footnote-ref\" id=\"fnref-1\"><a href=\"#fn-1\">1</a></sup>.</p>\n" + list},
        {"[^1]", "<p data-line=\"1\">[^1]</p>\n"},
        {"See [^1]:Note", "<p data-line=\"1\">See [^1]:Note</p>\n"},
        {"[^a]: A\n[^b]: <B>\n",
         "<section class=\"footnotes\">\n<ol>\n"
         "<li id=\"fn-a\"><p>A&#160;<a href=\"#fnref-a\" class=\"footnote-backref\">&#8617;</a></p></li>\n"
         "<li id=\"fn-b\"><p>&lt;B&gt;&#160;<a href=\"#fnref-b\" class=\"footnote-backref\">&#8617;</a></p></li>\n"
         "</ol>\n</section>\n\n"},
    });
}

TEST(RenderPipeline, HighlightsSuperscriptsSubscripts) {
    expectAll({
        {"==a==", "<p data-line=\"1\"><mark>a</mark></p>\n"},
        {"==a=b==", "<p data-line=\"1\">==a=b==</p>\n"},
        {"x^2^", "<p data-line=\"1\">x<sup>2</sup></p>\n"},
        {"^a b^ a^^b^^", "<p data-line=\"1\">^a b^ a^^b^^</p>\n"},
        {"H~2~O", "<p data-line=\"1\">H<sub>2</sub>O</p>\n"},
        {"~~gone~~", "<p data-line=\"1\"><del>gone</del></p>\n"},
        {"==<b>==", "<p data-line=\"1\"><mark>&lt;b&gt;</mark></p>\n"},
    });
}

TEST(RenderPipeline, ReviewMarksBecomeRawHTML) {
    expectAll({
        {"a {++b++} c", "<p data-line=\"1\">a <ins class=\"critic critic-add\">b</ins> c</p>\n"},
        {"{>>x & y<<}", "<p data-line=\"1\"><span class=\"critic critic-comment\" title=\"x &amp; y\" "
                        "data-comment=\"x &amp; y\">\xF0\x9F\x92\xAC</span></p>\n"},
    });
}

TEST(RenderPipeline, TableSpanMarkerCellsAreEmpty) {
    expectAll({
        {"| a | b | c |\n|---|---|---|\n| x | ^ | \\^ |\n| ^ |  ^  | &#94; |\n",
         "<table data-line=\"1\">\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n"
         "<tr>\n<td>x</td>\n<td></td>\n<td>^</td>\n</tr>\n"
         "<tr>\n<td></td>\n<td></td>\n<td>^</td>\n</tr>\n</tbody>\n</table>\n"},
        // A header cell is never a span marker.
        {"| ^ |\n|---|\n", "<table data-line=\"1\">\n<thead>\n<tr>\n<th>^</th>\n</tr>\n</thead>\n</table>\n"},
    });
}

TEST(RenderPipeline, EscapeHTML) {
    EXPECT_EQ(MD::escapeHTML("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
    EXPECT_EQ(MD::escapeHTML("&amp;"), "&amp;amp;");
}

TEST(RenderPipeline, PlaceholdersSpelledOutByTheDocument) {
    // The document's own U+0000 texts that look like placeholders are restored index by index.
    const std::string text = "`a` \0CODEINLINE_0\0"s;
    EXPECT_EQ(html(text), "<p data-line=\"1\"><code>a</code> <code>a</code></p>\n");
    // One spelled block placeholder among many spans: the spans' entries come back as they
    // would without it, and the spelled one takes the last span's entry.
    std::string spans = "\0CODEBLOCK_0\0"s;
    std::string expected = "<p data-line=\"1\"><code>s4</code>";
    for (int i = 0; i < 5; ++i) {
        spans += " `s" + std::to_string(i) + "`";
        expected += " <code>s" + std::to_string(i) + "</code>";
    }
    EXPECT_EQ(html(spans), expected + "</p>\n");
}

} // namespace

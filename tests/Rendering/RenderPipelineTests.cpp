#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Rendering/Escape.hpp"
#include "Rendering/MarkdownTree.hpp"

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
        // A fence that does not start its line is no fenced block to the shielding: a tilde fence
        // is not shielded at all, a backtick fence only as a code span, which needs a closing run
        // of exactly as many backticks.
        {"   ~~~\n   ==x==\n   ~~~\n", "<pre data-line=\"1\"><code>&lt;mark&gt;x&lt;/mark&gt;\n</code></pre>\n"},
        {"- Path:\n\n  ~~~sh\n  export PATH=$HOME/bin:$PATH\n  ~~~\n",
         "<ul data-line=\"1\">\n<li><p data-line=\"1\">Path:</p>\n<pre data-line=\"3\"><code class=\"language-sh\">"
         "export PATH=&lt;code class=&quot;language-math inline&quot;&gt;HOME/bin:&lt;/code&gt;PATH\n</code></pre>\n</li>\n</ul>\n"},
        {"- Path:\n\n  ```sh\n  export PATH=$HOME/bin:$PATH\n  ```\n",
         "<ul data-line=\"1\">\n<li><p data-line=\"1\">Path:</p>\n<pre data-line=\"3\"><code class=\"language-sh\">"
         "export PATH=$HOME/bin:$PATH\n</code></pre>\n</li>\n</ul>\n"},
        {"- Path:\n\n  ```sh\n  export PATH=$HOME/bin:$PATH\n  ````\n",
         "<ul data-line=\"1\">\n<li><p data-line=\"1\">Path:</p>\n<pre data-line=\"3\"><code class=\"language-sh\">"
         "export PATH=&lt;code class=&quot;language-math inline&quot;&gt;HOME/bin:&lt;/code&gt;PATH\n</code></pre>\n</li>\n</ul>\n"},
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

TEST(RenderPipeline, HighlightsNeedRunsOfTwoAndNoBlankLine) {
    expectAll({
        {"Title\n=====\n\nSome <b>text</b>.\n\nNext\n====\n",
         "<h1 id=\"heading-1\" data-line=\"1\">Title</h1>\n<p data-line=\"4\">Some <b>text</b>.</p>\n"
         "<h1 id=\"heading-2\" data-line=\"6\">Next</h1>\n"},
        {"prefer === to == here", "<p data-line=\"1\">prefer === to == here</p>\n"},
        {"====a==== ==a===b==c==", "<p data-line=\"1\">====a==== ==a===b<mark>c</mark></p>\n"},
        {"==one\n\ntwo==", "<p data-line=\"1\">==one</p>\n<p data-line=\"3\">two==</p>\n"},
        {"==one\n \t\ntwo==", "<p data-line=\"1\">==one</p>\n<p data-line=\"3\">two==</p>\n"},
        {"==one\r\n\r\ntwo==", "<p data-line=\"1\">==one</p>\n<p data-line=\"3\">two==</p>\n"},
        {"a ==b== c", "<p data-line=\"1\">a <mark>b</mark> c</p>\n"},
        {"==one\ntwo==", "<p data-line=\"1\"><mark>one\ntwo</mark></p>\n"},
        {"==a==\r\n\r\n==b==", "<p data-line=\"1\"><mark>a</mark></p>\n<p data-line=\"3\"><mark>b</mark></p>\n"},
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

TEST(RenderPipeline, ShieldedCodeGoesBackWhereItWasCut) {
    const std::string fffd = "\xEF\xBF\xBD";
    expectAll({
        // A fenced block between two stray backticks: the span that holds it gives it back.
        {"Press ` to open the console.\n\n```sh\nls -l\n```\n\nThen press ` again.",
         "<p data-line=\"1\">Press ` to open the console.</p>\n"
         "<pre data-line=\"3\"><code class=\"language-sh\">ls -l\n</code></pre>\n<p data-line=\"7\">Then press ` again.</p>\n"},
        // Two blocks inside one span.
        {"a `b\n\n```\nx\n```\n\n~~~\ny\n~~~\n\nc` d",
         "<p data-line=\"1\">a `b</p>\n<pre data-line=\"3\"><code>x\n</code></pre>\n<pre data-line=\"7\"><code>y\n</code></pre>\n"
         "<p data-line=\"11\">c` d</p>\n"},
        // A span inside a block stays the block's text.
        {"```\n`x` ==y== $z$\n```\n", "<pre data-line=\"1\"><code>`x` ==y== $z$\n</code></pre>\n"},
        // Text that spells a placeholder is the document's own, in a paragraph, a span or a block.
        {"`a` \0CODEINLINE_0\0"s, "<p data-line=\"1\"><code>a</code> " + fffd + "CODEINLINE_0" + fffd + "</p>\n"},
        {"`x` `\0CODEINLINE_1\0\0CODEINLINE_1\0`"s,
         "<p data-line=\"1\"><code>x</code> <code>" + fffd + "CODEINLINE_1" + fffd + fffd + "CODEINLINE_1" + fffd + "</code></p>\n"},
        {"```\n\0CODEBLOCK_0\0\n```\n"s, "<pre data-line=\"1\"><code>" + fffd + "CODEBLOCK_0" + fffd + "\n</code></pre>\n"},
        {"a\0\0b `c`"s, "<p data-line=\"1\">a" + fffd + fffd + "b <code>c</code></p>\n"},
        // A pass that copies a span's placeholder gets the span at each copy.
        {"{>>see `x`<<}", "<p data-line=\"1\"><span class=\"critic critic-comment\" title=\"see `x`\" data-comment=\"see `x`\">"
                          "\xF0\x9F\x92\xAC</span></p>\n"},
        {"==`<b>`==", "<p data-line=\"1\"><mark><code>&lt;b&gt;</code></mark></p>\n"},
    });

    // Spans that each hold copies of the placeholder before them stay as written: the text does
    // not grow with each span.
    const std::vector<int> copies = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4};
    const std::size_t k = copies.size() + 1;
    std::string chain = "`x` ", expected = "<p data-line=\"1\"><code>x</code> ";
    for (std::size_t i = 1; i < k; ++i) {
        const std::string name = "CODEBLOCK_" + std::to_string(k - i);
        std::string span, code;
        for (int c = 0; c < copies[i - 1]; ++c) span += '\0' + name + '\0', code += fffd + name + fffd;
        chain += (i > 1 ? " `" : "`") + span + "`";
        expected += (i > 1 ? " <code>" : "<code>") + code + "</code>";
    }
    ASSERT_EQ(chain.size(), 587u);
    EXPECT_EQ(html(chain), expected + "</p>\n");
}

// The passes keep what the document says: what one pass writes no later one rewrites, math
// stands where it is written, escapes hold, addresses and tags stay as written.
TEST(RenderPipeline, PassesKeepWhatTheDocumentSays) {
    const std::string note = "<section class=\"footnotes\">\n<ol>\n<li id=\"fn-1\"><p>";
    const std::string noteEnd = "&#160;<a href=\"#fnref-1\" class=\"footnote-backref\">&#8617;</a></p></li>\n</ol>\n</section>\n\n";
    expectAll({
        // Math comes back whole: no later pass and not the parser reads into it.
        {"Pythagoras: $a^2+b^2=c^2$ holds.",
         "<p data-line=\"1\">Pythagoras: <code class=\"language-math inline\">a^2+b^2=c^2</code> holds.</p>\n"},
        {"$x_1^2 + H~2~$ and $a[^1]b$\n\n[^1]: n",
         "<p data-line=\"1\"><code class=\"language-math inline\">x_1^2 + H~2~</code> and "
         "<code class=\"language-math inline\">a[^1]b</code></p>\n" + note + "n" + noteEnd},
        {"$$\nx^2y^2 + a==b==c\n$$", "<pre data-line=\"1\"><code class=\"language-math\">x^2y^2 + a==b==c\n</code></pre>\n"},
        {"$\\{a\\}, a\\,b \\\\ c$ and $a*b*c | d$",
         "<p data-line=\"1\"><code class=\"language-math inline\">\\{a\\}, a\\,b \\\\ c</code> and "
         "<code class=\"language-math inline\">a*b*c | d</code></p>\n"},
        {"| a |\n|---|\n| $|x| + y$ |",
         "<table data-line=\"1\">\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td><code class=\"language-math inline\">|x| + y</code></td>\n</tr>\n</tbody>\n</table>\n"},
        // Display math stands where it is written: in the line, or as a block of its container.
        {"The energy $$E=mc^2$$.\n## Next section\nMore text.",
         "<p data-line=\"1\">The energy <code class=\"language-math\">E=mc^2</code>.</p>\n"
         "<h2 id=\"heading-1\" data-line=\"2\">Next section</h2>\n<p data-line=\"3\">More text.</p>\n"},
        {"> a $$\n> x\n> $$ b\n\nc",
         "<blockquote data-line=\"1\">\n<p data-line=\"1\">a <code class=\"language-math\">\nx\n</code> b</p>\n</blockquote>\n"
         "<p data-line=\"5\">c</p>\n"},
        {"- item\n\n  $$\n  x^2\n  $$\n\nafter",
         "<ul data-line=\"1\">\n<li><p data-line=\"1\">item</p>\n<pre data-line=\"3\"><code class=\"language-math\">x^2\n</code></pre>\n"
         "</li>\n</ul>\n<p data-line=\"7\">after</p>\n"},
        {"> $$\n> x^2\n> $$\n\nafter",
         "<blockquote data-line=\"1\">\n<pre data-line=\"1\"><code class=\"language-math\">x^2\n</code></pre>\n</blockquote>\n"
         "<p data-line=\"5\">after</p>\n"},
        {"- $$\n  y\n  $$\n- z",
         "<ul data-line=\"1\">\n<li><pre data-line=\"1\"><code class=\"language-math\">y\n</code></pre>\n</li>\n"
         "<li><p data-line=\"4\">z</p>\n</li>\n</ul>\n"},
        // Neither kind of math crosses a blank line.
        {"The PID is $$ here.\n\n## Heading\n\nAnd $$ there",
         "<p data-line=\"1\">The PID is $$ here.</p>\n<h2 id=\"heading-1\" data-line=\"3\">Heading</h2>\n<p data-line=\"5\">And $$ there</p>\n"},
        {"it costs $5 each.\n\nTotal 10$ only.", "<p data-line=\"1\">it costs $5 each.</p>\n<p data-line=\"3\">Total 10$ only.</p>\n"},
        // An escaped delimiter opens and closes nothing; an escaped backslash does not escape.
        {"Price: \\$5 to \\$10.", "<p data-line=\"1\">Price: $5 to $10.</p>\n"},
        {"\\==x== \\^y^ H\\~2~ \\{++x++} \\\\$z$",
         "<p data-line=\"1\">==x== ^y^ H~2~ {++x++} \\<code class=\"language-math inline\">z</code></p>\n"},
        {"\\[^1] [^1]\n\n[^1]: n",
         "<p data-line=\"1\">[^1] <sup class=\"footnote-ref\" id=\"fnref-1\"><a href=\"#fn-1\">1</a></sup></p>\n" + note + "n" + noteEnd},
        // Addresses, titles and the document's tags stay as written.
        {"[home](http://a.edu/~alice/~bob/) <http://b.org/~x/~y> ![img](pic==x==.png) [t](http://x.org \"a $y$ b\")",
         "<p data-line=\"1\"><a href=\"http://a.edu/~alice/~bob/\">home</a> <a href=\"http://b.org/~x/~y\">http://b.org/~x/~y</a> "
         "<img src=\"pic==x==.png\" alt=\"img\" /> <a href=\"http://x.org\" title=\"a $y$ b\">t</a></p>\n"},
        {"See <img src=\"a==b==.png\"> and [a].\n\n[a]: http://a.edu/~x/~y \"t $z$\"",
         "<p data-line=\"1\">See <img src=\"a==b==.png\"> and <a href=\"http://a.edu/~x/~y\" title=\"t $z$\">a</a>.</p>\n"},
        // A note's text shows no tag text and no live HTML of its code.
        {"Text[^1].\n\n[^1]: Energy $E=mc^2$, a {++new++} word, code `<b>bold</b>`.",
         "<p data-line=\"1\">Text<sup class=\"footnote-ref\" id=\"fnref-1\"><a href=\"#fn-1\">1</a></sup>.</p>\n" + note +
             "Energy <code class=\"language-math inline\">E=mc^2</code>, a <ins class=\"critic critic-add\">new</ins> word, "
             "code `&lt;b&gt;bold&lt;/b&gt;`." + noteEnd},
        // A comment's attributes hold its code escaped.
        {"Text {>>use `\"x\"` form<<} end",
         "<p data-line=\"1\">Text <span class=\"critic critic-comment\" title=\"use `&quot;x&quot;` form\" "
         "data-comment=\"use `&quot;x&quot;` form\">\xF0\x9F\x92\xAC</span> end</p>\n"},
        // A byte order mark does not stop front matter.
        {"\xEF\xBB\xBF---\ntitle: x\n---\n# T", "<h1 id=\"heading-1\" data-line=\"1\">T</h1>\n"},
        {"\xEF\xBB\xBF# T", "<h1 id=\"heading-1\" data-line=\"1\">T</h1>\n"},
        // Marks that overlap nest or stay text.
        {"a^b~c^d~e ~f^g^h~", "<p data-line=\"1\">a<sup>b~c</sup>d~e <sub>f<sup>g</sup>h</sub></p>\n"},
        {"==x^a<b^== {--a {++b--} c++}",
         "<p data-line=\"1\"><mark>x<sup>a&lt;b</sup></mark> {--a <ins class=\"critic critic-add\">b--} c</ins></p>\n"},
    });
}

TEST(RenderPipeline, AnotherCmarkGfmReleaseStopsTheProcess) {
    // The release this program runs with passes the check at its first parse; 0.29.0.gfm.0,
    // whose node layout differs, stops the process.
    EXPECT_EQ(html("x"), "<p data-line=\"1\">x</p>\n");
    EXPECT_DEATH(QuenfoldKit::Markdown::requireNodeLayout((29 << 16) | 0, "0.29.0.gfm.0"),
                 "Fatal error: QuenfoldKit was built against cmark-gfm [0-9a-z.]+ and reads its node layout in place, "
                 "but the process runs libcmark-gfm 0\\.29\\.0\\.gfm\\.0; link exactly cmark-gfm");
}

} // namespace

#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

namespace MD = QuenfoldKit::MarkdownHTMLService;

namespace {

const auto notes = Platform::URL::fileURL("/Users/me/notes", true);

// Keeps only the HTML; a nullopt base means nothing is joined.
std::string html(std::string_view markdown, const std::optional<Platform::URL>& base = std::nullopt) {
    return MD::render(markdown, base).html;
}

struct Case {
    std::string markdown, html;
};

// Raw HTML blocks, script included, pass through unchanged with an extra blank line and no
// data-line. A bare address is not turned into a link, and a list starting at 5 gets no start
// attribute. A fence's whole info string, quotes included, goes escaped into the class.
TEST(HTMLWriter, Blocks) {
    const std::vector<Case> cases = {
        {"# Title", "<h1 id=\"heading-1\" data-line=\"1\">Title</h1>\n"},
        {"- a", "<ul data-line=\"1\">\n<li><p data-line=\"1\">a</p>\n</li>\n</ul>\n"},
        {"5. a\n6. b", "<ol data-line=\"1\">\n<li><p data-line=\"1\">a</p>\n</li>\n<li><p data-line=\"2\">b</p>\n</li>\n</ol>\n"},
        {"- [x] done", "<ul data-line=\"1\">\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\" checked=\"\" /> "
                       "<p data-line=\"1\">done</p>\n</li>\n</ul>\n"},
        {"- [ ] open", "<ul data-line=\"1\">\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\" /> "
                       "<p data-line=\"1\">open</p>\n</li>\n</ul>\n"},
        {"> q", "<blockquote data-line=\"1\">\n<p data-line=\"1\">q</p>\n</blockquote>\n"},
        {"***", "<hr data-line=\"1\" />\n"},
        {"```\nx\n```", "<pre data-line=\"1\"><code>x\n</code></pre>\n"},
        {"```a \"b\" c\n<x>\n```", "<pre data-line=\"1\"><code class=\"language-a &quot;b&quot; c\">&lt;x&gt;\n</code></pre>\n"},
        {"    indented", "<pre data-line=\"1\"><code>indented\n</code></pre>\n"},
        {"<div>\nhi\n</div>", "<div>\nhi\n</div>\n\n"},
        {"AT&T <3 <b>x</b>", "<p data-line=\"1\">AT&amp;T &lt;3 <b>x</b></p>\n"},
        {"a\nb", "<p data-line=\"1\">a\nb</p>\n"},
        {"a  \nb\\\nc", "<p data-line=\"1\">a<br />\nb<br />\nc</p>\n"},
        {"*e* **s** ~~d~~ `c<`", "<p data-line=\"1\"><em>e</em> <strong>s</strong> <del>d</del> <code>c&lt;</code></p>\n"},
        {"https://example.com", "<p data-line=\"1\">https://example.com</p>\n"},
        {"<script>x</script>", "<script>x</script>\n\n"},
    };
    // The Markdown is streamed into the failure message so a failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
}

// Alignment comes from the delimiter row: ":-" gives left, "-:" gives right, ":-:" gives center
// and "---" gives no attribute. A table with only a header has no tbody. A short row is padded
// with empty cells that keep their column's alignment, and cells past the header's count (the "4")
// are dropped.
TEST(HTMLWriter, Tables) {
    EXPECT_EQ(html("| a | b |\n|:-|-:|\n"), "<table data-line=\"1\">\n<thead>\n<tr>\n<th align=\"left\">a</th>\n"
                                           "<th align=\"right\">b</th>\n</tr>\n</thead>\n</table>\n");
    EXPECT_EQ(html("| a | b | c |\n|---|:-:|---|\n| x |\n| 1 | 2 | 3 | 4 |\n"),
              "<table data-line=\"1\">\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n<th>c</th>\n</tr>\n"
              "</thead>\n<tbody>\n<tr>\n<td>x</td>\n<td align=\"center\"></td>\n<td></td>\n</tr>\n"
              "<tr>\n<td>1</td>\n<td align=\"center\">2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>\n");
}

TEST(HTMLWriter, HeadingsAreNumberedAndRecorded) {
    auto r = MD::render("## Use `x` ~~not~~\n\n> # Quoted\n\n- # In item\n\nSetext\n===\n");
    EXPECT_EQ(r.html, "<h2 id=\"heading-1\" data-line=\"1\">Use <code>x</code> <del>not</del></h2>\n"
                      "<blockquote data-line=\"3\">\n<h1 id=\"heading-2\" data-line=\"3\">Quoted</h1>\n</blockquote>\n"
                      "<ul data-line=\"5\">\n<li><h1 id=\"heading-3\" data-line=\"5\">In item</h1>\n</li>\n</ul>\n"
                      "<h1 id=\"heading-4\" data-line=\"7\">Setext</h1>\n");
    ASSERT_EQ(r.headings.size(), 4u);
    EXPECT_EQ(r.headings[0].title, "Use `x` ~not~");
    EXPECT_EQ(r.headings[0].level, 2);
    EXPECT_EQ(r.headings[2].id, "heading-3");
    EXPECT_EQ(r.headings[3].lineNumber, 7);
    // Plain text keeps raw HTML and turns breaks into a space or a line feed; not escaped.
    auto t = MD::render("# a <i>b</i> [l](u) ![i *j*](p) & c\n");
    EXPECT_EQ(t.headings.at(0).title, "a <i>b</i> l i j & c");
    EXPECT_EQ(t.html, "<h1 id=\"heading-1\" data-line=\"1\">a <i>b</i> <a href=\"u\">l</a> <img src=\"p\" alt=\"i j\" /> "
                      "&amp; c</h1>\n");
    // Every render starts again at heading-1.
    EXPECT_EQ(MD::render("# again").headings.at(0).id, "heading-1");
}

// In these cases "#", a leading "/", "mailto:" and lower-case "https:" are kept. "HTTPS:" and
// "ftp:" are joined like any relative address, and an empty address stays empty. In an
// angle-bracket address the "&" is escaped while a space and "%20" are kept.
TEST(HTMLWriter, LinkAndImageAddresses) {
    const std::vector<std::tuple<std::string, std::optional<Platform::URL>, std::string>> cases = {
        {"[a](other.md)", notes, "<a href=\"qf:////Users/me/notes/other.md\">a</a>"},
        {"[a](other.md \"T\")", notes, "<a href=\"qf:////Users/me/notes/other.md\" title=\"T\">a</a>"},
        {"[a](#heading-2)", notes, "<a href=\"#heading-2\">a</a>"},
        {"[a](/tmp/x.png)", notes, "<a href=\"/tmp/x.png\">a</a>"},
        {"[a](mailto:me)", notes, "<a href=\"mailto:me\">a</a>"},
        {"[a](https://x.org/?a=1&b=2)", notes, "<a href=\"https://x.org/?a=1&amp;b=2\">a</a>"},
        {"[a](HTTPS://x.org)", notes, "<a href=\"qf:////Users/me/notes/HTTPS://x.org\">a</a>"},
        {"[a](ftp://x)", notes, "<a href=\"qf:////Users/me/notes/ftp://x\">a</a>"},
        {"[a](<a&b %20.md>)", notes, "<a href=\"qf:////Users/me/notes/a&amp;b %20.md\">a</a>"},
        {"[a](other.md)", std::nullopt, "<a href=\"other.md\">a</a>"},
        {"[a]()", notes, "<a href=\"\">a</a>"},
        {"![A *b* ~~c~~](pic.png)", notes, "<img src=\"qf:////Users/me/notes/pic.png\" alt=\"A b ~c~\" />"},
        {"![x](<a\"b.png> 'T')", std::nullopt, "<img src=\"a&quot;b.png\" alt=\"x\" title=\"T\" />"},
        {"![]()", notes, "<img src=\"\" alt=\"\" />"},
        // The alternative text is plain text throughout, also that of an image inside it; only the
        // outer image's title counts.
        {"![a ![b *c*](x.png \"inner\") `d` <i>&</i> [l](u)\\\ne](p.png \"T\")", std::nullopt,
         "<img src=\"p.png\" alt=\"a b c `d` &lt;i&gt;&amp;&lt;/i&gt; l\ne\" title=\"T\" />"},
    };
    for (const auto& [markdown, base, inner] : cases)
        EXPECT_EQ(html(markdown, base), "<p data-line=\"1\">" + inner + "</p>\n") << markdown;
}

// Even with a base, an image that cannot be read keeps its source unjoined, with only the quote
// escaped.
TEST(HTMLWriter, InlinedImageAddressIsEscaped) {
    // An image that cannot be read keeps its source, escaped.
    EXPECT_EQ(MD::renderWithInlineImages("![x](<no\"such.png>)", notes).html,
              "<p data-line=\"1\"><img src=\"no&quot;such.png\" alt=\"x\" /></p>\n");
}

TEST(HTMLWriter, FolderNamesCannotEndTheAttribute) {
    // The joined address is escaped as a whole, once: the folder's quote, "<", "&" and
    // apostrophe as much as the link's own "&".
    struct Case {
        std::string folder, escaped;
    };
    // Each folder holds characters that would close the href or open a tag. The expected text
    // differs only by escaping: a quote becomes &quot;, "<" and ">" become &lt; and &gt;, "&"
    // becomes &amp; and an apostrophe becomes &#39;.
    const std::vector<Case> folders = {
        {"/tmp/j\" onfocus=\"alert(1)\" x=\"", "/tmp/j&quot; onfocus=&quot;alert(1)&quot; x=&quot;"},
        {"/tmp/a<img src=x onerror=alert(1)>", "/tmp/a&lt;img src=x onerror=alert(1)&gt;"},
        {"/tmp/AT&T", "/tmp/AT&amp;T"},
        {"/tmp/it's' onmouseover='x", "/tmp/it&#39;s&#39; onmouseover=&#39;x"},
    };
    for (const auto& f : folders) {
        const auto base = Platform::URL::fileURL(f.folder, true);
        // Built from the already escaped folder, so the expected href is escaped exactly once. The
        // "a&b" case would show "&amp;amp;" if the link were escaped before joining and again
        // after.
        const std::string joined = "qf:///" + f.escaped;
        EXPECT_EQ(html("[x](other.md)", base), "<p data-line=\"1\"><a href=\"" + joined + "/other.md\">x</a></p>\n");
        EXPECT_EQ(html("[x](<a&b.md> \"T\")", base),
                  "<p data-line=\"1\"><a href=\"" + joined + "/a&amp;b.md\" title=\"T\">x</a></p>\n");
        EXPECT_EQ(html("![x](pic.png)", base), "<p data-line=\"1\"><img src=\"" + joined + "/pic.png\" alt=\"x\" /></p>\n");
        // Inlining never joins: a source it cannot read stays as written, escaped.
        EXPECT_EQ(MD::renderWithInlineImages("![x](<no\"such.png>)", base).html,
                  "<p data-line=\"1\"><img src=\"no&quot;such.png\" alt=\"x\" /></p>\n");
        // Addresses that are not joined are escaped once, as before.
        EXPECT_EQ(html("[x](#a&b)", base), "<p data-line=\"1\"><a href=\"#a&amp;b\">x</a></p>\n");
    }
}

// What a web view sends to the "qf" handler for an address: spaces and bytes beyond ASCII
// percent-encoded.
std::optional<Platform::URL> asRequested(std::string_view address) {
    // Bytes below 0x80 other than a space are copied; a space and every higher byte become "%"
    // plus two upper-case hex digits, e.g. a space gives "%20".
    std::string text;
    for (unsigned char c : address) {
        if (c < 0x80 && c != ' ') {
            text += static_cast<char>(c);
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        // The high nibble, then the low nibble: 0xE9 gives 'E' and '9'.
        text += {'%', hex[c >> 4], hex[c & 15]};
    }
    return Platform::URL::parse(text);
}

// "/tmp/dir%41B" becomes "dir%2541B" so that decoding gives back "%41" and not "A". A valid
// two-byte UTF-8 sequence, a space and brackets stay, while a lone or cut-short lead byte such as
// the trailing "\xC3" becomes "%C3", which keeps the output valid UTF-8.
TEST(HTMLWriter, FolderJoinEncodesWhatURLSyntaxReadsAndDecodesBackToTheFolder) {
    // Folder bytes that URL syntax reads (escapes, fragment, query, controls) and bytes
    // that are not UTF-8 become "%XX"; every other byte stays, so plain folders are unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Users/me/notes", "qf:////Users/me/notes"},
        {"/tmp/caf\xC3\xA9 [x]", "qf:////tmp/caf\xC3\xA9 [x]"},
        {"/tmp/dir%41B", "qf:////tmp/dir%2541B"},
        {"/tmp/a#b", "qf:////tmp/a%23b"},
        {"/tmp/a?b", "qf:////tmp/a%3Fb"},
        {"/tmp/100%", "qf:////tmp/100%25"},
        {"/tmp/%zz", "qf:////tmp/%25zz"},
        {"/tmp/my notes", "qf:////tmp/my notes"},
        {"/tmp/t\tn\nr\r\x01\x7F", "qf:////tmp/t%09n%0Ar%0D%01%7F"},
        {"/tmp/ff\xFFonly", "qf:////tmp/ff%FFonly"},
        {"/tmp/lat\xE9in1", "qf:////tmp/lat%E9in1"},
        {"/tmp/cut\xC3", "qf:////tmp/cut%C3"},
        {"/tmp/two\xE2\x82", "qf:////tmp/two%E2%82"},
    };
    for (const auto& [folder, joined] : cases) {
        const auto base = Platform::URL::fileURL(folder, true);
        const std::string out = html("[x](other.md) ![y](other.md)", base);
        EXPECT_TRUE(Platform::Text::isValidUTF8(out)) << out;
        EXPECT_EQ(out, "<p data-line=\"1\"><a href=\"" + joined + "/other.md\">x</a> <img src=\"" + joined +
                           "/other.md\" alt=\"y\" /></p>\n");
        // The handler's relative path is the folder's own path, whatever its bytes.
        const std::string link = html("[x](other.md)", base);
        // None of these folders holds a character that HTML escapes, so the attribute text is the
        // address itself, and the first quote after "qf:" ends it.
        const std::size_t from = link.find("qf:"), to = link.find('"', from);
        const std::string href = link.substr(from, to - from);
        // asRequested encodes the spaces and high bytes the join left raw; relativePath must
        // decode all of it back to the folder's exact bytes plus "/other.md".
        const auto requested = asRequested(href);
        ASSERT_TRUE(requested) << href;
        EXPECT_EQ(Platform::ResourceAnswer::relativePath(*requested), folder + "/other.md");
    }
    // The address is the author's URL reference: its escapes, query and fragment stay its own.
    const auto base = Platform::URL::fileURL("/tmp/a#b", true);
    // Only the folder's "#" is encoded; the author's "%20", query and fragment are copied as
    // written.
    EXPECT_EQ(html("[x](my%20file.md?v=1#part)", base),
              "<p data-line=\"1\"><a href=\"qf:////tmp/a%23b/my%20file.md?v=1#part\">x</a></p>\n");
    const auto requested = Platform::URL::parse("qf:////tmp/a%23b/my%20file.md?v=1#part");
    // relativePath decodes the path and drops "?v=1#part", giving "/tmp/a#b/my file.md".
    EXPECT_EQ(Platform::ResourceAnswer::relativePath(*requested), "/tmp/a#b/my file.md");
}

TEST(HTMLWriter, AddressPrefixesAreWholeCharacters) {
    // A prefix counts only when it ends where a character ends: the keycap "#\uFE0F\u20E3" is no
    // "#", a "/" with a combining mark no "/".
    const std::string keycap = "#\xEF\xB8\x8F\xE2\x83\xA3";
    // With a base the keycap address is joined as a relative one; without a base it stays as
    // written.
    EXPECT_EQ(html("[k](" + keycap + "-top)", notes),
              "<p data-line=\"1\"><a href=\"qf:////Users/me/notes/" + keycap + "-top\">k</a></p>\n");
    EXPECT_EQ(html("[k](" + keycap + "-top)"), "<p data-line=\"1\"><a href=\"" + keycap + "-top\">k</a></p>\n");
    EXPECT_EQ(html("[k](#\xC3\xA9)", notes), "<p data-line=\"1\"><a href=\"#\xC3\xA9\">k</a></p>\n");
    EXPECT_EQ(html("![k](http://\xCC\x81x)", notes),
              "<p data-line=\"1\"><img src=\"qf:////Users/me/notes/http://\xCC\x81x\" alt=\"k\" /></p>\n");
    EXPECT_EQ(html("[k](https://x.org/\xC3\xA9)", notes), "<p data-line=\"1\"><a href=\"https://x.org/\xC3\xA9\">k</a></p>\n");
}

} // namespace

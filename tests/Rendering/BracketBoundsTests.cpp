#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Rendering/BracketBounds.hpp"

#include <gtest/gtest.h>

namespace MD = QuenfoldKit::MarkdownHTMLService;
using QuenfoldKit::Markdown::maxOpenImageOpeners;

namespace {

std::string html(std::string_view markdown) { return MD::render(markdown).html; }

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// An image whose opener comes while the bound's number of others are open, and in which a link
// closes, is read as "!" and a link opener: the link closed in it ends that opener, so the rest
// is text. One opener fewer and it is an image. So in a paragraph, a heading and a table cell,
// the last of them without a line break after it.
TEST(ImageRendering, OpenerPastTheBound) {
    for (const std::size_t others : {maxOpenImageOpeners - 1, maxOpenImageOpeners}) {
        const std::string text = repeat("![", others) + "![a [x](y)](b)";
        const std::string inner =
            repeat("![", others) + (others < maxOpenImageOpeners ? "<img src=\"b\" alt=\"a x\" />" : "![a <a href=\"y\">x</a>](b)");
        EXPECT_EQ(html(text + "\n"), "<p data-line=\"1\">" + inner + "</p>\n") << others;
        EXPECT_EQ(html("# " + text + "\n"), "<h1 id=\"heading-1\" data-line=\"1\">" + inner + "</h1>\n") << others;
        EXPECT_EQ(html("| h |\n|---|\n| " + text + " |"),
                  "<table data-line=\"1\">\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>" + inner +
                      "</td>\n</tr>\n</tbody>\n</table>\n")
            << others;
    }
}

// Far more image openers than the bound: those that stay open show as written, and images that
// close, beside code, raw HTML and links whose addresses hold brackets, are images, as are
// images in links and images from references.
TEST(ImageRendering, ManyOpenersAsWritten) {
    const std::size_t n = 3 * maxOpenImageOpeners;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {repeat("![[]()", n), repeat("![<a href=\"\"></a>", n)},
        {repeat("![a `]` b](p.png) <br> [x](y[1].png) ", n),
         repeat("<img src=\"p.png\" alt=\"a `]` b\" /> <br> <a href=\"y[1].png\">x</a> ", n - 1) +
             "<img src=\"p.png\" alt=\"a `]` b\" /> <br> <a href=\"y[1].png\">x</a>"},
        {"Use `![`: " + repeat("`![a](b)` [![c](d)](e) ![unclosed ", n), "Use <code>![</code>: " +
             repeat("<code>![a](b)</code> <a href=\"e\"><img src=\"d\" alt=\"c\" /></a> ![unclosed ", n - 1) +
             "<code>![a](b)</code> <a href=\"e\"><img src=\"d\" alt=\"c\" /></a> ![unclosed"},
        {repeat("![r][ref] ", n) + "\n\n[ref]: /r.png", repeat("<img src=\"/r.png\" alt=\"r\" /> ", n - 1) + "<img src=\"/r.png\" alt=\"r\" />"},
    };
    for (const auto& [markdown, inner] : cases)
        EXPECT_EQ(html(markdown), "<p data-line=\"1\">" + inner + "</p>\n") << markdown.substr(0, 40);
}

} // namespace

/*
 * Checks the HTML page builders against exact expected text. The expected pages are assembled from
 * shared fragments: a fixed head, a layout style block and the body wrapper, so each expectation
 * spells out every line, including its indentation. The content-aware tests run all four
 * combinations of the Mermaid and KaTeX flags, each with isQuickLook on and off. Separate tests
 * pin the escaping of the base-URL attribute and the number-to-text rule used for the padding. Any
 * change to whitespace or line order in the template breaks these comparisons, so these fragments
 * must be edited in step with it.
 */
#include "Rendering/PageTemplate.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace QuenfoldKit::MarkdownHTMLService::PageTemplate;
using Platform::URL;

namespace {

// Theme CSS that contains a newline, so the tests can show it is inserted verbatim and unindented
// into the style element.
const std::string css = ":root { --surface: #fff; }\npre { color: red; }";
// A two-line rendered body ending in a newline. layoutAndBody puts twelve spaces before it, so
// only its first line ends up indented.
const std::string body = "<h1 id=\"heading-1\" data-line=\"1\">T</h1>\n<p data-line=\"3\">x</p>\n";

// Head shared by both page kinds, up to the point where the KaTeX link and the theme style may
// follow. It ends in a newline so the next fragment starts on a fresh line.
const std::string headStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
    <meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1">
    <link rel="stylesheet" href="qf:///css/markdown.css">
    <link rel="stylesheet" href="qf:///css/scroll.css">
)";

// Builds the layout style, closes head, opens body with the given wrapper div and nests the
// content div inside it. The caller chooses both formats: padding comes already as text (for
// example "20.0") and width as a CSS value such as "980px" or "none".
std::string layoutAndBody(const std::string& padding, const std::string& width, const std::string& div) {
    return "    <style>\n    :root { --content-padding: " + padding + "px; --content-max-width: " + width +
           "; }\n    </style>\n</head>\n<body>\n" + div +
           "\n        <div id=\"qf-content\">\n            " + body + "\n        </div>\n    </div>\n";
}

// A Quick Look page without folder, KaTeX or Mermaid.
QuenfoldKit::MarkdownHTMLService::ContentAwarePageOptions quickLookPage(double contentPadding) {
    // Designated initializers must follow member declaration order, so this list also fixes the
    // field order of ContentAwarePageOptions.
    return {.contentPadding = contentPadding,
            .baseURL = std::nullopt,
            .isDark = false,
            .hasMermaid = false,
            .hasKaTeX = false,
            .inlineImages = false,
            .isQuickLook = true};
}

} // namespace

// Compares complete text. With fullPage, the KaTeX stylesheet and both the Mermaid and KaTeX
// scripts appear without any option asking for them, and the ampersand in the base path becomes
// &amp;.
TEST(PageTemplate, FullPageIsExactlyTheTwentyNineLines) {
    const std::string expected =
        headStart +
        "    <link rel=\"stylesheet\" href=\"qf:///css/katex.min.css\">\n"
        "    <style id=\"qf-theme-style\">" + css + "</style>\n" +
        layoutAndBody("20.0", "980px", "    <div class=\"markdown-preview\" data-base-url=\"/tmp/a&amp;b's\">") +
        "    <script src=\"qf:///js/mermaid.min.js\"></script>\n"
        "    <script src=\"qf:///js/katex.min.js\"></script>\n"
        "    <script src=\"qf:///js/prism-core.min.js\"></script>\n"
        "    <script src=\"qf:///js/prism-autoloader.min.js\"></script>\n"
        "    <script>\n"
        "    Prism.plugins.autoloader.languages_path = 'qf:///js/';\n"
        "    </script>\n"
        "    <script src=\"qf:///js/quenfold.js\" data-is-dark=\"true\"></script>\n"
        "</body>\n"
        "</html>";
    // A padding of 20 must render as "20.0", a fixed maximum width as 980px, and isDark true as
    // data-is-dark="true" on the last script.
    EXPECT_EQ(fullPage(body, css,
                       {.contentPadding = 20,
                        .maxContentWidthFollowsWindow = false,
                        .baseURL = URL::fileURL("/tmp/a&b's", true),
                        .isDark = true}), expected);

    // When the width follows the window, the maximum becomes none. With no base URL, the wrapper
    // div carries no data-base-url attribute at all.
    const std::string followsWindow = fullPage(
        body, css,
        {.contentPadding = 12.5, .maxContentWidthFollowsWindow = true, .baseURL = std::nullopt, .isDark = false});
    EXPECT_NE(followsWindow.find(layoutAndBody("12.5", "none", "    <div class=\"markdown-preview\">")),
              std::string::npos);
    EXPECT_TRUE(followsWindow.ends_with("data-is-dark=\"false\"></script>\n</body>\n</html>"));
}

// In contentAwarePage the optional lines are joined so that only the first one present keeps the
// four-space indent. When the KaTeX link is present, the theme style loses its indent, and only
// the first script that is present is indented.
TEST(PageTemplate, ContentAwarePageIndentsOnlyTheFirstPresentLine) {
    const std::string scriptsTail =
        "<script src=\"qf:///js/prism-core.min.js\"></script>\n"
        "<script src=\"qf:///js/prism-autoloader.min.js\"></script>\n"
        "<script>\n"
        "Prism.plugins.autoloader.languages_path = 'qf:///js/';\n"
        "</script>\n";
    // Each case pairs the two flags with their expected head fragment (KaTeX link plus theme
    // style) and script fragment, covering all four flag combinations.
    struct Case { bool mermaid, katex; std::string katexAndTheme, scripts; } cases[] = {
        {false, false, "    <style id=\"qf-theme-style\">" + css + "</style>\n", "    " + scriptsTail},
        {true, true,
         "    <link rel=\"stylesheet\" href=\"qf:///css/katex.min.css\">\n<style id=\"qf-theme-style\">" + css + "</style>\n",
         "    <script src=\"qf:///js/mermaid.min.js\"></script>\n<script src=\"qf:///js/katex.min.js\"></script>\n" +
             scriptsTail},
        {true, false, "    <style id=\"qf-theme-style\">" + css + "</style>\n",
         "    <script src=\"qf:///js/mermaid.min.js\"></script>\n" + scriptsTail},
        {false, true,
         "    <link rel=\"stylesheet\" href=\"qf:///css/katex.min.css\">\n<style id=\"qf-theme-style\">" + css + "</style>\n",
         "    <script src=\"qf:///js/katex.min.js\"></script>\n" + scriptsTail},
    };
    for (const auto& c : cases) {
        // isQuickLook changes only the data-is-quicklook value in these expectations, so both
        // settings share one expected text.
        for (bool quickLook : {true, false}) {
            const std::string expected =
                headStart + c.katexAndTheme +
                layoutAndBody("20.0", "980px", "    <div class=\"markdown-preview\" data-base-url=\"/Users/me/My Notes\">") +
                c.scripts + "<script src=\"qf:///js/quenfold.js\" data-is-dark=\"false\" data-is-quicklook=\"" +
                (quickLook ? "true" : "false") + "\"></script>\n</body>\n</html>";
            // The space in the base path stays unescaped. The streamed flags identify which
            // combination failed.
            EXPECT_EQ(contentAwarePage(body, css,
                                       {.contentPadding = 20,
                                        .baseURL = URL::fileURL("/Users/me/My Notes", true),
                                        .isDark = false,
                                        .hasMermaid = c.mermaid,
                                        .hasKaTeX = c.katex,
                                        .inlineImages = false,
                                        .isQuickLook = quickLook}),
                      expected)
                << c.mermaid << c.katex << quickLook;
        }
    }
}

// An empty body still produces its twelve-space line, and an empty stylesheet still produces an
// empty style element rather than no element.
TEST(PageTemplate, EmptyBodyLeavesTwelveBlanksOnItsLine) {
    const std::string page = contentAwarePage("", "", quickLookPage(20));
    EXPECT_NE(page.find("<div id=\"qf-content\">\n            \n        </div>"), std::string::npos);
    EXPECT_NE(page.find("<style id=\"qf-theme-style\"></style>\n"), std::string::npos);
}

// Only &, ", < and > become entities, while the apostrophe stays. An existing &amp; is escaped
// again, and a trailing slash is dropped except on the root. A literal %20 in a file path is kept,
// whereas percent escapes in a parsed URL are decoded, and an undecodable byte becomes a fixed
// replacement sequence.
TEST(PageTemplate, BaseURLAttributeReplacesFourCharactersAndDecodesThePath) {
    struct Case { std::optional<URL> url; std::string attribute; } cases[] = {
        {std::nullopt, ""},
        {URL::fileURL("/tmp/a&b's", true), " data-base-url=\"/tmp/a&amp;b's\""},
        {URL::fileURL("/tmp/q\"<x>&amp;", true), " data-base-url=\"/tmp/q&quot;&lt;x&gt;&amp;amp;\""},
        {URL::fileURL("/", true), " data-base-url=\"/\""},
        {URL::fileURL("/tmp/dir/"), " data-base-url=\"/tmp/dir\""},
        {URL::fileURL("/tmp/caf\u00e9 %20", true), " data-base-url=\"/tmp/caf\u00e9 %20\""},
        {URL::parse("file:///tmp/a%20b/"), " data-base-url=\"/tmp/a b\""},
        {URL::parse("file:///tmp/%FF/"), " data-base-url=\"/tmp/\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(baseURLAttribute(c.url), c.attribute) << c.attribute;
}

// Expects the shortest text that reads back as the same double. Whole numbers below 1e16 get ".0"
// added. At 1e16 and above, and below 1e-4, the text switches to exponent form with a sign and at
// least two exponent digits. Infinities and NaN print as inf, -inf and nan.
TEST(PageTemplate, PaddingTextIsTheShortestRoundTrip) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char* text; } cases[] = {
        {20, "20.0"}, {12.5, "12.5"}, {0, "0.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {-3, "-3.0"},
        {1.0 / 3, "0.3333333333333333"}, {0.0001, "0.0001"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"}, {1e-5, "1e-05"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {inf, "inf"}, {-inf, "-inf"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(paddingText(c.value), c.text) << c.text;
    // Non-finite padding is passed through unchanged, so infinity reaches the CSS as "infpx".
    EXPECT_NE(contentAwarePage("", "", quickLookPage(inf)).find("--content-padding: infpx;"),
              std::string::npos);
}

/*
 * Builds the HTML page around a rendered body by appending fixed text pieces, in order, to one
 * reserved string. The head, theme style and layout variables come first. Then the preview div
 * with its optional data-base-url attribute and the body, then script tags, and last the page
 * script's data attributes. Both page builders share the head and content helpers but differ in
 * which script lines they write and how those lines are indented.
 */
#include "PageTemplate.hpp"

#include "Platform/Text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace QuenfoldKit::MarkdownHTMLService::PageTemplate {

namespace {

constexpr std::string_view head =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "    <meta charset=\"utf-8\">\n"
    "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "    <link rel=\"stylesheet\" href=\"qf:///css/markdown.css\">\n"
    "    <link rel=\"stylesheet\" href=\"qf:///css/scroll.css\">\n";
constexpr std::string_view katexLink = "<link rel=\"stylesheet\" href=\"qf:///css/katex.min.css\">\n";
constexpr std::string_view themeStyleOpen = "<style id=\"qf-theme-style\">";
constexpr std::string_view themeStyleClose = "</style>\n";
// These pieces hold the two CSS variables. The padding goes between layoutOpen and layoutWidth,
// and the width between layoutWidth and layoutClose. layoutClose leaves the preview div's start
// tag open so the base-URL attribute can follow it.
constexpr std::string_view layoutOpen = "    <style>\n    :root { --content-padding: ";
constexpr std::string_view layoutWidth = "px; --content-max-width: ";
constexpr std::string_view layoutClose = "; }\n    </style>\n</head>\n<body>\n    <div class=\"markdown-preview\"";
// The leading ">" closes the preview div's start tag after the optional data-base-url attribute.
constexpr std::string_view contentOpen = ">\n        <div id=\"qf-content\">\n            ";
constexpr std::string_view contentClose = "\n        </div>\n    </div>\n";
constexpr std::string_view mermaidScript = "<script src=\"qf:///js/mermaid.min.js\"></script>\n";
constexpr std::string_view katexScript = "<script src=\"qf:///js/katex.min.js\"></script>\n";
// Prism's core, its autoloader and the inline script that points the autoloader at the "qf"
// folder of language components; the page script's element follows them.
constexpr std::string_view prismScripts[] = {
    "<script src=\"qf:///js/prism-core.min.js\"></script>\n",
    "<script src=\"qf:///js/prism-autoloader.min.js\"></script>\n",
    "<script>\n",
    "Prism.plugins.autoloader.languages_path = 'qf:///js/';\n",
    "</script>\n",
};
// The value of data-is-dark is written after this piece; tail closes the attribute, the script and
// the document.
constexpr std::string_view pageScript = "<script src=\"qf:///js/quenfold.js\" data-is-dark=\"";
constexpr std::string_view tail = "\"></script>\n</body>\n</html>";
constexpr std::string_view indent = "    ";

std::string_view boolText(bool v) { return v ? "true" : "false"; }

// The head, the body's start and the opening of the markdown-preview div, up to where its
// data-base-url attribute goes.
void appendHeadAndBodyStart(std::string& out, std::string_view themeCSS, double padding, std::string_view width,
                            bool withKaTeXLink, bool katexLinkIndentsThemeStyle) {
    out += head;
    if (withKaTeXLink) out.append(indent).append(katexLink);
    // katexLink ends in a line feed and themeStyleOpen has no indent of its own. So the theme
    // style starts at column 0 only when the KaTeX link is written and the caller asks for that;
    // fullPage always indents it.
    if (!withKaTeXLink || !katexLinkIndentsThemeStyle) out += indent;
    out.append(themeStyleOpen).append(themeCSS).append(themeStyleClose);
    out.append(layoutOpen).append(paddingText(padding)).append(layoutWidth).append(width).append(layoutClose);
}

void appendContent(std::string& out, const std::optional<Platform::URL>& baseURL, std::string_view bodyHTML) {
    out.append(baseURLAttribute(baseURL)).append(contentOpen).append(bodyHTML).append(contentClose);
}

std::size_t estimate(std::string_view bodyHTML, std::string_view themeCSS) {
    // 1600 bytes of headroom for the fixed pieces. This only sizes the reservation, so a longer
    // page just reallocates.
    return bodyHTML.size() + themeCSS.size() + 1600;
}

} // namespace

std::string paddingText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // The shortest round-trip digits decide between the plain and the exponent form.
    auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
    // Takes the exponent from the scientific text: for 20.0 that text is "2e+01", so the exponent
    // is 1.
    const int exponent = std::atoi(std::string(s.substr(s.find('e') + 1)).c_str());
    // Example: 1e16 gives "1e+16" with exponent 16, which is returned as is. 0.0001 has exponent
    // -4 and is written in fixed form as "0.0001". Zero always takes the fixed form.
    if (value != 0 && (exponent < -4 || exponent >= 16)) return std::string(s);
    auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, static_cast<std::size_t>(fixed.ptr - buf));
    // A whole number such as 20 comes out of the fixed form as "20" and becomes "20.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string baseURLAttribute(const std::optional<Platform::URL>& baseURL) {
    if (!baseURL) return std::string();
    std::string path = baseURL->path();
    // A decoded path may hold any byte; the page stays well-formed UTF-8.
    if (!Platform::Text::isValidUTF8(path)) path = Platform::Text::repairUTF8(path);
    std::string out = " data-base-url=\"";
    // The extra 8 bytes are a little room for entities and the closing quote; more entities just
    // grow the string.
    out.reserve(out.size() + path.size() + 8);
    // One pass gives the same text as replacing "&", then the double quote, then "<", then ">".
    for (char c : path) {
        switch (c) {
        // Example: the path /a&b"c gives data-base-url="/a&amp;b&quot;c".
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string fullPage(std::string_view bodyHTML, std::string_view themeCSS, const FullPageOptions& options) {
    std::string out;
    out.reserve(estimate(bodyHTML, themeCSS));
    appendHeadAndBodyStart(out, themeCSS, options.contentPadding,
                           options.maxContentWidthFollowsWindow ? "none" : "980px", true, false);
    appendContent(out, options.baseURL, bodyHTML);
    out.append(indent).append(mermaidScript);
    out.append(indent).append(katexScript);
    for (std::string_view line : prismScripts) out.append(indent).append(line);
    out.append(indent).append(pageScript).append(boolText(options.isDark)).append(tail);
    return out;
}

std::string contentAwarePage(std::string_view bodyHTML, std::string_view themeCSS,
                             const ContentAwarePageOptions& options) {
    std::string out;
    out.reserve(estimate(bodyHTML, themeCSS));
    // KaTeX's style sheet is linked only when the body has KaTeX. With the link present, the theme
    // style follows it unindented.
    appendHeadAndBodyStart(out, themeCSS, options.contentPadding, "980px", options.hasKaTeX, true);
    appendContent(out, options.baseURL, bodyHTML);
    // Of the script lines, only the first one present is indented.
    out += indent;
    if (options.hasMermaid) out += mermaidScript;
    if (options.hasKaTeX) out += katexScript;
    for (std::string_view line : prismScripts) out += line;
    // This closes the data-is-dark value inside the same script tag and opens data-is-quicklook,
    // whose closing quote comes from tail.
    out.append(pageScript).append(boolText(options.isDark)).append("\" data-is-quicklook=\"");
    out.append(boolText(options.isQuickLook));
    out += tail;
    return out;
}

} // namespace QuenfoldKit::MarkdownHTMLService::PageTemplate

#include "RenderCore.hpp"

#include "HTMLFormatter.hpp"
#include "MarkdownTree.hpp"
#include "RenderPasses.hpp"
#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/Text.hpp"

namespace QuenfoldKit::MarkdownHTMLService {

RenderResult renderMarkdown(std::string_view markdown, const std::optional<Platform::URL>& baseURL, bool inlineImages) {
    const Platform::Text::ValidUTF8 text(markdown);
    std::string s = removeFrontMatter(text);
    const bool spelled = spellsPlaceholders(s);
    std::vector<std::string> blocks;
    s = protectCode(s, blocks);
    s = CriticMarkup::renderToHTML(s);
    s = convertDisplayMath(s);
    s = convertInlineMath(s);
    s = processFootnotes(s);
    s = convertHighlights(s);
    s = convertSuperscripts(s);
    s = convertSubscripts(s);
    s = restoreCode(s, blocks, spelled);

    RenderResult out;
    {
        const Markdown::Document document(s);
        CustomHTMLFormatter formatter(baseURL, inlineImages);
        formatter.format(document.root());
        out.html = std::move(formatter.result);
        out.headings = std::move(formatter.headings);
    }
    return out;
}

RenderResult render(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, false);
}

RenderResult renderWithInlineImages(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, true);
}

} // namespace QuenfoldKit::MarkdownHTMLService

#include "RenderCore.hpp"

#include "HTMLFormatter.hpp"
#include "MarkdownTree.hpp"
#include "RenderPasses.hpp"
#include "Annotations/MarkMatching.hpp"
#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/Text.hpp"

#include <memory>

namespace QuenfoldKit::MarkdownHTMLService {

namespace {

// The source after the text passes, parsed. The pass buffers are gone once this returns: the
// parser keeps copies of all it needs, and a large document's peak memory is lower for it.
std::unique_ptr<Markdown::Document> parsePrepared(std::string_view text, std::size_t& preparedSize) {
    PassBuffers s(text);
    s.run(removeFrontMatter);
    const bool spelled = spellsPlaceholders(s.text());
    std::vector<std::string> blocks;
    protectCode(s, blocks);
    CriticMarkup::renderMarks(s);
    s.run(convertDisplayMath);
    s.run(convertInlineMath);
    processFootnotes(s);
    s.run(convertHighlights);
    s.run(convertSuperscripts);
    s.run(convertSubscripts);
    s.run([&](std::string_view t, std::string& out) { return restoreCode(t, blocks, spelled, out); });
    preparedSize = s.text().size();
    return std::make_unique<Markdown::Document>(s.text());
}

} // namespace

RenderResult renderMarkdown(std::string_view markdown, const std::optional<Platform::URL>& baseURL, bool inlineImages) {
    const Platform::Text::ValidUTF8 text(markdown);
    std::size_t preparedSize = 0;
    const auto document = parsePrepared(text, preparedSize);
    CustomHTMLFormatter formatter(baseURL, inlineImages);
    // Body HTML is rarely more than twice its source; pages reserved and never written cost nothing.
    formatter.result.reserve(2 * preparedSize);
    formatter.format(document->root());
    RenderResult out;
    out.html = std::move(formatter.result);
    out.headings = std::move(formatter.headings);
    return out;
}

RenderResult render(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, false);
}

RenderResult renderWithInlineImages(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, true);
}

} // namespace QuenfoldKit::MarkdownHTMLService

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

// Runs every text pass over `s`; afterwards the shielded code is back in the text and the buffer
// that the last pass read is free.
void runPasses(PassBuffers& s) {
    s.run(removeFrontMatter);
    std::vector<std::string> blocks;
    protectCode(s, blocks);
    CriticMarkup::renderMarks(s);
    s.run(convertDisplayMath);
    s.run(convertInlineMath);
    processFootnotes(s);
    s.run(convertHighlights);
    s.run(convertSuperscripts);
    s.run(convertSubscripts);
    s.run([&](std::string_view t, std::string& out) { return restoreCode(t, blocks, out); });
    std::vector<std::string>().swap(blocks);
    s.releaseSpare();
}

// The source after the text passes, parsed. The parser keeps copies of all it needs once it has
// been fed, so the pass buffers go before it parses the inlines, where its tree grows most: a
// large document's peak memory is lower for it.
std::unique_ptr<Markdown::Document> parsePrepared(std::string_view text, std::size_t& preparedSize) {
    PassBuffers s(text);
    runPasses(s);
    preparedSize = s.text().size();
    return std::make_unique<Markdown::Document>(s.text(), [&] { s.release(); });
}

} // namespace

RenderResult renderMarkdown(std::string_view markdown, const std::optional<Platform::URL>& baseURL, bool inlineImages) {
    const Platform::Text::ValidUTF8 text(markdown);
    std::size_t preparedSize = 0;
    const auto document = parsePrepared(text, preparedSize);
    // The body HTML of a realistic document is about 1.3 times the text the parser gets; one with
    // more markup than text grows the buffer once.
    WrittenHTML written = CustomHTMLFormatter::write(
        *document, {.baseURL = baseURL, .inlineImages = inlineImages, .reserve = preparedSize + preparedSize / 2});
    RenderResult out;
    out.html = std::move(written.html);
    out.headings = std::move(written.headings);
    return out;
}

std::string preparedMarkdown(std::string_view markdown) {
    const Platform::Text::ValidUTF8 text(markdown);
    PassBuffers s(text);
    runPasses(s);
    return s.take();
}

RenderResult render(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, false);
}

RenderResult renderWithInlineImages(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, true);
}

} // namespace QuenfoldKit::MarkdownHTMLService

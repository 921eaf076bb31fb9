#include "RenderCore.hpp"

#include "HTMLFormatter.hpp"
#include "MarkdownTree.hpp"
#include "RenderPasses.hpp"
#include "Text/Shield.hpp"
#include "Annotations/MarkMatching.hpp"
#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/Text.hpp"

#include <memory>

namespace QuenfoldKit::MarkdownHTMLService {

namespace {

// The passes before inline math.
void runPassesToDisplayMath(PassBuffers& s, Shield& shield) {
    s.run(removeFrontMatter);
    protectCode(s, shield);
    s.run([&](std::string_view t, std::string& out) { return keepAddressesAndTags(t, shield, out); });
    CriticMarkup::renderMarks(s, shield);
    s.run([&](std::string_view t, std::string& out) { return convertDisplayMath(t, shield, out); });
}

void runInlineMath(PassBuffers& s, Shield& shield) {
    s.run([&](std::string_view t, std::string& out) { return convertInlineMath(t, shield, out); });
}

// Runs every text pass over `s`; afterwards the shielded parts are back in the text and the
// buffer that the last pass read is free.
void runPasses(PassBuffers& s) {
    Shield shield;
    runPassesToDisplayMath(s, shield);
    runInlineMath(s, shield);
    processFootnotes(s, shield);
    s.run([&](std::string_view t, std::string& out) { return convertHighlights(t, shield, out); });
    s.run([&](std::string_view t, std::string& out) { return convertSuperscripts(t, shield, out); });
    s.run([&](std::string_view t, std::string& out) { return convertSubscripts(t, shield, out); });
    s.run([&](std::string_view t, std::string& out) { return restoreCode(t, shield, out); });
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

bool hasInlineMath(std::string_view markdown) {
    const Platform::Text::ValidUTF8 text(markdown);
    if (text.view().find('$') == std::string_view::npos) return false;
    PassBuffers s(text);
    Shield shield;
    runPassesToDisplayMath(s, shield);
    const std::size_t before = shield.size();
    runInlineMath(s, shield); // each formula it converts is an entry more
    return shield.size() > before;
}

RenderResult render(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, false);
}

RenderResult renderWithInlineImages(std::string_view markdown, const std::optional<Platform::URL>& baseURL) {
    return renderMarkdown(markdown, baseURL, true);
}

} // namespace QuenfoldKit::MarkdownHTMLService

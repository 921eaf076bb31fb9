/*
 * Turns Markdown into a whole HTML page in two steps: renderMarkdown renders the body using the
 * options' base URL, then a PageTemplate function wraps that body's html in a page with the theme
 * CSS and options.
 */
#include "QuenfoldKit/PageBuilders.hpp"

#include "PageTemplate.hpp"
#include "RenderCore.hpp"

namespace QuenfoldKit::MarkdownHTMLService {

std::string buildFullHTML(std::string_view content, std::string_view themeCSS, const FullPageOptions& options) {
    // Passes false in the position where the content-aware builder passes options.inlineImages.
    const RenderResult result = renderMarkdown(content, options.baseURL, false);
    return PageTemplate::fullPage(result.html, themeCSS, options);
}

std::string buildContentAwareHTML(std::string_view content, std::string_view themeCSS,
                                  const ContentAwarePageOptions& options) {
    const RenderResult result = renderMarkdown(content, options.baseURL, options.inlineImages);
    return PageTemplate::contentAwarePage(result.html, themeCSS, options);
}

} // namespace QuenfoldKit::MarkdownHTMLService

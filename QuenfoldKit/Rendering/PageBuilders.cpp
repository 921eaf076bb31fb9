#include "QuenfoldKit/PageBuilders.hpp"

#include "PageTemplate.hpp"
#include "RenderCore.hpp"

namespace QuenfoldKit::MarkdownHTMLService {

std::string buildFullHTML(std::string_view content, std::string_view themeCSS, double contentPadding,
                          bool maxContentWidthFollowsWindow, const std::optional<Platform::URL>& baseURL,
                          bool isDark) {
    const RenderResult result = renderMarkdown(content, baseURL, false);
    return PageTemplate::fullPage(result.html, themeCSS, contentPadding, maxContentWidthFollowsWindow, baseURL, isDark);
}

std::string buildContentAwareHTML(std::string_view content, std::string_view themeCSS, double contentPadding,
                                  const std::optional<Platform::URL>& baseURL, bool isDark, bool hasMermaid,
                                  bool hasKaTeX, bool inlineImages, bool isQuickLook) {
    const RenderResult result = renderMarkdown(content, baseURL, inlineImages);
    return PageTemplate::contentAwarePage(result.html, themeCSS, contentPadding, baseURL, isDark, hasMermaid, hasKaTeX,
                                          isQuickLook);
}

} // namespace QuenfoldKit::MarkdownHTMLService

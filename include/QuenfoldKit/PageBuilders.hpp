#pragma once
// Complete HTML pages around a rendered Markdown document.

#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// The host application's page: renders `content` (images never inlined) and loads every style
/// sheet and script of the page; the content width follows the window or stops at 980 pixels.
/// `baseURL` is the document's folder. The headings of the render are not used.
std::string buildFullHTML(std::string_view content, std::string_view themeCSS, double contentPadding,
                          bool maxContentWidthFollowsWindow, const std::optional<Platform::URL>& baseURL,
                          bool isDark);

/// The preview's page: loads KaTeX only when `hasKaTeX`, Mermaid only when `hasMermaid`, inlines
/// local images when `inlineImages`, limits the content to 980 pixels and tells the page script
/// whether it runs in Quick Look.
std::string buildContentAwareHTML(std::string_view content, std::string_view themeCSS, double contentPadding,
                                  const std::optional<Platform::URL>& baseURL, bool isDark, bool hasMermaid,
                                  bool hasKaTeX, bool inlineImages, bool isQuickLook);

} // namespace QuenfoldKit::MarkdownHTMLService

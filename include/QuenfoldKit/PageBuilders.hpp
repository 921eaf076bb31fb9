#pragma once
// Complete HTML pages around a rendered Markdown document.

#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// The choices of `buildFullHTML`, named at the call site:
/// `FullPageOptions{.contentPadding = 20, .maxContentWidthFollowsWindow = false, .baseURL = folder, .isDark = dark}`.
/// No field has a default: the compiler's missing-initialiser warning names one left out.
struct FullPageOptions {
    double contentPadding;
    bool maxContentWidthFollowsWindow;
    /// The document's folder.
    std::optional<Platform::URL> baseURL;
    bool isDark;
};

/// The choices of `buildContentAwareHTML`, in the same manner as `FullPageOptions`.
struct ContentAwarePageOptions {
    double contentPadding;
    /// The document's folder.
    std::optional<Platform::URL> baseURL;
    bool isDark;
    bool hasMermaid;
    bool hasKaTeX;
    bool inlineImages;
    bool isQuickLook;
};

/// The host application's page: renders `content` (images never inlined) and loads every style
/// sheet and script of the page; the content width follows the window or stops at 980 pixels.
/// The headings of the render are not used.
std::string buildFullHTML(std::string_view content, std::string_view themeCSS, const FullPageOptions& options);

/// The preview's page: loads KaTeX only when `hasKaTeX`, Mermaid only when `hasMermaid`, inlines
/// local images when `inlineImages`, limits the content to 980 pixels and tells the page script
/// whether it runs in Quick Look.
std::string buildContentAwareHTML(std::string_view content, std::string_view themeCSS,
                                  const ContentAwarePageOptions& options);

} // namespace QuenfoldKit::MarkdownHTMLService

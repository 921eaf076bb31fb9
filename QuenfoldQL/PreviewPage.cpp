/*
 * Turns document content into a complete preview page styled with the built-in default theme of
 * the light or dark appearance. buildPreviewPage computes that theme's CSS through defaultThemeCSS
 * on every call and passes it, with fixed page options, to the content-aware page builder. Nothing
 * is cached or shared between calls.
 */
#include "PreviewPage.hpp"

#include "QuenfoldKit/PageBuilders.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"

namespace QuenfoldQL {

std::string defaultThemeCSS(bool isDark) {
    // The preview always uses the built-in default of the appearance: no user theme, no override.
    const auto theme = QuenfoldKit::PresetThemes::defaultTheme(isDark ? QuenfoldKit::ThemeType::dark
                                                                      : QuenfoldKit::ThemeType::light);
    const auto colors = QuenfoldKit::ThemeColors::from(theme);
    return colors.cssCustomProperties() + colors.codeHighlightCSS();
}

std::string buildPreviewPage(std::string_view content, const Platform::URL& directoryURL, bool isDark, bool hasMermaid,
                             bool hasKaTeX) {
    // The caller decides whether Mermaid and KaTeX support goes in, while images are always
    // inlined and the padding is always 20.
    return QuenfoldKit::MarkdownHTMLService::buildContentAwareHTML(content, defaultThemeCSS(isDark),
                                                                   {.contentPadding = 20,
                                                                    .baseURL = directoryURL,
                                                                    .isDark = isDark,
                                                                    .hasMermaid = hasMermaid,
                                                                    .hasKaTeX = hasKaTeX,
                                                                    .inlineImages = true,
                                                                    .isQuickLook = true});
}

} // namespace QuenfoldQL

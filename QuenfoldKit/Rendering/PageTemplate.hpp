#pragma once
// The fixed page around a rendered body (library-internal; the page builders fill it).

#include "QuenfoldKit/PageBuilders.hpp"

#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService::PageTemplate {

/// The shortest decimal text that reads back as `value`, with ".0" after a whole number ("20.0",
/// "12.5"); an exponent form beyond 1e16 and below 1e-4 ("1e+16"); "inf", "-inf" and "nan" for
/// values that are not finite.
std::string paddingText(double value);

/// ` data-base-url="…"` with the folder's decoded path, or "" without a folder. Only "&", the
/// double quote, "<" and ">" are replaced (in that order); an apostrophe stays.
std::string baseURLAttribute(const std::optional<Platform::URL>& baseURL);

/// The host application's page: every style sheet and script, the width chosen by the caller.
std::string fullPage(std::string_view bodyHTML, std::string_view themeCSS, const FullPageOptions& options);

/// The preview's page: KaTeX and Mermaid only when asked for, the width limited to 980 pixels.
/// `inlineImages` is the render's choice and not read here: the body comes rendered.
std::string contentAwarePage(std::string_view bodyHTML, std::string_view themeCSS,
                             const ContentAwarePageOptions& options);

} // namespace QuenfoldKit::MarkdownHTMLService::PageTemplate

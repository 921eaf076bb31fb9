#pragma once
// The preview page of a document: the default theme of the appearance and the content-aware page.

#include "Platform/URL.hpp"

#include <string>
#include <string_view>

namespace QuenfoldQL {

/// The theme CSS of the built-in default theme of the appearance: its custom properties directly
/// followed by its code-highlighting rules.
std::string defaultThemeCSS(bool isDark);

/// The complete preview page of `content`: padding 20, `directoryURL` as the base folder, local
/// images inlined, Quick Look mode on.
std::string buildPreviewPage(std::string_view content, const Platform::URL& directoryURL, bool isDark, bool hasMermaid,
                             bool hasKaTeX);

} // namespace QuenfoldQL

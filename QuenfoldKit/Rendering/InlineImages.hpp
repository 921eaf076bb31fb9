#pragma once
// Inline-image lookup used by the HTML writer when a render inlines images (library-internal).

#include "Platform/Log.hpp"
#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// The "data:" address of the image file named by `source` (as the document tree gives it, not
/// escaped), looked up absolutely or in `baseURL`; the source unchanged when it is not a local
/// image or cannot be read.
std::string inlineImageData(std::string_view source, const std::optional<Platform::URL>& baseURL);

/// The HTML service's logger (category "MarkdownHTMLService"), made on first use.
const Platform::Logger& htmlServiceLogger();

} // namespace QuenfoldKit::MarkdownHTMLService

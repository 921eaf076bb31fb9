#pragma once
// The render service's text escaping, private to the library.

#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// "&", "<", ">", double quote and apostrophe become "&amp;", "&lt;", "&gt;", "&quot;" and
/// "&#39;", in that order; nothing else changes.
std::string escapeHTML(std::string_view text);

} // namespace QuenfoldKit::MarkdownHTMLService

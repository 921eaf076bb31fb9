/*
 * Escapes text for HTML after first making it valid UTF-8.
 */
#include "Escape.hpp"

#include "Platform/Text.hpp"

namespace QuenfoldKit::MarkdownHTMLService {

std::string escapeHTML(std::string_view text) { return Platform::Text::escapeHTML(Platform::Text::ValidUTF8(text)); }

} // namespace QuenfoldKit::MarkdownHTMLService

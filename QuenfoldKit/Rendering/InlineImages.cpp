#include "InlineImages.hpp"

namespace QuenfoldKit::MarkdownHTMLService {

// Placeholder until the inline-image lookup lands: every source stays as written.
std::string inlineImageData(std::string_view source, const std::optional<Platform::URL>&) { return std::string(source); }

} // namespace QuenfoldKit::MarkdownHTMLService

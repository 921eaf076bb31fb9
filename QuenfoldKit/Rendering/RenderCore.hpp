#pragma once
// The render core shared by the render operations and the page builders (library-internal).

#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Platform/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

struct RenderResult;

/// Every render of the system goes through here: text passes, one cmark-gfm parse, the writer.
RenderResult renderMarkdown(std::string_view markdown, const std::optional<Platform::URL>& baseURL, bool inlineImages);

/// The text that the parser of renderMarkdown receives: `markdown` after every text pass.
std::string preparedMarkdown(std::string_view markdown);

} // namespace QuenfoldKit::MarkdownHTMLService

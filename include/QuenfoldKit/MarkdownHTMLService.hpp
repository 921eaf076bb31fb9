#pragma once
// Markdown to HTML: the render operations and their results.

#include "Platform/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService {

/// One rendered heading.
struct HeadingInfo {
    HeadingInfo(std::string id, std::int64_t level, std::string title, std::int64_t lineNumber)
        : id(std::move(id)), level(level), title(std::move(title)), lineNumber(lineNumber) {}

    /// "heading-" and the heading's running number in its render, from 1.
    std::string id;
    /// 1 to 6.
    std::int64_t level;
    /// The plain text of the heading's inline content, not escaped.
    std::string title;
    /// The 1-based line of the pre-processed text on which the heading begins; 0 when unknown.
    std::int64_t lineNumber;
};

/// The result of one render: body HTML (no page around it) and its headings in document order.
struct RenderResult {
    std::string html;
    std::vector<HeadingInfo> headings;

private:
    // Only the library's render core makes one.
    RenderResult() = default;
    friend RenderResult renderMarkdown(std::string_view, const std::optional<Platform::URL>&, bool);
};

/// Renders Markdown text to body HTML. `baseURL` is the document's folder, against which
/// relative link and image addresses become "qf:///" addresses.
RenderResult render(std::string_view markdown, const std::optional<Platform::URL>& baseURL = std::nullopt);

/// As render, with local images inlined as "data:" addresses.
RenderResult renderWithInlineImages(std::string_view markdown,
                                    const std::optional<Platform::URL>& baseURL = std::nullopt);

/// True when a render of `markdown` writes inline math (a formula between single dollar signs),
/// which a page needs KaTeX for.
bool hasInlineMath(std::string_view markdown);

} // namespace QuenfoldKit::MarkdownHTMLService

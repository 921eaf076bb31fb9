#pragma once
// The text passes that rewrite the Markdown source before it is parsed (library-internal).
// Each takes well-formed UTF-8.

#include "Text/PassBuffers.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService {

// A pass of the form `bool pass(text, out)` appends its result to `out` and returns true, or
// returns false when the text stays as it is. The others run on the buffers themselves.

/// Removes a leading front-matter block.
bool removeFrontMatter(std::string_view text, std::string& out);
/// Cuts fenced code blocks, then inline code spans, out of the text into `blocks`, leaving
/// U+0000-delimited placeholders; the document's own U+0000 are written twice until restoreCode.
void protectCode(PassBuffers& text, std::vector<std::string>& blocks);
bool convertDisplayMath(std::string_view text, std::string& out);
bool convertInlineMath(std::string_view text, std::string& out);
/// Cuts the definitions out, links the references and appends the list of notes.
void processFootnotes(PassBuffers& text);
bool convertHighlights(std::string_view text, std::string& out);
bool convertSuperscripts(std::string_view text, std::string& out);
bool convertSubscripts(std::string_view text, std::string& out);
/// Puts the shielded code back in one forward sweep: every placeholder, wherever the passes
/// carried it, becomes its entry, and the document's own U+0000 are single again.
bool restoreCode(std::string_view text, const std::vector<std::string>& blocks, std::string& out);

} // namespace QuenfoldKit::MarkdownHTMLService

#pragma once
// The text passes that rewrite the Markdown source before it is parsed (library-internal).
// Each takes well-formed UTF-8.

#include "Text/PassBuffers.hpp"
#include "Text/Shield.hpp"

#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

// A pass of the form `bool pass(text, ..., out)` appends its result to `out` and returns true, or
// returns false when the text stays as it is. The others run on the buffers themselves. From
// code shielding to restoring, what a pass writes and what no pass may rewrite stands in the
// text as placeholders of one shield.

/// Removes a leading front-matter block, with a byte order mark before it.
bool removeFrontMatter(std::string_view text, std::string& out);
/// Cuts fenced code blocks, then inline code spans, out of the text into the shield; the
/// document's own U+0000 are written twice until restoreCode.
void protectCode(PassBuffers& text, Shield& shield);
/// Keeps link and image addresses and titles, autolinks and the document's HTML tags.
bool keepAddressesAndTags(std::string_view text, Shield& shield, std::string& out);
/// A formula whose "$$" open and close whole lines (after a block quote's ">" or a list item's
/// indentation) becomes a fenced "math" block in its container; any other a display-math element
/// in its line.
bool convertDisplayMath(std::string_view text, Shield& shield, std::string& out);
bool convertInlineMath(std::string_view text, Shield& shield, std::string& out);
/// Cuts the definitions out, links the references and appends the list of notes.
void processFootnotes(PassBuffers& text, Shield& shield);
bool convertHighlights(std::string_view text, Shield& shield, std::string& out);
bool convertSuperscripts(std::string_view text, Shield& shield, std::string& out);
bool convertSubscripts(std::string_view text, Shield& shield, std::string& out);
/// Puts everything shielded back in one forward sweep, wherever the passes carried it; the
/// document's own U+0000 are single again.
bool restoreCode(std::string_view text, const Shield& shield, std::string& out);

} // namespace QuenfoldKit::MarkdownHTMLService

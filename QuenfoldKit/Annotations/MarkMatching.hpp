#pragma once
// Fast matching of the review-mark patterns (library-internal).
//
// Each function finds exactly the matches that the corresponding ICU pattern of
// capturePatterns() / plainPatterns() finds over the whole text, with the same group ranges, in
// linear time. The lazy "[\s\S]*?" patterns make the regex engine rescan to the end of the text
// from every opener that has no closer, which is quadratic on texts with many unclosed openers.
// Marks have no escaping and fixed ASCII delimiters, so a plain forward search is equivalent.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/TextMatch.hpp"

#include <string_view>
#include <vector>

namespace QuenfoldKit {
class PassBuffers;
class Shield;
}

namespace QuenfoldKit::CriticMarkup {

/// All matches of the capturing pattern of `kind`, left to right, non-overlapping. Element 0 is
/// the whole mark, element 1 its text (the old text for a substitution), element 2 the new text
/// of a substitution.
std::vector<Platform::RegexMatch> captureMatches(std::string_view text, Annotation::Kind kind);

/// As captureMatches, where a delimiter behind an odd run of backslashes is none: what a render
/// takes for marks.
std::vector<Platform::RegexMatch> escapingCaptureMatches(std::string_view text, Annotation::Kind kind);

/// All matches of the plain pattern of `kind` (the substitution one does not need "~>"); only
/// the whole range is present.
std::vector<Platform::RegexMatch> plainMatches(std::string_view text, Annotation::Kind kind);

/// True when the plain pattern of `kind` matches somewhere in the text.
bool hasPlainMatch(std::string_view text, Annotation::Kind kind);

/// The passes of renderToHTML on a render's own buffers; the text must be well-formed UTF-8.
void renderMarks(PassBuffers& text);
/// The same passes inside a render, whose text holds shielded parts: a delimiter behind an odd run
/// of backslashes is none, the tags and comments go into the shield, and a mark whose text would
/// cut a pair of tags in two stays as it is written.
void renderMarks(PassBuffers& text, Shield& shield);

} // namespace QuenfoldKit::CriticMarkup

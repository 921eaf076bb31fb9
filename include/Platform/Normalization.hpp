#pragma once
// Canonical decomposition (NFD) of UTF-8 texts, with the way back to the original's offsets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Text {

/// One changed piece of a decomposition: `sourceLength` bytes at `source` of the original became
/// `destLength` bytes at `dest` of the decomposed text. Bytes between changes are the same in both.
struct DecompositionChange {
    std::size_t source, sourceLength, dest, destLength;
};

/// `text` in canonical decomposition (NFD). The text itself when it is decomposed already, cannot
/// be normalised, or is longer than the normaliser's 32-bit lengths.
std::string decomposed(std::string_view text);

/// Writes the canonical decomposition of `text` into `out` and its changed pieces, in text order,
/// into `changes`, and returns true. Returns false, leaving both empty, when decomposed(text)
/// would give the text itself.
bool decompose(std::string_view text, std::string& out, std::vector<DecompositionChange>& changes);

} // namespace Platform::Text

#pragma once
// Library-internal helpers of the annotation operations: character positions of byte offsets,
// line numbers and the canonical-equivalence string search. All of them
// work in one forward sweep (or a short walk from a checkpoint), never from the start of the text
// for every query.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/Characters.hpp"
#include "Platform/Normalization.hpp"
#include "Platform/TextMatch.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::CriticMarkup::detail {

/// Byte offsets <-> user-perceived character positions of one text, which the caller keeps
/// alive. Checkpoints every few characters are recorded as far as queries have reached, so any
/// query, in any order, costs a binary search and a walk of at most one stride.
class CharacterIndex {
public:
    explicit CharacterIndex(std::string_view text);

    /// Number of characters that start before `byteOffset`: the position of the character at a
    /// boundary. Offsets past the end give the character count.
    std::int64_t position(std::size_t byteOffset);
    /// Byte offset of the character at `position`, clamped to [0, count].
    std::size_t offset(std::int64_t position);
    /// Number of characters in the whole text.
    std::int64_t count();

    bool isBoundary(std::size_t byteOffset) const { return chars_.isBoundary(byteOffset); }
    const Platform::Characters& characters() const { return chars_; }
    std::string_view text() const { return text_; }

private:
    static constexpr std::int64_t stride = 64;
    void advance();

    std::string_view text_;
    Platform::Characters chars_;
    bool identity_; // ASCII without "\r\n": positions are byte offsets
    std::vector<std::size_t> checkpoints_; // byte offset of character k * stride
    std::size_t frontierByte_ = 0;
    std::int64_t frontierChar_ = 0;
};

/// 1 plus the number of line ends before a byte offset. "\n", "\r\n" and a lone "\r" are one line
/// end each, as the Markdown parser counts them, so a mark's line is the line of its block in the
/// rendered page. Moves a cursor, so queries in text order cost one sweep in all.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    std::int64_t lineAt(std::size_t byteOffset);

private:
    // The line ends that the bytes in [begin, end) close.
    std::int64_t lineEndsIn(std::size_t begin, std::size_t end) const;
    std::string_view text_;
    std::size_t cursor_ = 0;
    std::int64_t lineEnds_ = 0;
};

/// True when a line end ("\n", "\r\n" or a lone "\r") ends at `i` (exclusive), i.e. the byte
/// before `i` closes one. The "\r" of "\r\n" closes none.
inline bool lineEndsBefore(std::string_view text, std::size_t i) {
    if (i == 0) return false;
    const char c = text[i - 1];
    return c == '\n' || (c == '\r' && (i == text.size() || text[i] != '\n'));
}

/// The length of the line end starting at `i` (2 for "\r\n", 1 for "\n" or a lone "\r"), or 0.
inline std::size_t lineEndAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\n') return 1;
    if (text[i] != '\r') return 0;
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

/// The text in canonical decomposition (NFD) with the way back to the original's byte offsets.
class CanonicalText {
public:
    explicit CanonicalText(std::string_view text);
    /// Every occurrence of `needle` in text order, without overlap, under canonical equivalence,
    /// as byte ranges of the original text that begin and end on its character boundaries. An
    /// empty needle has none.
    std::vector<Platform::ByteRange> occurrences(std::string_view needle, const Platform::Characters& chars) const;

private:
    using Change = Platform::Text::DecompositionChange;
    /// The original offset of a decomposed offset, or npos inside a changed piece.
    std::size_t sourceOffset(std::size_t dest) const;

    std::string_view original_;
    std::string decomposed_; // empty when the text is already decomposed
    bool identity_ = true;
    std::vector<Change> changes_;
};

} // namespace QuenfoldKit::CriticMarkup::detail

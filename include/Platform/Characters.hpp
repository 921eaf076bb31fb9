#pragma once
// User-perceived characters (extended grapheme clusters) of a UTF-8 text.

#include "Platform/TextMatch.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Platform {

/// Grapheme-cluster boundaries of one UTF-8 text, which the caller keeps alive and unchanged for
/// the object's lifetime. Byte offsets in, byte offsets out. "\r\n" is one character.
/// Not thread-safe: one object per thread.
class Characters {
public:
    explicit Characters(std::string_view text);
    ~Characters();
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    /// True when `byteOffset` starts a character (0 and the text's size are boundaries; offsets
    /// inside a code point or past the end are not).
    bool isBoundary(std::size_t byteOffset) const;
    /// True when the range starts and ends on boundaries, so it holds whole characters; a range
    /// that is not found has none.
    bool onBoundaries(const ByteRange& range) const { return isBoundary(range.begin) && isBoundary(range.end); }
    /// The first boundary after `byteOffset` (the text's size at or past the end).
    std::size_t next(std::size_t byteOffset) const;
    /// The last boundary before `byteOffset` (0 at or before the start).
    std::size_t previous(std::size_t byteOffset) const;
    /// Number of characters in the whole text.
    std::int64_t count() const;
    /// Number of characters in [begin, end); both must be boundaries.
    std::int64_t count(std::size_t begin, std::size_t end) const;
    /// Byte offsets of every boundary, 0 and the text's size included, in one forward sweep.
    std::vector<std::size_t> boundaries() const;

    std::string_view text() const noexcept { return text_; }

private:
    struct Impl;
    std::string_view text_;
    bool ascii_;
    std::unique_ptr<Impl> impl_; // ICU break iterator, made only for non-ASCII text
};

/// Number of user-perceived characters of `text`.
std::int64_t characterCount(std::string_view text);

} // namespace Platform

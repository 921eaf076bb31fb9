/*
 * Converts between byte offsets and character positions, counts lines, and finds a needle under
 * canonical equivalence, answering repeated queries without rescanning from the start.
 * CharacterIndex pushes a frontier forward on demand and records the byte offset of every 64th
 * character, so a query binary-searches those checkpoints and walks at most one stride. Text that
 * is ASCII without "\r\n" skips this and uses byte offsets directly. LineCounter keeps a cursor
 * and a running count, and CanonicalText maps hits in its decomposed form back through the
 * recorded changes.
 */
#include "TextPositions.hpp"

#include "Platform/Normalization.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace QuenfoldKit::CriticMarkup::detail {

// ---- CharacterIndex ------------------------------------------------------------------------

CharacterIndex::CharacterIndex(std::string_view text) : text_(text), chars_(text), identity_(true) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A byte of 0x80 or more, or a "\r\n" pair, can make one character span several bytes, so
        // finding either one is enough to drop the identity mapping.
        if (c >= 0x80 || (c == '\n' && i > 0 && text[i - 1] == '\r')) {
            identity_ = false;
            break;
        }
    }
    // Checkpoint 0 is character 0 at byte 0, and every lookup below relies on checkpoints_[0]
    // existing.
    if (!identity_) checkpoints_.push_back(0);
}

void CharacterIndex::advance() {
    frontierByte_ = chars_.next(frontierByte_);
    ++frontierChar_;
    // Checkpoint k is pushed when the frontier reaches character k * stride, so checkpoints_ stays
    // sorted and is indexed by k.
    if (frontierChar_ % stride == 0) checkpoints_.push_back(frontierByte_);
}

std::int64_t CharacterIndex::position(std::size_t byteOffset) {
    if (byteOffset > text_.size()) byteOffset = text_.size();
    if (identity_) return static_cast<std::int64_t>(byteOffset);
    while (frontierByte_ < byteOffset) advance();
    // This finds the last checkpoint at or before the offset. Because checkpoints_[0] is 0,
    // upper_bound never returns begin and k is at least 0. An offset inside a character is walked
    // past, so that character is counted too.
    auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), byteOffset);
    const auto k = static_cast<std::int64_t>(it - checkpoints_.begin()) - 1;
    std::size_t p = checkpoints_[static_cast<std::size_t>(k)];
    std::int64_t c = k * stride;
    while (p < byteOffset) {
        p = chars_.next(p);
        ++c;
    }
    return c;
}

std::size_t CharacterIndex::offset(std::int64_t position) {
    if (position <= 0) return 0;
    if (identity_) return static_cast<std::size_t>(std::min<std::int64_t>(position, static_cast<std::int64_t>(text_.size())));
    while (frontierChar_ < position && frontierByte_ < text_.size()) advance();
    // The loop stops at the end of the text, so a position past the count leaves frontierChar_
    // below it and yields the text size.
    if (position >= frontierChar_) return frontierChar_ == position ? frontierByte_ : text_.size();
    // For example, with a stride of 64, position 130 starts at checkpoint 2 (character 128) and
    // takes two steps.
    const auto k = position / stride;
    std::size_t p = checkpoints_[static_cast<std::size_t>(k)];
    for (std::int64_t c = k * stride; c < position; ++c) p = chars_.next(p);
    return p;
}

std::int64_t CharacterIndex::count() { return position(text_.size()); }

// ---- LineCounter ---------------------------------------------------------------------------

std::int64_t LineCounter::lineAt(std::size_t byteOffset) {
    if (byteOffset > text_.size()) byteOffset = text_.size();
    if (byteOffset >= cursor_)
        lineEnds_ += lineEndsIn(cursor_, byteOffset);
    else
        lineEnds_ -= lineEndsIn(byteOffset, cursor_);
    cursor_ = byteOffset;
    return lineEnds_ + 1;
}

std::int64_t LineCounter::lineEndsIn(std::size_t begin, std::size_t end) const {
    // Every "\n" closes a line end; a "\r" closes one unless a "\n" follows. Counted with
    // library searches, which are much faster than a byte loop, and "\r" is rare.
    const char* p = text_.data();
    auto n = static_cast<std::int64_t>(std::count(p + begin, p + end, '\n'));
    for (std::size_t i = begin; i < end; ++i) {
        const void* hit = std::memchr(p + i, '\r', end - i);
        if (!hit) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        // lineEndsBefore looks at the whole text, not just the range. A "\r" at the end of one
        // range whose "\n" lies in the next range counts none here, so the pair is counted exactly
        // once.
        if (lineEndsBefore(text_, i + 1)) ++n;
    }
    return n;
}

// ---- Canonical search ----------------------------------------------------------------------

namespace {

// Finds a needle again and again in one text. Long needles use a searcher, built once, whose
// time does not grow with needle x text on repetitive input.
class Finder {
public:
    Finder(std::string_view hay, std::string_view needle) : hay_(hay), needle_(needle) {
        if (needle.size() >= 32) searcher_.emplace(needle.begin(), needle.end());
    }
    std::size_t from(std::size_t start) const {
        if (start > hay_.size() || needle_.size() > hay_.size() - start) return std::string_view::npos;
        if (!searcher_) return hay_.find(needle_, start);
        const auto hit = (*searcher_)(hay_.begin() + static_cast<std::ptrdiff_t>(start), hay_.end());
        return hit.first == hay_.end() ? std::string_view::npos : static_cast<std::size_t>(hit.first - hay_.begin());
    }

private:
    std::string_view hay_, needle_;
    std::optional<std::boyer_moore_searcher<std::string_view::const_iterator>> searcher_;
};

} // namespace

CanonicalText::CanonicalText(std::string_view text) : original_(text) {
    // decompose reports whether the text changed. When it did not, searches run on the original
    // text and no offsets are mapped.
    identity_ = !Platform::Text::decompose(text, decomposed_, changes_);
}

std::size_t CanonicalText::sourceOffset(std::size_t dest) const {
    // Requires changes_ sorted by dest. For example, a change at dest 5 that replaces 2 source
    // bytes at 5 with 3 bytes maps dest 10 to 5 + 2 + (10 - 5 - 3) = 9.
    auto it = std::upper_bound(changes_.begin(), changes_.end(), dest,
                               [](std::size_t d, const Change& c) { return d < c.dest; });
    if (it == changes_.begin()) return dest;
    const Change& c = *(it - 1);
    if (dest == c.dest) return c.source;
    if (dest < c.dest + c.destLength) return std::string_view::npos;
    return c.source + c.sourceLength + (dest - c.dest - c.destLength);
}

std::vector<Platform::ByteRange> CanonicalText::occurrences(std::string_view needle,
                                                            const Platform::Characters& chars) const {
    std::vector<Platform::ByteRange> out;
    if (needle.empty()) return out;
    // Decomposing the needle as well puts it in the same form as the hay.
    const std::string key = Platform::Text::decomposed(needle);
    const std::string_view hay = identity_ ? original_ : std::string_view(decomposed_);
    const Finder finder(hay, key);
    std::size_t from = 0;
    while (from < hay.size()) {
        const std::size_t hit = finder.from(from);
        if (hit == std::string_view::npos) break;
        std::size_t b = hit, e = hit + key.size();
        if (!identity_) {
            b = sourceOffset(b);
            e = sourceOffset(e);
        }
        // A hit is dropped if either end falls inside a changed piece or off a character boundary,
        // such as a needle "e" whose match ends inside a decomposed accented letter.
        if (b != std::string_view::npos && e != std::string_view::npos && chars.onBoundaries({b, e})) {
            out.push_back({b, e});
            from = hit + key.size();
        } else {
            from = hit + 1; // not a whole-character occurrence: look again one step further
        }
    }
    return out;
}

} // namespace QuenfoldKit::CriticMarkup::detail

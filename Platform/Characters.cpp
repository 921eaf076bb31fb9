#include "Platform/Characters.hpp"

#include "Platform/Text.hpp"

#include <climits>
#include <cstring>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace Platform {

namespace {
// The first byte at or after `from` and before `to` that is not ASCII (`to` when there is none).
std::size_t asciiRunEnd(std::string_view t, std::size_t from, std::size_t to) noexcept {
    const char* p = t.data();
    while (from + 8 <= to) {
        std::uint64_t word;
        std::memcpy(&word, p + from, 8);
        if (word & 0x8080808080808080ULL) break;
        from += 8;
    }
    while (from < to && static_cast<unsigned char>(p[from]) < 0x80) ++from;
    return from;
}
// Characters of the ASCII bytes [begin, end): one per byte, "\r\n" inside the range one for both.
std::int64_t asciiCount(std::string_view t, std::size_t begin, std::size_t end) noexcept {
    auto n = static_cast<std::int64_t>(end - begin);
    const char* p = t.data();
    for (std::size_t i = begin; i + 1 < end;) {
        const void* cr = std::memchr(p + i, '\r', end - 1 - i);
        if (!cr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
        if (p[i] == '\n') --n;
    }
    return n;
}
bool isCRLF(std::string_view t, std::size_t off) noexcept {
    return off > 0 && off < t.size() && t[off - 1] == '\r' && t[off] == '\n';
}

// The end of the one-code-point character at `off` when the grapheme rules surely break right
// after it, else 0: the code point has no part in any sequence rule (break class Other, Control
// or LF) and the next one cannot join it (Other, Control, CR or LF; every ASCII character is one
// of those). This covers most of mixed ASCII and CJK text without asking the break iterator.
std::size_t plainCharacterEnd(std::string_view t, std::size_t off) noexcept {
    auto plain = [](UChar32 c, bool after) {
        if (c < 0x80) return after || c != '\r';
        const auto gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        return gcb == U_GCB_OTHER || gcb == U_GCB_CONTROL || gcb == U_GCB_LF || (after && gcb == U_GCB_CR);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    const auto n = static_cast<int64_t>(t.size());
    int64_t i = static_cast<int64_t>(off);
    UChar32 x;
    U8_NEXT(p, i, n, x);
    if (x < 0 || x == '\r' || !plain(x, false)) return 0;
    if (i >= n) return static_cast<std::size_t>(i);
    int64_t j = i;
    UChar32 y;
    U8_NEXT(p, j, n, y);
    if (y < 0 || !plain(y, true)) return 0;
    return static_cast<std::size_t>(i);
}
} // namespace

struct Characters::Impl {
    UText* text = nullptr;
    std::unique_ptr<icu::BreakIterator> breaker;
    ~Impl() { utext_close(text); }
};

Characters::Characters(std::string_view text) : text_(text), ascii_(Text::isAllASCII(text)) {
    if (ascii_) return;
    auto impl = std::make_unique<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    impl->text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    impl->breaker.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) impl->breaker->setText(impl->text, status);
    if (U_FAILURE(status)) impl->breaker.reset();
    impl_ = std::move(impl);
}

Characters::~Characters() = default;

bool Characters::isBoundary(std::size_t off) const {
    if (off == 0 || off == text_.size()) return true;
    if (off > text_.size()) return false;
    const auto before = static_cast<unsigned char>(text_[off - 1]);
    const auto after = static_cast<unsigned char>(text_[off]);
    if ((after & 0xC0) == 0x80) return false; // inside a code point
    // Between two ASCII code points there is always a break, except inside "\r\n".
    if (before < 0x80 && after < 0x80) return !(before == '\r' && after == '\n');
    if (!impl_ || !impl_->breaker || off > INT32_MAX) return true;
    return impl_->breaker->isBoundary(static_cast<int32_t>(off));
}

std::size_t Characters::next(std::size_t off) const {
    if (off >= text_.size()) return text_.size();
    if (ascii_ || !impl_ || !impl_->breaker || off > INT32_MAX) {
        std::size_t n = off + 1;
        if (isCRLF(text_, n)) ++n;
        return n;
    }
    if (std::size_t end = plainCharacterEnd(text_, off)) return end;
    int32_t n = impl_->breaker->following(static_cast<int32_t>(off));
    return n == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(n);
}

std::size_t Characters::previous(std::size_t off) const {
    if (off == 0) return 0;
    if (off > text_.size()) off = text_.size();
    if (ascii_ || !impl_ || !impl_->breaker || off > INT32_MAX) {
        std::size_t p = off - 1;
        if (isCRLF(text_, p)) --p;
        return p;
    }
    int32_t p = impl_->breaker->preceding(static_cast<int32_t>(off));
    return p == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(p);
}

std::int64_t Characters::count(std::size_t begin, std::size_t end) const {
    if (end <= begin) return 0;
    if (ascii_) return asciiCount(text_, begin, end);
    // ASCII runs are counted by bytes; only the last ASCII byte before a non-ASCII one (a
    // combining mark may follow it) and the non-ASCII characters take the grapheme rules.
    std::int64_t n = 0;
    std::size_t p = begin;
    while (p < end) {
        const std::size_t q = asciiRunEnd(text_, p, end);
        std::size_t stop = q;
        if (q < end && q > p) {
            stop = q - 1;
            if (stop > p && text_[stop - 1] == '\r' && text_[stop] == '\n') --stop; // keep "\r\n" whole
        }
        if (stop > p) {
            n += asciiCount(text_, p, stop);
            p = stop;
        }
        if (p < end) {
            p = next(p);
            ++n;
        }
    }
    return n;
}

std::int64_t Characters::count() const { return count(0, text_.size()); }

std::vector<std::size_t> Characters::boundaries() const {
    std::vector<std::size_t> out;
    out.reserve(text_.size() + 1);
    std::size_t p = 0;
    out.push_back(0);
    while (p < text_.size()) {
        p = next(p);
        out.push_back(p);
    }
    return out;
}

std::int64_t characterCount(std::string_view text) { return Characters(text).count(); }

} // namespace Platform

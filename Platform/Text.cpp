/*
 * Provides UTF-8 utilities built around one validator, sequenceLength. isValidUTF8, repairUTF8,
 * decodeUTF8, wellFormedLength and escapedForTerminal all call it, so they agree on what is
 * ill-formed and on how many bytes one bad sequence covers. ValidUTF8 holds a view of its input
 * when the input is valid, and otherwise a repaired copy of its own. The rest classifies
 * whitespace through ICU character types, escapes text for terminals and HTML, trims, lower-cases
 * ASCII and replaces substrings.
 */
#include "Platform/Text.hpp"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Platform::Text {

namespace {

// Length of the well-formed sequence starting at `p`, or 0 when it is ill-formed. On failure,
// `bad` is the length of the maximal subpart to replace by one U+FFFD (at least 1).
std::size_t sequenceLength(const unsigned char* p, std::size_t avail, std::size_t& bad) noexcept {
    const unsigned char b0 = p[0];
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // The narrowed second-byte ranges exclude overlong forms (after E0 and F0), surrogates (after
    // ED) and values above U+10FFFF (after F4). Lead bytes C0, C1 and F5 and above, as well as
    // lone continuation bytes, return 0 with bad = 1.
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 == 0xE0) { need = 3; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) need = 3;
    else if (b0 == 0xED) { need = 3; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) need = 3;
    else if (b0 == 0xF0) { need = 4; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
    else if (b0 == 0xF4) { need = 4; hi = 0x8F; }
    else return 0;
    for (std::size_t i = 1; i < need; ++i) {
        // A truncated sequence counts the bytes checked so far as one bad part: "E2 82" at the end
        // gives bad = 2, which becomes a single U+FFFD.
        if (i >= avail) { bad = i; return 0; }
        const unsigned char b = p[i];
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        // For example, "E2 41" stops at i = 1 with bad = 1, so only the lead byte is replaced and
        // the 'A' is decoded on the next step.
        if (b < l || b > h) { bad = i; return 0; }
    }
    return need;
}

// The code points past ASCII that a terminal obeys (C1) or that break, reorder or hide the line.
bool terminalControl(char32_t c) noexcept {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Writes lower-case hex with at least minDigits digits: 0x1B with 2 gives "1b", and 0x202E with 1
// gives "202e".
void appendHex(std::string& out, std::uint32_t value, int minDigits) {
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0 || n < minDigits);
    while (n > 0) out += buffer[--n];
}

} // namespace

bool isValidUTF8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, n = text.size(), bad;
    while (i < n) {
        // Fast path over ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            __builtin_memcpy(&w, p + i, 8);
            // Any byte with its top bit set ends the fast path, and the byte-by-byte check starts
            // at the beginning of that eight-byte block.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string repairUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, n = text.size(), bad;
    while (i < n) {
        std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len == 0) {
            // Each maximal bad subpart becomes one U+FFFD: "F0 9F 41" gives U+FFFD followed by
            // 'A'.
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(text.data() + i, len);
            i += len;
        }
    }
    return out;
}

ValidUTF8::ValidUTF8(std::string_view text) {
    if (isValidUTF8(text)) {
        // The view then refers to the caller's text, so that buffer must outlive this object; only
        // repaired text is owned here.
        view_ = text;
    } else {
        owned_ = repairUTF8(text);
        view_ = owned_;
    }
}

bool isWhitespace(char32_t c) noexcept {
    // Among ASCII characters only tab and space count. Beyond ASCII, the Unicode space separators
    // count, such as U+00A0, but line breaks do not.
    if (c == 0x09 || c == 0x20) return true;
    if (c < 0x80) return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) noexcept {
    // Adds line breaks to the test: ASCII 09 to 0D, U+0085, and the line and paragraph separators.
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c == 0x85) return true;
    const auto t = u_charType(static_cast<UChar32>(c));
    return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

namespace detail {

bool isNonASCIIWhiteSpace(char32_t c) noexcept { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::size_t previousNonASCIIStart(std::string_view text, std::size_t pos, std::size_t begin) noexcept {
    // No code point takes more than four bytes: stepping back within the last four keeps ICU's
    // 32-bit offsets valid on texts of any length.
    const std::size_t base = std::max(begin, pos >= 4 ? pos - 4 : 0);
    // For example, pos = 10 and begin = 0 give base = 6 and i = 4. U8_BACK_1 moves i back to the
    // start of the code point that ends at pos. base is clamped so the result never falls before
    // begin.
    int32_t i = static_cast<int32_t>(pos - base);
    U8_BACK_1(reinterpret_cast<const uint8_t*>(text.data() + base), 0, i);
    return base + static_cast<std::size_t>(i);
}

} // namespace detail

char32_t decodeUTF8(std::string_view text, std::size_t& pos) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // `pos` must be below text.size(); the first byte is read without a check.
    const unsigned char b0 = p[pos];
    if (b0 < 0x80) { ++pos; return b0; }
    std::size_t bad;
    std::size_t len = sequenceLength(p + pos, text.size() - pos, bad);
    if (len == 0) { pos += bad; return 0xFFFD; }
    // For example, C3 A9 gives (0xC3 & 0x1F) = 3, and (3 << 6) | 0x29 = 0xE9.
    char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (p[pos + i] & 0x3F);
    pos += len;
    return c;
}

std::size_t wellFormedLength(std::string_view text, std::size_t pos, std::size_t& illFormedLength) noexcept {
    return sequenceLength(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos, illFormedLength);
}

// For example, U+20AC becomes E2 82 AC: 0x20AC >> 12 = 2, the middle six bits are 0x02, and the
// low six bits are 0x2C.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string escapedForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, n = text.size(), bad;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x7F) {
            if (b == '\\') out += '\\';
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            if (b == '\n') out += "\\n";
            else if (b == '\r') out += "\\r";
            else if (b == '\t') out += "\\t";
            else {
                out += "\\x";
                appendHex(out, b, 2);
            }
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len == 0) {
            for (std::size_t k = 0; k < bad; ++k) {
                out += "\\x";
                appendHex(out, p[i + k], 2);
            }
            i += bad;
            continue;
        }
        std::size_t next = i;
        // Decoding here only classifies the code point; the copy and the advance use len from
        // sequenceLength.
        const char32_t c = decodeUTF8(text, next);
        if (terminalControl(c)) {
            out += "\\u{";
            appendHex(out, c, 1);
            out += '}';
        } else {
            out.append(text.data() + i, len);
        }
        i += len;
    }
    return out;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        // Ill-formed bytes decode to U+FFFD, which is not whitespace, so trimming stops at them
        // from either end.
        if (!isWhitespaceOrNewline(decodeUTF8(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back one whole code point without going below `begin`, so the two ends never
        // cross.
        const std::size_t start = previousCodePointStart(text, end, begin);
        std::size_t probe = start;
        if (!isWhitespaceOrNewline(decodeUTF8(text, probe))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isAllASCII(std::string_view text) noexcept {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position, so the text is returned unchanged. Otherwise
    // matches are replaced left to right without overlap: "aaa" with "aa" replaced by "b" gives
    // "ba".
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.data() + pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.data() + pos, text.size() - pos);
    return out;
}

void appendEscapedHTML(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: continue;
        }
        // Each unescaped run is copied in one append before its entity. For example, "a<b" gives
        // "a&lt;b". Bytes at 0x80 and above pass through unchanged.
        out.append(text.data() + run, i - run);
        out.append(entity);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscapedHTML(out, text);
    return out;
}

} // namespace Platform::Text

#pragma once
// Text helpers of the platform layer. All texts are UTF-8 in std::string / std::string_view.

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::Text {

/// True when `text` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool isValidUTF8(std::string_view text) noexcept;

/// A copy of `text` in which every ill-formed sequence (each maximal subpart, as Unicode
/// recommends) is replaced by U+FFFD. Well-formed input comes back unchanged.
std::string repairUTF8(std::string_view text);

/// A view of well-formed UTF-8: the input itself when it is valid, otherwise a repaired copy that
/// this object owns. Public operations take their text through this once at entry, so nothing
/// behind them ever sees ill-formed UTF-8.
class ValidUTF8 {
public:
    explicit ValidUTF8(std::string_view text);
    ValidUTF8(const ValidUTF8&) = delete;
    ValidUTF8& operator=(const ValidUTF8&) = delete;
    std::string_view view() const noexcept { return view_; }
    operator std::string_view() const noexcept { return view_; }

private:
    std::string owned_;
    std::string_view view_;
};

/// True for the platform's white-space-and-newline set: general categories Zs, Zl and Zp,
/// U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c) noexcept;
/// True for the platform's white-space set: general category Zs and U+0009.
bool isWhitespace(char32_t c) noexcept;

/// `text` without white space and line breaks (the set above) at both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept;

/// Every occurrence of `from` replaced by `to`, scanning left to right without overlap.
/// An empty `from` returns the text unchanged.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

/// "&", "<", ">", double quote and apostrophe become "&amp;", "&lt;", "&gt;", "&quot;" and
/// "&#39;". One pass gives the same text as the five replacements in that order.
std::string escapeHTML(std::string_view text);
/// Appends escapeHTML(text) to `out`.
void appendEscapedHTML(std::string& out, std::string_view text);

/// `text` as it may be written to a terminal: one line, and nothing in it that a terminal obeys
/// or that reorders or hides what follows. C0 controls and DEL become "\n", "\r", "\t" or
/// "\xNN" (ESC is "\x1b"); C1 controls (U+0080 to U+009F), the line and paragraph separators
/// (U+2028, U+2029) and the bidirectional marks, embeddings, overrides and isolates (U+061C,
/// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become "\u{hex}"; each byte of an
/// ill-formed sequence becomes "\xNN"; a backslash is doubled, so that the original can be told
/// from an escape. Every other character, ASCII or not, is kept as it is.
std::string escapedForTerminal(std::string_view text);

/// `text` with "A" to "Z" lower-cased and every other byte as it is. Enough for the fixed ASCII
/// names (extensions, yes/no texts) it is used on: no other character lower-cases into ASCII.
std::string asciiLowercased(std::string_view text);
/// True when every byte of `text` is below 0x80.
bool isAllASCII(std::string_view text) noexcept;
/// The value of the hexadecimal digit `c` ("0" to "9", "a" to "f", "A" to "F"); -1 for any other.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace detail {
// The out-of-line halves of the inline helpers below, over ICU.
bool isNonASCIIWhiteSpace(char32_t c) noexcept;
std::size_t previousNonASCIIStart(std::string_view text, std::size_t pos, std::size_t begin) noexcept;
} // namespace detail

/// True for the Unicode White_Space property, which is what the regular-expression engine's
/// "\s" matches. Inline for ASCII, which is nearly every call on the matchers' hot paths.
inline bool isUnicodeWhiteSpace(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return detail::isNonASCIIWhiteSpace(c);
}

/// Decodes one code point at `pos` of well-formed UTF-8 and advances `pos` past it.
char32_t decodeUTF8(std::string_view text, std::size_t& pos) noexcept;
/// The length of the well-formed code point at `pos` (pos < size), or 0 when the bytes there are
/// ill-formed; then `illFormedLength` is the length of their maximal subpart, the bytes that
/// repairUTF8 replaces by one U+FFFD.
std::size_t wellFormedLength(std::string_view text, std::size_t pos, std::size_t& illFormedLength) noexcept;
/// The start of the code point that ends at `pos`, never before `begin` (begin < pos).
inline std::size_t previousCodePointStart(std::string_view text, std::size_t pos, std::size_t begin = 0) noexcept {
    if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return pos - 1;
    return detail::previousNonASCIIStart(text, pos, begin);
}
/// Appends the UTF-8 form of `c`.
void appendUTF8(std::string& out, char32_t c);

} // namespace Platform::Text

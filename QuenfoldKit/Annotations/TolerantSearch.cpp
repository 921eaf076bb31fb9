#include "TolerantSearch.hpp"

#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

namespace QuenfoldKit::CriticMarkup::detail {

namespace {

bool isWhiteSpace(char32_t c) { return Platform::Text::isUnicodeWhiteSpace(c); }

// "[\s*_~`\\]": the engine's \s is the White_Space property.
bool isGap(char32_t c) {
    return c == '*' || c == '_' || c == '~' || c == '`' || c == '\\' || isWhiteSpace(c);
}

constexpr int maxGap = 8;
constexpr std::size_t maxGapBytes = 3; // no white-space code point takes more than three bytes

} // namespace

std::optional<std::vector<std::string>> tolerantCharacters(std::string_view needle) {
    std::string squeezed;
    for (std::size_t i = 0; i < needle.size();) {
        const char32_t c = Platform::Text::decodeUTF8(needle, i);
        if (!isWhiteSpace(c)) Platform::Text::appendUTF8(squeezed, c);
    }
    const Platform::Characters chars(squeezed);
    std::vector<std::string> out;
    for (std::size_t b = 0; b < squeezed.size();) {
        const std::size_t e = chars.next(b);
        out.emplace_back(squeezed.substr(b, e - b));
        if (out.size() > 200) return std::nullopt;
        b = e;
    }
    if (out.size() < 2) return std::nullopt;
    return out;
}

namespace {

class Matcher {
public:
    Matcher(const std::vector<std::string>& chars, std::string_view text) : chars_(chars), text_(text) {
        std::size_t bytes = 0;
        for (const auto& c : chars) bytes += c.size();
        window_ = bytes + (chars.size() - 1) * maxGap * maxGapBytes + 1;
        failed_.assign(chars.size() * window_, 0);
    }

    // The end of the match starting at `start`, or npos.
    std::size_t matchAt(std::size_t start) {
        if (!charAt(0, start)) return npos;
        return rest(1, start + chars_[0].size());
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    bool charAt(std::size_t k, std::size_t p) const { return text_.compare(p, chars_[k].size(), chars_[k]) == 0; }

    // Character k and everything after it, from byte offset p (just after character k - 1).
    std::size_t rest(std::size_t k, std::size_t p) {
        if (k == chars_.size()) return p;
        std::size_t& memo = failed_[k * window_ + p % window_];
        if (memo == p + 1) return npos;
        // The gap's possible ends, longest first, as the greedy loop backs off.
        std::size_t ends[maxGap + 1];
        int n = 0;
        ends[0] = p;
        for (std::size_t q = p; n < maxGap && q < text_.size();) {
            std::size_t next = q;
            if (!isGap(Platform::Text::decodeUTF8(text_, next))) break;
            ends[++n] = q = next;
        }
        for (int g = n; g >= 0; --g) {
            if (!charAt(k, ends[g])) continue;
            const std::size_t end = rest(k + 1, ends[g] + chars_[k].size());
            if (end != npos) return end;
        }
        // A state's failure does not depend on where the match started; within the window no
        // two live offsets share a slot.
        memo = p + 1;
        return npos;
    }

    const std::vector<std::string>& chars_;
    std::string_view text_;
    std::size_t window_;
    std::vector<std::size_t> failed_; // per character k, slot p % window: p + 1 when (k, p) failed
};

} // namespace

std::vector<Platform::ByteRange> tolerantMatches(const std::vector<std::string>& characters, std::string_view text) {
    std::vector<Platform::ByteRange> out;
    if (characters.empty()) return out;
    Matcher matcher(characters, text);
    const std::string& first = characters[0];
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t start = text.find(first, from);
        if (start == std::string_view::npos) break;
        const std::size_t end = matcher.matchAt(start);
        if (end == std::string_view::npos) {
            from = start + 1;
            continue;
        }
        out.push_back({start, end});
        from = end;
    }
    return out;
}

} // namespace QuenfoldKit::CriticMarkup::detail

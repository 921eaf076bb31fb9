#pragma once
// The result of matching a pattern in a UTF-8 text: byte ranges of the whole match and of its
// capture groups.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

/// A half-open byte range [begin, end). A capture group that took no part in a match has
/// `begin == npos`.
struct ByteRange {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t begin = npos;
    std::size_t end = npos;
    bool found() const noexcept { return begin != npos; }
    std::size_t length() const noexcept { return found() ? end - begin : 0; }
    std::string_view in(std::string_view text) const noexcept {
        return found() ? text.substr(begin, end - begin) : std::string_view{};
    }
};

/// One match: element 0 is the whole match, element g capture group g.
class RegexMatch {
public:
    RegexMatch() = default;
    explicit RegexMatch(std::vector<ByteRange> groups) : groups_(std::move(groups)) {}
    const ByteRange& operator[](std::size_t g) const { return groups_.at(g); }
    std::size_t size() const noexcept { return groups_.size(); }
    const ByteRange& whole() const { return groups_.at(0); }

private:
    std::vector<ByteRange> groups_;
};

} // namespace Platform

#pragma once
// Finding the next of a few bytes in a text, for positions that only grow (library-internal).

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace QuenfoldKit {

/// The next position at or after a given one that holds one of `N` bytes. Each byte has a cursor
/// of its own that moves on by memchr only when passed, so a forward sweep over the whole text
/// reads it about once per byte looked for, at memchr's speed.
template <std::size_t N>
class ByteCursors {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    ByteCursors(std::string_view text, std::array<char, N> bytes) : text_(text), bytes_(bytes) {
        for (std::size_t k = 0; k < N; ++k) next_[k] = find(bytes_[k], 0);
    }

    /// The first position >= `from` that holds one of the bytes, or npos. `from` must not be
    /// smaller than in the call before.
    std::size_t at(std::size_t from) noexcept {
        std::size_t best = npos;
        for (std::size_t k = 0; k < N; ++k) {
            if (next_[k] != npos && next_[k] < from) next_[k] = find(bytes_[k], from);
            if (next_[k] < best) best = next_[k];
        }
        return best;
    }

private:
    std::size_t find(char byte, std::size_t from) const noexcept {
        if (from >= text_.size()) return npos;
        const void* hit = std::memchr(text_.data() + from, byte, text_.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : npos;
    }

    std::string_view text_;
    std::array<char, N> bytes_;
    std::array<std::size_t, N> next_;
};

} // namespace QuenfoldKit

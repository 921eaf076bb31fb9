#pragma once
// Backslash escapes in Markdown source (library-internal).

#include <cstddef>
#include <string_view>

namespace QuenfoldKit {

/// True when the character at `pos` stands behind an odd run of backslashes: the parser then
/// reads it literally, so it opens and closes nothing.
inline bool behindOddBackslashes(std::string_view text, std::size_t pos) noexcept {
    std::size_t run = 0;
    while (run < pos && text[pos - 1 - run] == '\\') ++run;
    return run % 2 == 1;
}

} // namespace QuenfoldKit

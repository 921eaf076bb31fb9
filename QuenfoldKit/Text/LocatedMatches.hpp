#pragma once
// Replacing the matches of a pass that fall on character boundaries (library-internal).

#include "Platform/Characters.hpp"
#include "Platform/TextMatch.hpp"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace QuenfoldKit {

/// True when the match's whole range and each of `groups` took part and start and end on
/// character boundaries; any other match "cannot be located".
inline bool isLocated(const Platform::Characters& chars, const Platform::RegexMatch& m,
                      std::span<const std::size_t> groups) {
    if (!chars.onBoundaries(m.whole())) return false;
    for (std::size_t g : groups)
        if (g >= m.size() || !chars.onBoundaries(m[g])) return false;
    return true;
}

/// Appends `text` to `out` with each located match (see isLocated) replaced by what
/// `write(out, match)` appends; the other matches stay as they were. A `write` that returns bool
/// may decline a match by returning false before it appends anything; that match stays too. Replacing the matches from
/// the last to the first gives the same text; this builds it once, front to back. False, with
/// nothing appended, when there are no matches.
template <class Write>
bool replaceLocated(std::string_view text, const std::vector<Platform::RegexMatch>& matches,
                    std::span<const std::size_t> groups, std::string& out, Write&& write) {
    if (matches.empty()) return false;
    const Platform::Characters chars(text);
    out.reserve(text.size() + text.size() / 8);
    std::size_t last = 0;
    for (const auto& m : matches) {
        out.append(text.data() + last, m.whole().begin - last);
        bool written = isLocated(chars, m, groups);
        if (written) {
            if constexpr (std::is_same_v<std::invoke_result_t<Write&, std::string&, const Platform::RegexMatch&>, bool>)
                written = write(out, m);
            else
                write(out, m);
        }
        if (!written) out.append(m.whole().in(text));
        last = m.whole().end;
    }
    out.append(text.data() + last, text.size() - last);
    return true;
}

template <class Write>
bool replaceLocated(std::string_view text, const std::vector<Platform::RegexMatch>& matches,
                    std::initializer_list<std::size_t> groups, std::string& out, Write&& write) {
    return replaceLocated(text, matches, std::span<const std::size_t>(groups.begin(), groups.size()), out,
                          static_cast<Write&&>(write));
}

} // namespace QuenfoldKit

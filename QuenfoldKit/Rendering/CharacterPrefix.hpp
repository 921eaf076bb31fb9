#pragma once
// Prefix tests on user-perceived characters (library-internal).

#include "Platform/Characters.hpp"

#include <string_view>

namespace QuenfoldKit {

/// True when `text` begins with `prefix` as characters: the bytes match and the prefix ends on
/// a character boundary of `text`, so "#" is no prefix of the keycap "#\uFE0F\u20E3" and "/" none
/// of "/" followed by a combining mark. The break iterator is asked only when the bytes match
/// and a non-ASCII byte borders the end of the prefix.
inline bool beginsWithCharacters(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    if (prefix.empty() || prefix.size() == text.size()) return true;
    const auto last = static_cast<unsigned char>(prefix.back());
    const auto next = static_cast<unsigned char>(text[prefix.size()]);
    if (last < 0x80 && next < 0x80) return !(last == '\r' && next == '\n');
    return Platform::Characters(text).isBoundary(prefix.size());
}

} // namespace QuenfoldKit

#pragma once
// The tolerant pass of locating a selection (library-internal): the selection's characters with
// up to eight characters of white space or inline Markdown punctuation between each two.

#include "Platform/TextMatch.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::CriticMarkup::detail {

/// The needle's characters once every white-space code point is removed; none when fewer than 2
/// or more than 200 characters remain.
std::optional<std::vector<std::string>> tolerantCharacters(std::string_view needle);

/// The gap pattern of the pass, in the regular-expression engine's syntax: what may stand between
/// two of the selection's characters.
inline constexpr std::string_view tolerantGap = R"([\s*_~`\\]{0,8})";

/// Every match in `text` of the pass's regular expression (the characters, each escaped code point
/// by code point, with tolerantGap between each two), left to right, without overlap, as byte
/// ranges, exactly as the platform's regular-expression engine reports them: at each start the
/// first success with the gaps tried longest first. Unlike the engine's backtracking, which can
/// take exponential time when the selection itself holds gap characters ("*_*_..."), states that
/// failed once are remembered in a window that slides with the start, so the cost is at most
/// characters x text length x 9 steps and usually linear.
std::vector<Platform::ByteRange> tolerantMatches(const std::vector<std::string>& characters, std::string_view text);

} // namespace QuenfoldKit::CriticMarkup::detail

#pragma once
// The parts of a text that the parser reads as addresses or raw HTML rather than as text
// (library-internal): no rewriting pass may touch them.

#include "Platform/TextMatch.hpp"

#include <string_view>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService::Matchers {

/// In order and without overlap: the parenthesised destination and title of each inline link
/// or image ("(" to ")"), the destination and title of each link reference definition, each
/// autolink, and each HTML tag and comment, as the parser would take them. U+0000-delimited
/// placeholders count as one character of a destination or tag. A candidate whose first
/// character stands behind an odd run of backslashes is none.
std::vector<Platform::ByteRange> addressesAndTags(std::string_view text);

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

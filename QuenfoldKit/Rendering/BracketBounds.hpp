#pragma once
// A bound on cmark-gfm's work over image openers (library-internal).
//
// The inline parser of the release we link keeps each "[" and "![" of a paragraph on a stack until
// a "]" takes it off, and whenever a link closes it walks back over every image opener on that
// stack, down to the first link opener that an earlier link has ended. A text that keeps many image
// openers open while links close (`![[]()` repeated) so costs the square of its length: 240 KB
// took seconds, 900 KB more than a minute. The bound, applied to the text of each paragraph,
// heading and table cell before its inlines are parsed: wherever a "]" could close a link while
// more than `maxOpenImageOpeners` image openers are open, those past the bound are written "\![",
// which the parser reads as a literal "!" and a link opener. The first link that closes after
// such an opener ends it, so that every later walk stops there; while it stays unclosed it shows
// the same text as the image opener would. An image that one of them would have begun comes out
// as "!" and a link, or as text.
//
// Which openers are open is counted over the text as written, ahead of the parser: every "[" and
// "![" that no backslash escapes opens one, and a "]" that no backslash escapes takes off the last
// one, unless code, raw HTML, an autolink, or an inline link's address and title or a reference's
// label, beginning after that opener, could hold the "]". A code span that surely opens where the
// parser surely reads on its own is skipped whole, as the parser skips it. So the parser never has
// an image opener open that is not counted, and at no "]" more than `maxOpenImageOpeners` of them.
// The latest openers past the bound are taken first, and those that may stand in code, raw HTML
// or an autolink, where the backslash would show or change the address, last.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct cmark_node;

namespace QuenfoldKit::Markdown {

/// The most image openers that stay image openers while open at once in one inline text.
inline constexpr std::size_t maxOpenImageOpeners = 128;

/// `text`, the inline text of one paragraph, heading or table cell (shorter than 4 GB, as the
/// parser's texts are), with each image opener past the bound written "\!["; none when the bound
/// keeps every opener.
std::optional<std::string> withImageOpenersBounded(std::string_view text);

/// Applies the bound to the text of every paragraph, heading and table cell under `root`, a tree
/// whose lines have all been taken in and whose inlines are not parsed yet.
void boundImageOpeners(cmark_node* root);

} // namespace QuenfoldKit::Markdown

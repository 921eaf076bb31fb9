#pragma once
// cmark-gfm's "table" extension with bounds on its work (library-internal).
//
// The extension of the release we link splits every line it looks at into a list of cells that
// it appends to one by one from the head, so a line of n cells costs n squared; before a table it
// splits the whole paragraph above the delimiter row again for every line that looks like a
// delimiter row, walking back over the paragraph from the first cell of each line; and it fills
// every short body row up to the table's width, so a wide header over many one-cell lines makes
// cells by the million out of a few kilobytes. The bounds, checked before the extension sees a
// line, so that what stays a table is parsed exactly as before:
// - a line of more than `maxTableColumns` cells is no table row: such a delimiter row starts no
//   table (the lines stay paragraph text) and such a body line ends the table before it;
// - a body line ends the table before it when the cells that the extension would fill in, with
//   those filled in before in any table of the text, would outnumber the bytes of the whole text
//   by more than `maxFilledCellsBeyondText`. So a text gets at most about as many cells filled in
//   as it could have written out itself;
// - the paragraph under a delimiter row that the bound keeps from starting a table, and the one
//   that a body line that ends its table begins, stay text to their end: a later delimiter row in
//   them starts no table, since the extension would read their lines as body rows;
// - the paragraph above a delimiter row is handed over as its last line only, the header row
//   candidate: the extension's answer does not depend on the rest (which is kept as a paragraph
//   of its own, as the extension makes it), and the lines above are checked once, as the
//   paragraph grows.

#include <cstddef>
#include <memory>

struct cmark_syntax_extension;

namespace QuenfoldKit::Markdown {

/// The widest table, in columns, that is parsed as a table.
inline constexpr std::size_t maxTableColumns = 256;
/// How many more cells than the text has bytes its tables may have filled in, all together.
inline constexpr std::size_t maxFilledCellsBeyondText = 65536;

/// The bounded "table" extension for one parse. The tree's table nodes refer to it, so it lives
/// as long as the tree; it must not be shared by two parses at the same time.
class BoundedTables {
public:
    /// A copy of the registered "table" extension for the parse of a text of `textSize` bytes,
    /// or none when that extension is not registered.
    static std::unique_ptr<BoundedTables> make(std::size_t textSize);
    ~BoundedTables();
    BoundedTables(const BoundedTables&) = delete;
    BoundedTables& operator=(const BoundedTables&) = delete;

    /// To attach in place of the registered "table" extension.
    cmark_syntax_extension* extension() noexcept;

    struct State;

private:
    explicit BoundedTables(std::unique_ptr<State> state) noexcept;
    std::unique_ptr<State> state_;
};

} // namespace QuenfoldKit::Markdown

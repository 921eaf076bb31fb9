#include "TableBounds.hpp"

#include "CmarkExtensionTypes.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The extension's own two line callbacks are read from its struct, and the paragraph above a
// delimiter row from its node, in place: the layouts of the one release whose node layout the
// tree already reads (see requireNodeLayout).
#include <cmark-gfm/buffer.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/syntax_extension.h>

#include <cstring>
#include <string_view>

namespace QuenfoldKit::Markdown {

namespace {

// ---- rows as the extension splits them ------------------------------------------------------
// Its three scanners and its row loop, counting cells instead of collecting them. A cell's text
// runs up to a line break or a pipe that no backslash of the cell directly precedes; a pipe with
// the blanks after it ends a cell; a row ends in blanks and a line feed, after an optional
// carriage return.

// The extension gives up on a row at this many cells.
constexpr std::size_t cellLimit = 65535;

bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::size_t pipeAndBlanks(std::string_view s, std::size_t at) noexcept {
    if (at >= s.size() || s[at] != '|') return 0;
    std::size_t i = at + 1;
    while (i < s.size() && isBlank(s[i])) ++i;
    return i - at;
}

std::size_t cellText(std::string_view s, std::size_t at) noexcept {
    std::size_t i = at;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n' || (c == '|' && (i == at || s[i - 1] != '\\'))) break;
    }
    return i - at;
}

std::size_t rowEnd(std::string_view s, std::size_t at) noexcept {
    std::size_t i = at;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '\r') ++i;
    return i < s.size() && s[i] == '\n' ? i + 1 - at : 0;
}

struct Row {
    bool complete = false; // the text splits into cells up to its end
    bool over = false;     // more cells than the limit given; not counted further
    std::size_t cells = 0;
    /// The extension makes a row of it.
    bool isRow() const noexcept { return complete && !over && cells > 0; }
};

// One line (up to and including its line feed) as the extension splits it, counted up to `limit`
// cells.
Row splitRow(std::string_view line, std::size_t limit) noexcept {
    Row row;
    std::size_t offset = pipeAndBlanks(line, 0);
    while (offset < line.size()) {
        const std::size_t text = cellText(line, offset), pipe = pipeAndBlanks(line, offset + text);
        if (text || pipe) {
            if (row.cells == limit) {
                row.over = true;
                return row;
            }
            ++row.cells;
        }
        offset += text + pipe;
        if (!pipe) {
            offset += rowEnd(line, offset);
            break;
        }
    }
    row.complete = offset == line.size();
    return row;
}

// Whether a line may be a delimiter row: only pipes, hyphens, colons, blanks and its line break.
bool mayBeDelimiterRow(std::string_view line) noexcept {
    for (const char c : line)
        if (c != '|' && c != '-' && c != ':' && !isBlank(c) && c != '\r' && c != '\n') return false;
    return true;
}

// Whether the extension takes a line for a delimiter row: cells of hyphens, each with an optional
// colon on either side and blanks around, between pipes, the outer two optional.
bool isDelimiterRow(std::string_view line) noexcept {
    const auto cell = [&](std::size_t& at) {
        std::size_t i = at;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i < line.size() && line[i] == ':') ++i;
        const std::size_t hyphens = i;
        while (i < line.size() && line[i] == '-') ++i;
        if (i == hyphens) return false;
        if (i < line.size() && line[i] == ':') ++i;
        while (i < line.size() && isBlank(line[i])) ++i;
        at = i;
        return true;
    };
    std::size_t i = !line.empty() && line[0] == '|' ? 1 : 0;
    if (!cell(i)) return false;
    while (i < line.size() && line[i] == '|') {
        std::size_t next = i + 1;
        if (!cell(next)) break;
        i = next;
    }
    if (i < line.size() && line[i] == '|') ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i < line.size() && line[i] == '\r') ++i;
    return i + 1 == line.size() && line[i] == '\n';
}

// The line that the parser is at, from its first non-blank character, as the extension reads it.
std::string_view lineText(cmark_parser* parser, const unsigned char* input, int len) noexcept {
    const int from = cmark_parser_get_first_nonspace(parser);
    if (from >= len) return {};
    return {reinterpret_cast<const char*>(input) + from, static_cast<std::size_t>(len - from)};
}

std::string_view contentOf(const cmark_node* node) noexcept {
    if (!node->content.ptr || node->content.size <= 0) return {};
    return {reinterpret_cast<const char*>(node->content.ptr), static_cast<std::size_t>(node->content.size)};
}

// The start of the last line of a paragraph's text, which ends in a line break.
std::size_t lastLineStart(std::string_view text) noexcept {
    if (text.size() < 2) return 0;
    const std::size_t feed = text.rfind('\n', text.size() - 2);
    return feed == std::string_view::npos ? 0 : feed + 1;
}

} // namespace

struct BoundedTables::State {
    cmark_syntax_extension extension; // the registered one's copy, with the two callbacks below
    cmark_match_block_func ownMatch;
    cmark_open_block_func ownOpen;

    // The paragraph that the last delimiter row candidate stood under: how far its text has been
    // checked, and whether every line so far splits as the extension needs all lines above the
    // header row to split. At most one paragraph is open, and its text grows at its end, with one
    // exception: a setext underline after link reference definitions that make up the whole
    // paragraph takes them out, and the paragraph goes on from the underline. Its text then
    // begins with "=" or "-" where it began with the "[" of a definition, so its first byte tells
    // whether what was checked is still its beginning.
    struct {
        cmark_node* node = nullptr;
        int line = 0, column = 0;
        char first = 0;
        std::size_t checked = 0;
        bool splits = true;
    } paragraph;

    // The first line of the last paragraph that a bound kept text where the extension would have
    // made a table: it stays text to its end, since the extension would read the lines after as
    // that table's body rows. A paragraph is one that a refused body row begins, or the one under
    // a refused delimiter row.
    int keptAsTextLine = 0;

    // The cells that the extension may still fill in, in all tables of the parse together.
    std::size_t fillable = 0;

    static State& of(cmark_syntax_extension* self) noexcept {
        return *static_cast<State*>(cmark_syntax_extension_get_private(self));
    }

    // Whether the lines of `node`'s text above `end` split as rows; checks only the new ones.
    bool linesAboveSplit(cmark_node* node, std::string_view text, std::size_t end) noexcept {
        const char first = text.empty() ? 0 : text.front();
        if (paragraph.node != node || paragraph.line != node->start_line || paragraph.column != node->start_column ||
            paragraph.first != first || paragraph.checked > end)
            paragraph = {node, node->start_line, node->start_column, first, 0, true};
        while (paragraph.splits && paragraph.checked < end) {
            const std::size_t feed = text.find('\n', paragraph.checked);
            const std::size_t next = feed == std::string_view::npos || feed >= end ? end : feed + 1;
            const Row row = splitRow(text.substr(paragraph.checked, next - paragraph.checked), cellLimit);
            paragraph.splits = row.complete && !row.over;
            paragraph.checked = next;
        }
        return paragraph.splits;
    }

    // Whether a body line may join `table`; `filled`: the cells that the extension would fill in.
    bool fits(cmark_node* table, std::string_view line, std::size_t& filled) noexcept {
        const Row row = splitRow(line, maxTableColumns);
        if (row.over) return false;
        const std::size_t columns = cmark_gfm_extensions_get_table_columns(table);
        filled = row.isRow() && row.cells < columns ? columns - row.cells : 0;
        return filled <= fillable;
    }

    cmark_node* openTable(cmark_parser* parser, cmark_node* paragraphNode, unsigned char* input, int len) noexcept {
        const std::string_view line = lineText(parser, input, len);
        if (!mayBeDelimiterRow(line) || paragraphNode->start_line == keptAsTextLine) return paragraphNode;
        const std::string_view text = contentOf(paragraphNode);
        const std::size_t header = lastLineStart(text);
        const Row delimiter = splitRow(line, maxTableColumns);
        if (!delimiter.isRow()) {
            if (delimiter.over && isDelimiterRow(line) && linesAboveSplit(paragraphNode, text, header)) {
                const Row wide = splitRow(line, cellLimit), headerRow = splitRow(text.substr(header), cellLimit);
                if (wide.isRow() && headerRow.isRow() && headerRow.cells == wide.cells) keptAsTextLine = paragraphNode->start_line;
            }
            return paragraphNode;
        }
        if (!linesAboveSplit(paragraphNode, text, header)) return paragraphNode;
        const Row headerRow = splitRow(text.substr(header), maxTableColumns);
        if (!headerRow.isRow() || headerRow.cells != delimiter.cells) return paragraphNode;

        cmark_strbuf& content = paragraphNode->content;
        const cmark_strbuf whole = content;
        content.ptr += header;
        content.size -= static_cast<bufsize_t>(header);
        content.asize -= static_cast<bufsize_t>(header);
        cmark_node* result = ownOpen(&extension, 0, parser, paragraphNode, input, len);
        content = whole;
        if (cmark_node_get_type(paragraphNode) != CMARK_NODE_TABLE) return result;
        if (header > 0) insertParagraphAbove(paragraphNode, text.substr(0, header));
        return result;
    }

    // The lines above the header row become a paragraph of their own before the table, as the
    // extension makes it: escaped pipes unescaped, blanks trimmed at both ends, no position.
    static void insertParagraphAbove(cmark_node* tableNode, std::string_view above) noexcept {
        cmark_mem* mem = tableNode->content.mem;
        cmark_node* paragraph = cmark_node_new_with_mem(CMARK_NODE_PARAGRAPH, mem);
        cmark_strbuf text;
        cmark_strbuf_init(mem, &text, static_cast<bufsize_t>(above.size() + 1));
        cmark_strbuf_put(&text, reinterpret_cast<const unsigned char*>(above.data()), static_cast<bufsize_t>(above.size()));
        cmark_strbuf_putc(&text, '\0');
        bufsize_t w = 0;
        for (bufsize_t r = 0; r < static_cast<bufsize_t>(above.size()); ++r) {
            if (text.ptr[r] == '\\' && text.ptr[r + 1] == '|') ++r;
            text.ptr[w++] = text.ptr[r];
        }
        cmark_strbuf_truncate(&text, w);
        cmark_strbuf_trim(&text);
        cmark_node_set_string_content(paragraph, reinterpret_cast<const char*>(text.ptr));
        cmark_strbuf_free(&text);
        if (!cmark_node_insert_before(tableNode, paragraph)) cmark_node_free(paragraph);
    }
};

namespace {

int matchRow(cmark_syntax_extension* self, cmark_parser* parser, unsigned char* input, int len,
             cmark_node* container) noexcept {
    auto& s = BoundedTables::State::of(self);
    std::size_t filled = 0;
    if (cmark_node_get_type(container) == CMARK_NODE_TABLE && !s.fits(container, lineText(parser, input, len), filled)) {
        s.keptAsTextLine = cmark_parser_get_line_number(parser);
        return 0;
    }
    return s.ownMatch(self, parser, input, len, container);
}

cmark_node* openBlock(cmark_syntax_extension* self, int indented, cmark_parser* parser, cmark_node* container,
                      unsigned char* input, int len) noexcept {
    auto& s = BoundedTables::State::of(self);
    const cmark_node_type type = cmark_node_get_type(container);
    if (!indented && type == CMARK_NODE_PARAGRAPH) return s.openTable(parser, container, input, len);
    cmark_node* opened = s.ownOpen(self, indented, parser, container, input, len);
    if (opened && !indented && type == CMARK_NODE_TABLE) {
        // A row joined the table; the parser checked it with matchRow first.
        std::size_t filled = 0;
        if (s.fits(container, lineText(parser, input, len), filled)) s.fillable -= filled;
    }
    return opened;
}

} // namespace

std::unique_ptr<BoundedTables> BoundedTables::make(std::size_t textSize) {
    cmark_syntax_extension* registered = cmark_find_syntax_extension("table");
    if (!registered || !registered->last_block_matches || !registered->try_opening_block) return nullptr;
    auto state = std::make_unique<State>();
    state->extension = *registered;
    state->ownMatch = registered->last_block_matches;
    state->ownOpen = registered->try_opening_block;
    state->fillable = textSize + maxFilledCellsBeyondText;
    state->extension.last_block_matches = matchRow;
    state->extension.try_opening_block = openBlock;
    cmark_syntax_extension_set_private(&state->extension, state.get(), nullptr);
    return std::unique_ptr<BoundedTables>(new BoundedTables(std::move(state)));
}

BoundedTables::BoundedTables(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
BoundedTables::~BoundedTables() = default;

cmark_syntax_extension* BoundedTables::extension() noexcept { return &state_->extension; }

} // namespace QuenfoldKit::Markdown

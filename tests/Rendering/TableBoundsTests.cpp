#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Rendering/TableBounds.hpp"

#include <gtest/gtest.h>

namespace MD = QuenfoldKit::MarkdownHTMLService;
using QuenfoldKit::Markdown::maxFilledCellsBeyondText;
using QuenfoldKit::Markdown::maxTableColumns;

namespace {

std::string html(std::string_view markdown) { return MD::render(markdown).html; }

// Equal texts; otherwise where they part, briefly (the texts here run to megabytes).
::testing::AssertionResult same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
                                         << at << ":\n  actual   ..." << actual.substr(from, 120) << "\n  expected ..."
                                         << expected.substr(from, 120);
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

std::string headerRow(std::size_t columns) { return "|" + repeat("a|", columns) + "\n"; }
std::string delimiterRow(std::size_t columns) { return "|" + repeat("-|", columns) + "\n"; }

// A table of `columns` columns headed "a" whose body rows each hold "x" in the first cell only.
std::string tableHTML(std::size_t columns, std::size_t rows, int line) {
    std::string out = "<table data-line=\"" + std::to_string(line) + "\">\n<thead>\n<tr>\n" + repeat("<th>a</th>\n", columns) +
                      "</tr>\n</thead>\n";
    if (rows == 0) return out + "</table>\n";
    out += "<tbody>\n";
    for (std::size_t r = 0; r < rows; ++r) out += "<tr>\n<td>x</td>\n" + repeat("<td></td>\n", columns - 1) + "</tr>\n";
    return out + "</tbody>\n</table>\n";
}

// At the bound a delimiter row makes a table; one column more and its lines stay paragraph text,
// at the top, in a block quote and in a list item, and the lines after keep their numbers.
TEST(TableRendering, ColumnBound) {
    for (const std::size_t columns : {maxTableColumns, maxTableColumns + 1}) {
        const bool table = columns <= maxTableColumns;
        const std::string head = headerRow(columns), delimiter = delimiterRow(columns);
        const std::string text = head + delimiter + "|x|";
        const std::string after = "<h1 id=\"heading-1\" data-line=\"5\">After</h1>\n";
        const std::string inner = table ? tableHTML(columns, 1, 1) : "<p data-line=\"1\">" + text + "</p>\n";
        EXPECT_TRUE(same(html(head + delimiter + "|x|\n\n# After\n"), inner + after)) << columns;
        EXPECT_TRUE(same(html("> " + head + "> " + delimiter + "> |x|\n\n# After\n"),
                         "<blockquote data-line=\"1\">\n" + inner + "</blockquote>\n" + after))
            << columns;
        EXPECT_TRUE(same(html("- " + head + "  " + delimiter + "  |x|\n\n# After\n"),
                         "<ul data-line=\"1\">\n<li>" + inner + "</li>\n</ul>\n" + after))
            << columns;
    }
}

// Where the column bound keeps the extension from making a table, the paragraph stays text to its
// end: a header and delimiter row later in it start no table, as they would be body rows to the
// extension. Where the extension would make no table either, they start one as it makes it.
TEST(TableRendering, ParagraphKeptFromATable) {
    const std::size_t columns = maxTableColumns + 1;
    const std::string wide = headerRow(columns), delimiter = delimiterRow(columns), after = "|c|d|\n|-|-|\n";
    const std::string colons = "|" + repeat(":|", columns) + "\n";
    const std::string table = "<table data-line=\"1\">\n<thead>\n<tr>\n<th>c</th>\n<th>d</th>\n</tr>\n</thead>\n</table>\n";
    const auto text = [](const std::string& lines, int line) {
        return "<p data-line=\"" + std::to_string(line) + "\">" + lines.substr(0, lines.size() - 1) + "</p>\n";
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {wide + delimiter + after, text(wide + delimiter + after, 1)},
        {"x\n" + wide + delimiter + after, text("x\n" + wide + delimiter + after, 1)},
        // The header row has another width; the colons make no delimiter row.
        {"|a|b|c|\n" + delimiter + after, text("|a|b|c|\n" + delimiter, 0) + table},
        {wide + colons + after, text(wide + colons, 0) + table},
    };
    for (const auto& [markdown, expected] : cases) EXPECT_TRUE(same(html(markdown), expected)) << markdown.substr(0, 40);
}

// A body line of more cells than the bound ends the table: it begins a paragraph on its own line,
// and the lines after it, body rows of the table to the extension, stay text in that paragraph,
// even where one of them looks like a header row over a delimiter row.
TEST(TableRendering, WideBodyLineEndsTheTable) {
    for (const std::size_t cells : {maxTableColumns, maxTableColumns + 1}) {
        const std::string wide = headerRow(cells);
        const std::string text = "|a|b|\n|-|-|\n|x|\n" + wide + "|c|d|\n|-|-|\n\n# After\n";
        const std::string x = "<tr>\n<td>x</td>\n<td></td>\n</tr>\n";
        const std::string head = "<table data-line=\"1\">\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n";
        const std::string expected =
            cells <= maxTableColumns
                ? head + x + "<tr>\n<td>a</td>\n<td>a</td>\n</tr>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr>\n<tr>\n<td>-</td>\n<td>-</td>\n</tr>\n" +
                      "</tbody>\n</table>\n"
                : head + x + "</tbody>\n</table>\n<p data-line=\"4\">" + wide + "|c|d|\n|-|-|</p>\n";
        EXPECT_TRUE(same(html(text), expected + "<h1 id=\"heading-1\" data-line=\"8\">After</h1>\n")) << cells;
    }
}

// The cells filled in for short rows stop where they would outnumber the text's bytes by more than
// the allowance: that row and the lines after it are a paragraph.
TEST(TableRendering, FilledCellsBound) {
    const std::size_t columns = maxTableColumns, lines = 2 * maxFilledCellsBeyondText / (columns - 1);
    const std::string text = headerRow(columns) + delimiterRow(columns) + repeat("x\n", lines);
    const std::size_t rows = (text.size() + maxFilledCellsBeyondText) / (columns - 1);
    ASSERT_LT(rows, lines);
    EXPECT_TRUE(same(html(text), tableHTML(columns, rows, 1) + "<p data-line=\"" + std::to_string(rows + 3) + "\">" +
                                     repeat("x\n", lines - rows).substr(0, 2 * (lines - rows) - 1) + "</p>\n"));
}

// The lines of a paragraph right above a header row become a paragraph of their own, as the table
// extension makes it: escaped pipes unescaped, blanks trimmed, no line of its own.
TEST(TableRendering, ParagraphAboveATable) {
    const std::string table = "<table data-line=\"1\">\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n</table>\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"intro \\| x\nline *two*  \n| a | b |\n|---|---|\n",
         "<p data-line=\"0\">intro | x\nline <em>two</em></p>\n" + table},
        {"|-|-|\n|-|-|-|\n| a | b |\n|---|---|\n", "<p data-line=\"0\">|-|-|\n|-|-|-|</p>\n" + table},
        {repeat("|", 1000) + "\na|b\n-|-\n", "<p data-line=\"0\">" + repeat("|", 1000) + "</p>\n" + table},
        // A line above of more cells than the table extension counts makes it give up.
        {repeat("|", 65537) + "\na|b\n-|-\n", "<p data-line=\"1\">" + repeat("|", 65537) + "\na|b\n-|-</p>\n"},
    };
    for (const auto& [markdown, expected] : cases) EXPECT_TRUE(same(html(markdown), expected)) << markdown.substr(0, 40);
}

// A setext underline takes the link reference definitions out of a paragraph that holds nothing
// else, and the paragraph goes on from the underline: what was checked of the lines above a
// delimiter row before then is no part of it any more. Here a definition's title runs over a line
// that the table extension gives up on (more than 65,535 cells) or over plain lines, and the
// paragraph after the underline has the other kind, as long again.
TEST(TableRendering, DefinitionsTakenOutOfAParagraph) {
    const std::string tooManyCells = repeat("|", 65537), plain = repeat("q", 70000);
    const std::string table = "<table data-line=\"1\">\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n</tr>\n</thead>\n</table>\n";
    const std::string definition = "[a]: /u\n't\n", underline = "z\n|-|-|\n'\n===\n", header = "| x | y |\n|---|---|\n";
    // The lines above the header row now all split: a table, as the extension makes it.
    EXPECT_TRUE(same(html(definition + tooManyCells + "\n" + underline + plain + "\n" + header),
                     "<p data-line=\"0\">===\n" + plain + "</p>\n" + table));
    // One line above it now has too many cells: no table.
    const std::string after = "===\n" + tooManyCells + "\n" + repeat("q", 10000) + "\n" + header;
    EXPECT_TRUE(same(html(definition + plain + "\n" + underline + tooManyCells + "\n" + repeat("q", 10000) + "\n" + header),
                     "<p data-line=\"1\">" + after.substr(0, after.size() - 1) + "</p>\n"));
}

} // namespace

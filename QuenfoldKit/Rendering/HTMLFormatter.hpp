#pragma once
// The HTML writer: one walk over a parsed document yields the body HTML and its headings
// (library-internal).

#include "InlineImages.hpp"
#include "MarkdownTree.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService {

struct WriterOptions {
    /// The document's folder, against which relative link and image addresses are resolved.
    std::optional<Platform::URL> baseURL;
    /// Image sources become "data:" addresses where the image can be read.
    bool inlineImages = false;
    /// Bytes of HTML to make room for before the walk.
    std::size_t reserve = 0;
};

/// What one write gives: the body HTML and one record per heading, in document order.
struct WrittenHTML {
    std::string html;
    std::vector<HeadingInfo> headings;
};

class CustomHTMLFormatter {
public:
    /// Writes the whole document in one walk.
    static WrittenHTML write(const Markdown::Document& document, const WriterOptions& options);

private:
    explicit CustomHTMLFormatter(const WriterOptions& options) : options_(options) {}

    void enter(Markdown::NodeKind kind, Markdown::Node node);
    void exit(Markdown::NodeKind kind, Markdown::Node node);

    /// A piece of plain text: it goes into the title of the heading being written and, inside an
    /// image, escaped into the image's alternative text.
    void plain(std::string_view piece);
    bool inAlternativeText() const noexcept { return imageDepth_ > 0; }

    void appendLine(Markdown::Node n); // data-line="N"
    void appendEscaped(std::string_view text);
    /// The resource-address rule for link destinations (and image sources without inlining):
    /// the address as the tree gives it in, the escaped attribute value out. An address kept as
    /// it is comes out escaped once; one joined to the folder is escaped once as a whole, after
    /// the join.
    void appendResolvedAddress(std::string_view address);

    const WriterOptions& options_;
    std::string result_;
    std::vector<HeadingInfo> headings_;
    std::int64_t headingCounter_ = 0;
    InlineImageBudget imageBudget_;
    bool inHeading_ = false;     // the title of headings_.back() is being collected
    std::size_t imageDepth_ = 0; // images entered and not exited: their text is alternative text

    // The table being written: its column alignments, the rows entered so far, whether the first
    // was the header row, whether the cells are header cells, and the next cell's index in its row.
    std::vector<Markdown::ColumnAlignment> alignments_;
    std::size_t rowsEntered_ = 0;
    bool headerFirst_ = false;
    bool inHeaderRow_ = false;
    std::size_t cellIndex_ = 0;
    bool bodyCellEntered_ = false; // the last event entered a body cell
};

} // namespace QuenfoldKit::MarkdownHTMLService

#pragma once
// The HTML writer: one walk over a parsed document yields the body HTML and its headings
// (library-internal).

#include "MarkdownTree.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService {

class CustomHTMLFormatter : public Markdown::Walker {
public:
    CustomHTMLFormatter(std::optional<Platform::URL> baseURL, bool inlineImages)
        : baseURL(std::move(baseURL)), inlineImages(inlineImages) {}

    /// Writes the whole document.
    void format(Markdown::Node document);

    /// The resource-address rule for link destinations (and image sources without inlining):
    /// the address as the tree gives it in, the escaped attribute value out. An address kept as
    /// it is comes out escaped once; one joined to the folder is escaped once as a whole, after
    /// the join.
    std::string resolveLinkURL(std::string_view address) const;

    std::string result;
    std::vector<HeadingInfo> headings;
    std::int64_t headingCounter = 0;
    std::optional<Platform::URL> baseURL;
    bool inlineImages = false;

protected:
    using Node = Markdown::Node;
    using Visit = Markdown::Visit;

    Visit visitBlockQuote(Node n) override;
    Visit visitList(Node n) override;
    Visit visitItem(Node n) override;
    Visit visitCodeBlock(Node n) override;
    Visit visitHTMLBlock(Node n) override;
    Visit visitParagraph(Node n) override;
    Visit visitHeading(Node n) override;
    Visit visitThematicBreak(Node n) override;
    Visit visitTable(Node n) override;
    Visit visitTableHeader(Node n) override;
    Visit visitTableRow(Node n) override;
    Visit visitTableCell(Node n) override;
    Visit visitText(Node n) override;
    Visit visitSoftBreak(Node n) override;
    Visit visitLineBreak(Node n) override;
    Visit visitInlineCode(Node n) override;
    Visit visitInlineHTML(Node n) override;
    Visit visitEmphasis(Node n) override;
    Visit visitStrong(Node n) override;
    Visit visitLink(Node n) override;
    Visit visitImage(Node n) override;
    Visit visitStrikethrough(Node n) override;

    void departBlockQuote(Node n) override;
    void departList(Node n) override;
    void departItem(Node n) override;
    void departParagraph(Node n) override;
    void departHeading(Node n) override;
    void departTable(Node n) override;
    void departTableHeader(Node n) override;
    void departTableRow(Node n) override;
    void departTableCell(Node n) override;
    void departEmphasis(Node n) override;
    void departStrong(Node n) override;
    void departLink(Node n) override;
    void departStrikethrough(Node n) override;

private:
    void appendLine(Node n); // data-line="N"
    void appendEscaped(std::string_view text);
    void appendResolvedAddress(std::string& out, std::string_view address) const;

    // The table being written: its column alignments and the next cell's index in its row.
    std::vector<Markdown::ColumnAlignment> alignments_;
    std::size_t cellIndex_ = 0;
};

} // namespace QuenfoldKit::MarkdownHTMLService

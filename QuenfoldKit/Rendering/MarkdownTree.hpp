#pragma once
// The Markdown document tree over cmark-gfm (library-internal): one parse with the options and
// extensions the renderer uses, typed read-only access to nodes, and a walker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace QuenfoldKit::Markdown {

enum class NodeKind {
    document,
    blockQuote,
    list,
    item,
    codeBlock,
    htmlBlock,
    customBlock,
    paragraph,
    heading,
    thematicBreak,
    footnoteDefinition,
    table,
    tableHeader, // the header row
    tableRow,    // a body row
    tableCell,
    text,
    softBreak,
    lineBreak,
    code,
    htmlInline,
    customInline,
    emphasis,
    strong,
    link,
    image,
    footnoteReference,
    strikethrough,
    other, // a kind that this parse configuration never produces
};

enum class TaskState { notATask, unchecked, checked };
enum class ColumnAlignment { none, left, center, right };

/// A non-owning, read-only view of one node; valid while its Document lives.
class Node {
public:
    explicit Node(cmark_node* node) noexcept : node_(node) {}

    NodeKind kind() const noexcept;
    std::optional<Node> firstChild() const noexcept;
    std::optional<Node> nextSibling() const noexcept;
    std::optional<Node> parent() const noexcept;

    /// The 1-based line on which the node begins; none when the parser gives it no position.
    std::optional<std::int64_t> startLine() const noexcept;
    std::int64_t startColumn() const noexcept;
    std::int64_t endColumn() const noexcept;

    /// heading: 1 to 6.
    int headingLevel() const noexcept;
    /// list: true for an ordered list.
    bool isOrderedList() const noexcept;
    /// item: the task state from the "tasklist" extension.
    TaskState taskState() const noexcept;
    /// code_block: the fence's info string; none when it is empty.
    std::optional<std::string_view> fenceInfo() const noexcept;
    /// code_block, code, text, html_block, html_inline, custom kinds: the literal text.
    std::string_view literal() const noexcept;
    /// link destination / image source; none when empty.
    std::optional<std::string_view> destination() const noexcept;
    /// link or image title; none when empty.
    std::optional<std::string_view> title() const noexcept;
    /// table: one alignment per column.
    std::vector<ColumnAlignment> columnAlignments() const;

    /// Concatenated plain text of the inline content below this node (heading titles, image
    /// alternative texts).
    std::string plainText() const;

    cmark_node* raw() const noexcept { return node_; }
    friend bool operator==(Node a, Node b) noexcept { return a.node_ == b.node_; }

private:
    cmark_node* node_;
};

/// One parsed document: cmark-gfm with source positions, smart punctuation off, and the "table",
/// "strikethrough" and "tasklist" extensions attached in that order.
class Document {
public:
    /// Parses well-formed UTF-8 text in one piece.
    explicit Document(std::string_view markdown);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Node root() const noexcept { return Node(root_); }

private:
    cmark_node* root_ = nullptr;
};

/// What a visit operation asks of the walk.
enum class Visit { children, skipChildren };

/// A depth-first walk over a subtree. Each kind has a visit operation called when the walk
/// reaches the node and a depart operation called after its children; by default a visit goes
/// on to the children and writes nothing. The walk keeps no call stack of its own, so nesting
/// depth is bounded only by memory.
class Walker {
public:
    virtual ~Walker() = default;
    void walk(Node root);

protected:
    virtual Visit visit(Node node);
    virtual void depart(Node node);
    /// The operation for kinds without one of their own: visit the children.
    virtual Visit defaultVisit(Node) { return Visit::children; }

    virtual Visit visitDocument(Node n) { return defaultVisit(n); }
    virtual Visit visitBlockQuote(Node n) { return defaultVisit(n); }
    virtual Visit visitList(Node n) { return defaultVisit(n); }
    virtual Visit visitItem(Node n) { return defaultVisit(n); }
    virtual Visit visitCodeBlock(Node n) { return defaultVisit(n); }
    virtual Visit visitHTMLBlock(Node n) { return defaultVisit(n); }
    virtual Visit visitParagraph(Node n) { return defaultVisit(n); }
    virtual Visit visitHeading(Node n) { return defaultVisit(n); }
    virtual Visit visitThematicBreak(Node n) { return defaultVisit(n); }
    virtual Visit visitTable(Node n) { return defaultVisit(n); }
    virtual Visit visitTableHeader(Node n) { return defaultVisit(n); }
    virtual Visit visitTableRow(Node n) { return defaultVisit(n); }
    virtual Visit visitTableCell(Node n) { return defaultVisit(n); }
    virtual Visit visitText(Node n) { return defaultVisit(n); }
    virtual Visit visitSoftBreak(Node n) { return defaultVisit(n); }
    virtual Visit visitLineBreak(Node n) { return defaultVisit(n); }
    virtual Visit visitInlineCode(Node n) { return defaultVisit(n); }
    virtual Visit visitInlineHTML(Node n) { return defaultVisit(n); }
    virtual Visit visitEmphasis(Node n) { return defaultVisit(n); }
    virtual Visit visitStrong(Node n) { return defaultVisit(n); }
    virtual Visit visitLink(Node n) { return defaultVisit(n); }
    virtual Visit visitImage(Node n) { return defaultVisit(n); }
    virtual Visit visitStrikethrough(Node n) { return defaultVisit(n); }

    virtual void departNode(Node) {}
    virtual void departBlockQuote(Node n) { departNode(n); }
    virtual void departList(Node n) { departNode(n); }
    virtual void departItem(Node n) { departNode(n); }
    virtual void departParagraph(Node n) { departNode(n); }
    virtual void departHeading(Node n) { departNode(n); }
    virtual void departTable(Node n) { departNode(n); }
    virtual void departTableHeader(Node n) { departNode(n); }
    virtual void departTableRow(Node n) { departNode(n); }
    virtual void departTableCell(Node n) { departNode(n); }
    virtual void departEmphasis(Node n) { departNode(n); }
    virtual void departStrong(Node n) { departNode(n); }
    virtual void departLink(Node n) { departNode(n); }
    virtual void departStrikethrough(Node n) { departNode(n); }
};

} // namespace QuenfoldKit::Markdown

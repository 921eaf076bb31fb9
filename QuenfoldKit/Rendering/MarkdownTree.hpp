#pragma once
// The Markdown document tree over cmark-gfm (library-internal): one parse with the options and
// extensions the renderer uses, typed read-only access to nodes, and the walk over a subtree's
// enter and exit events.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct cmark_node;

namespace QuenfoldKit::Markdown {

class BoundedTables;

enum class NodeKind {
    document,
    blockQuote,
    bulletList,
    orderedList,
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
    /// item: the task state from the "tasklist" extension.
    TaskState taskState() const noexcept;
    /// code_block: the fence's info string; none when it is empty.
    std::optional<std::string_view> fenceInfo() const noexcept;
    /// code_block, code, text, html_block, html_inline: the literal text; empty for other kinds.
    std::string_view literal() const noexcept;
    /// link or image only: the destination or source; none when empty.
    std::optional<std::string_view> destination() const noexcept;
    /// link or image only: the title; none when empty.
    std::optional<std::string_view> title() const noexcept;
    /// table: one alignment per column.
    std::vector<ColumnAlignment> columnAlignments() const;

    cmark_node* raw() const noexcept { return node_; }
    friend bool operator==(Node a, Node b) noexcept { return a.node_ == b.node_; }

private:
    cmark_node* node_;
};

/// Stops the process with a fatal error unless `linkedVersion` (as cmark_version() gives it) is
/// the cmark-gfm release whose node layout this library was built to read; `linkedName` is that
/// release's name (cmark_version_string()) for the message. The first parse checks the library
/// the process runs with.
void requireNodeLayout(int linkedVersion, std::string_view linkedName);

/// One parsed document: cmark-gfm with source positions, smart punctuation off, and the "table",
/// "strikethrough" and "tasklist" extensions attached in that order; the table extension and the
/// image openers of the inline texts within the bounds of TableBounds.hpp and BracketBounds.hpp.
class Document {
public:
    /// Parses well-formed UTF-8 text in one piece.
    explicit Document(std::string_view markdown) : Document(markdown, nullptr) {}
    /// As above; `fed` runs once the parser has taken in the whole text and before it parses the
    /// inlines. The parser keeps copies of all it needs by then, so `fed` may free the text.
    Document(std::string_view markdown, const std::function<void()>& fed);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Node root() const noexcept { return Node(root_); }

private:
    std::unique_ptr<BoundedTables> tables_; // the "table" extension of this parse; its nodes refer to it
    cmark_node* root_ = nullptr;
};

/// One step of a walk: a node is entered, then its children are walked, then it is exited.
/// Leaves (code blocks, raw HTML, thematic breaks, text, code, breaks) are only entered.
struct Event {
    bool entering;
    NodeKind kind;
    Node node;
};

/// The events of a depth-first walk over a subtree in document order, in the manner of
/// cmark-gfm's iterator, each with its node's kind, which is asked once, when the node is
/// entered. The walk keeps no call stack, so nesting depth is bounded only by memory.
class Events {
public:
    explicit Events(Node root) noexcept : root_(root.raw()) {}

    /// The next event; none when the walk is over.
    std::optional<Event> next();

private:
    cmark_node* root_;
    cmark_node* node_ = nullptr; // the node of the last event; none before the first
    bool descend_ = false;       // the last event entered a node that has children to walk
    std::vector<NodeKind> open_; // the kinds of the nodes entered and not yet exited
};

} // namespace QuenfoldKit::Markdown

#include "MarkdownTree.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>

// The extension node types are exported by libcmark-gfm-extensions but not declared in its
// headers.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace QuenfoldKit::Markdown {

namespace {
std::optional<Node> wrap(cmark_node* n) noexcept {
    if (!n) return std::nullopt;
    return Node(n);
}
std::string_view view(const char* s) noexcept { return s ? std::string_view(s) : std::string_view{}; }
std::optional<std::string_view> nonEmpty(const char* s) noexcept {
    if (!s || !*s) return std::nullopt;
    return std::string_view(s);
}
} // namespace

NodeKind Node::kind() const noexcept {
    const cmark_node_type t = cmark_node_get_type(node_);
    switch (t) {
    case CMARK_NODE_DOCUMENT: return NodeKind::document;
    case CMARK_NODE_BLOCK_QUOTE: return NodeKind::blockQuote;
    case CMARK_NODE_LIST: return NodeKind::list;
    case CMARK_NODE_ITEM: return NodeKind::item;
    case CMARK_NODE_CODE_BLOCK: return NodeKind::codeBlock;
    case CMARK_NODE_HTML_BLOCK: return NodeKind::htmlBlock;
    case CMARK_NODE_CUSTOM_BLOCK: return NodeKind::customBlock;
    case CMARK_NODE_PARAGRAPH: return NodeKind::paragraph;
    case CMARK_NODE_HEADING: return NodeKind::heading;
    case CMARK_NODE_THEMATIC_BREAK: return NodeKind::thematicBreak;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return NodeKind::footnoteDefinition;
    case CMARK_NODE_TEXT: return NodeKind::text;
    case CMARK_NODE_SOFTBREAK: return NodeKind::softBreak;
    case CMARK_NODE_LINEBREAK: return NodeKind::lineBreak;
    case CMARK_NODE_CODE: return NodeKind::code;
    case CMARK_NODE_HTML_INLINE: return NodeKind::htmlInline;
    case CMARK_NODE_CUSTOM_INLINE: return NodeKind::customInline;
    case CMARK_NODE_EMPH: return NodeKind::emphasis;
    case CMARK_NODE_STRONG: return NodeKind::strong;
    case CMARK_NODE_LINK: return NodeKind::link;
    case CMARK_NODE_IMAGE: return NodeKind::image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return NodeKind::footnoteReference;
    default: break;
    }
    if (t == CMARK_NODE_TABLE) return NodeKind::table;
    if (t == CMARK_NODE_TABLE_ROW)
        return cmark_gfm_extensions_get_table_row_is_header(node_) ? NodeKind::tableHeader : NodeKind::tableRow;
    if (t == CMARK_NODE_TABLE_CELL) return NodeKind::tableCell;
    if (t == CMARK_NODE_STRIKETHROUGH) return NodeKind::strikethrough;
    return NodeKind::other;
}

std::optional<Node> Node::firstChild() const noexcept { return wrap(cmark_node_first_child(node_)); }
std::optional<Node> Node::nextSibling() const noexcept { return wrap(cmark_node_next(node_)); }
std::optional<Node> Node::parent() const noexcept { return wrap(cmark_node_parent(node_)); }

std::optional<std::int64_t> Node::startLine() const noexcept {
    const int line = cmark_node_get_start_line(node_);
    if (line <= 0) return std::nullopt;
    return line;
}
std::int64_t Node::startColumn() const noexcept { return cmark_node_get_start_column(node_); }
std::int64_t Node::endColumn() const noexcept { return cmark_node_get_end_column(node_); }

int Node::headingLevel() const noexcept { return cmark_node_get_heading_level(node_); }
bool Node::isOrderedList() const noexcept { return cmark_node_get_list_type(node_) == CMARK_ORDERED_LIST; }

TaskState Node::taskState() const noexcept {
    if (cmark_node_get_type(node_) != CMARK_NODE_ITEM) return TaskState::notATask;
    // A tasklist item is an ordinary item that the extension has claimed.
    const char* name = cmark_node_get_type_string(node_);
    if (!name || std::strcmp(name, "tasklist") != 0) return TaskState::notATask;
    return cmark_gfm_extensions_get_tasklist_item_checked(node_) ? TaskState::checked : TaskState::unchecked;
}

std::optional<std::string_view> Node::fenceInfo() const noexcept { return nonEmpty(cmark_node_get_fence_info(node_)); }
std::string_view Node::literal() const noexcept { return view(cmark_node_get_literal(node_)); }
std::optional<std::string_view> Node::destination() const noexcept { return nonEmpty(cmark_node_get_url(node_)); }
std::optional<std::string_view> Node::title() const noexcept { return nonEmpty(cmark_node_get_title(node_)); }

std::vector<ColumnAlignment> Node::columnAlignments() const {
    std::vector<ColumnAlignment> out;
    if (cmark_node_get_type(node_) != CMARK_NODE_TABLE) return out;
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(node_);
    const uint8_t* a = cmark_gfm_extensions_get_table_alignments(node_);
    out.reserve(columns);
    for (uint16_t i = 0; i < columns; ++i) {
        switch (a ? a[i] : 0) {
        case 'l': out.push_back(ColumnAlignment::left); break;
        case 'c': out.push_back(ColumnAlignment::center); break;
        case 'r': out.push_back(ColumnAlignment::right); break;
        default: out.push_back(ColumnAlignment::none); break;
        }
    }
    return out;
}

std::string Node::plainText() const {
    std::string out;
    auto leave = [&](cmark_node* n) {
        if (cmark_node_get_type(n) == CMARK_NODE_STRIKETHROUGH) out += '~';
    };
    // Depth-first over the inline content without recursion.
    cmark_node* n = cmark_node_first_child(node_);
    while (n) {
        const cmark_node_type t = cmark_node_get_type(n);
        switch (t) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_CUSTOM_INLINE: out.append(view(cmark_node_get_literal(n))); break;
        case CMARK_NODE_SOFTBREAK: out += ' '; break;
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        case CMARK_NODE_CODE:
            out += '`';
            out.append(view(cmark_node_get_literal(n)));
            out += '`';
            break;
        default:
            if (t == CMARK_NODE_STRIKETHROUGH) out += '~';
            if (cmark_node* child = cmark_node_first_child(n)) {
                n = child;
                continue;
            }
            break;
        }
        leave(n);
        while (true) {
            if (cmark_node* next = cmark_node_next(n)) {
                n = next;
                break;
            }
            n = cmark_node_parent(n);
            if (!n || n == node_) return out;
            leave(n);
        }
    }
    return out;
}

namespace {
// cmark-gfm keeps process-wide state: the extension registry, filled through an unguarded flag,
// and the inline parser's special-character table, which every parse switches the extensions'
// characters on and off in. So the extensions are registered once, and one parse runs at a time.
// The finished tree is the caller's own: walking and freeing it touch no shared state.
std::mutex& parseMutex() {
    static std::mutex m;
    return m;
}
void registerExtensionsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}
} // namespace

Document::Document(std::string_view markdown) {
    registerExtensionsOnce();
    const std::lock_guard<std::mutex> lock(parseMutex());
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    root_ = cmark_parser_finish(parser);
    cmark_parser_free(parser);
}

Document::~Document() {
    if (root_) cmark_node_free(root_);
}

// ---- walker ---------------------------------------------------------------------------------

Visit Walker::visit(Node n) {
    switch (n.kind()) {
    case NodeKind::document: return visitDocument(n);
    case NodeKind::blockQuote: return visitBlockQuote(n);
    case NodeKind::list: return visitList(n);
    case NodeKind::item: return visitItem(n);
    case NodeKind::codeBlock: return visitCodeBlock(n);
    case NodeKind::htmlBlock: return visitHTMLBlock(n);
    case NodeKind::paragraph: return visitParagraph(n);
    case NodeKind::heading: return visitHeading(n);
    case NodeKind::thematicBreak: return visitThematicBreak(n);
    case NodeKind::table: return visitTable(n);
    case NodeKind::tableHeader: return visitTableHeader(n);
    case NodeKind::tableRow: return visitTableRow(n);
    case NodeKind::tableCell: return visitTableCell(n);
    case NodeKind::text: return visitText(n);
    case NodeKind::softBreak: return visitSoftBreak(n);
    case NodeKind::lineBreak: return visitLineBreak(n);
    case NodeKind::code: return visitInlineCode(n);
    case NodeKind::htmlInline: return visitInlineHTML(n);
    case NodeKind::emphasis: return visitEmphasis(n);
    case NodeKind::strong: return visitStrong(n);
    case NodeKind::link: return visitLink(n);
    case NodeKind::image: return visitImage(n);
    case NodeKind::strikethrough: return visitStrikethrough(n);
    default: return defaultVisit(n);
    }
}

void Walker::depart(Node n) {
    switch (n.kind()) {
    case NodeKind::blockQuote: return departBlockQuote(n);
    case NodeKind::list: return departList(n);
    case NodeKind::item: return departItem(n);
    case NodeKind::paragraph: return departParagraph(n);
    case NodeKind::heading: return departHeading(n);
    case NodeKind::table: return departTable(n);
    case NodeKind::tableHeader: return departTableHeader(n);
    case NodeKind::tableRow: return departTableRow(n);
    case NodeKind::tableCell: return departTableCell(n);
    case NodeKind::emphasis: return departEmphasis(n);
    case NodeKind::strong: return departStrong(n);
    case NodeKind::link: return departLink(n);
    case NodeKind::strikethrough: return departStrikethrough(n);
    default: return departNode(n);
    }
}

void Walker::walk(Node root) {
    cmark_node* const top = root.raw();
    cmark_node* n = top;
    while (n) {
        cmark_node* child = visit(Node(n)) == Visit::children ? cmark_node_first_child(n) : nullptr;
        if (child) {
            n = child;
            continue;
        }
        // Depart n, then every ancestor whose last child it was, up to the root.
        while (true) {
            depart(Node(n));
            if (n == top) return;
            if (cmark_node* next = cmark_node_next(n)) {
                n = next;
                break;
            }
            n = cmark_node_parent(n);
        }
    }
}

} // namespace QuenfoldKit::Markdown

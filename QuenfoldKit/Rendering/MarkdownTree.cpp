#include "MarkdownTree.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The node's own fields: the getters for texts (cmark_node_get_literal, _url, _title,
// _fence_info) make a NUL-terminated copy of each text on first use, one heap block per node,
// which for a whole document costs another copy of its text. The writer reads each text once, in
// place, as cmark-gfm's own renderers do. The header comes with the library's development files.
#include <cmark-gfm/node.h>
// The parser's tree before the parse finishes, which no getter gives, for the image bound.
#include <cmark-gfm/parser.h>
#include <cmark-gfm_version.h>

#include "BracketBounds.hpp"
#include "CmarkExtensionTypes.hpp"
#include "TableBounds.hpp"
#include "Platform/Fatal.hpp"

#include <cstring>
#include <mutex>
#include <string>


namespace QuenfoldKit::Markdown {

namespace {
std::optional<Node> wrap(cmark_node* n) noexcept {
    if (!n) return std::nullopt;
    return Node(n);
}
std::string_view view(const cmark_chunk& c) noexcept {
    if (!c.data || c.len <= 0) return {};
    return {reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.len)};
}
std::optional<std::string_view> nonEmpty(const cmark_chunk& c) noexcept {
    const std::string_view v = view(c);
    if (v.empty()) return std::nullopt;
    return v;
}
} // namespace

NodeKind Node::kind() const noexcept {
    const auto t = static_cast<cmark_node_type>(node_->type);
    switch (t) {
    case CMARK_NODE_DOCUMENT: return NodeKind::document;
    case CMARK_NODE_BLOCK_QUOTE: return NodeKind::blockQuote;
    case CMARK_NODE_LIST:
        return node_->as.list.list_type == CMARK_ORDERED_LIST ? NodeKind::orderedList : NodeKind::bulletList;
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

std::optional<Node> Node::firstChild() const noexcept { return wrap(node_->first_child); }
std::optional<Node> Node::nextSibling() const noexcept { return wrap(node_->next); }
std::optional<Node> Node::parent() const noexcept { return wrap(node_->parent); }

std::optional<std::int64_t> Node::startLine() const noexcept {
    const int line = node_->start_line;
    if (line <= 0) return std::nullopt;
    return line;
}
std::int64_t Node::startColumn() const noexcept { return node_->start_column; }
std::int64_t Node::endColumn() const noexcept { return node_->end_column; }

int Node::headingLevel() const noexcept { return node_->as.heading.level; }

TaskState Node::taskState() const noexcept {
    // A tasklist item is an ordinary item that the extension has claimed.
    const char* name = cmark_node_get_type_string(node_);
    if (!name || std::strcmp(name, "tasklist") != 0) return TaskState::notATask;
    return cmark_gfm_extensions_get_tasklist_item_checked(node_) ? TaskState::checked : TaskState::unchecked;
}

std::optional<std::string_view> Node::fenceInfo() const noexcept { return nonEmpty(node_->as.code.info); }

std::string_view Node::literal() const noexcept {
    switch (node_->type) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE:
    case CMARK_NODE_FOOTNOTE_REFERENCE: return view(node_->as.literal);
    case CMARK_NODE_CODE_BLOCK: return view(node_->as.code.literal);
    default: return {};
    }
}

std::optional<std::string_view> Node::destination() const noexcept { return nonEmpty(node_->as.link.url); }
std::optional<std::string_view> Node::title() const noexcept { return nonEmpty(node_->as.link.title); }

std::vector<ColumnAlignment> Node::columnAlignments() const {
    std::vector<ColumnAlignment> out;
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
    std::call_once(once, [] {
        requireNodeLayout(cmark_version(), cmark_version_string());
        cmark_gfm_core_extensions_ensure_registered();
    });
}
} // namespace

// The nodes are read through the struct of <cmark-gfm/node.h> as compiled in, whose layout differs
// between releases: with another release every field read would be garbage.
void requireNodeLayout(int linkedVersion, std::string_view linkedName) {
    if (linkedVersion == CMARK_GFM_VERSION) return;
    Platform::fatalError("QuenfoldKit was built against cmark-gfm " CMARK_GFM_VERSION_STRING
                         " and reads its node layout in place, but the process runs libcmark-gfm " +
                         std::string(linkedName) + "; link exactly cmark-gfm " CMARK_GFM_VERSION_STRING ".");
}

Document::Document(std::string_view markdown, const std::function<void()>& fed) {
    registerExtensionsOnce();
    const std::lock_guard<std::mutex> lock(parseMutex());
    tables_ = BoundedTables::make(markdown.size());
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    if (tables_) cmark_parser_attach_syntax_extension(parser, tables_->extension());
    for (const char* name : {"strikethrough", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, ext);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    // A last line without a line break is taken in only when the parse finishes; one given here
    // takes it in now, as finishing would, so that every block has all its text before its
    // inlines are bounded.
    if (!markdown.empty() && markdown.back() != '\n' && markdown.back() != '\r') cmark_parser_feed(parser, "\n", 1);
    if (fed) fed();
    boundImageOpeners(parser->root);
    root_ = cmark_parser_finish(parser);
    cmark_parser_free(parser);
}

Document::~Document() {
    if (root_) cmark_node_free(root_);
}

// ---- events ---------------------------------------------------------------------------------

namespace {
// The kinds that hold no children: they are entered and never exited.
bool isLeaf(NodeKind kind) noexcept {
    switch (kind) {
    case NodeKind::codeBlock:
    case NodeKind::htmlBlock:
    case NodeKind::thematicBreak:
    case NodeKind::text:
    case NodeKind::softBreak:
    case NodeKind::lineBreak:
    case NodeKind::code:
    case NodeKind::htmlInline: return true;
    default: return false;
    }
}
} // namespace

std::optional<Event> Events::next() {
    cmark_node* n = nullptr;
    if (!node_) {
        n = root_; // the first event enters the root
    } else if (descend_) {
        n = node_->first_child;
        if (!n) {
            // An empty container: its exit follows its enter.
            descend_ = false;
            const Event exit{false, open_.back(), Node(node_)};
            open_.pop_back();
            return exit;
        }
    } else {
        // After a leaf or an exit: the next sibling, or the parent's exit; none past the root.
        if (node_ == root_) return std::nullopt;
        n = node_->next;
        if (!n) {
            node_ = node_->parent;
            const Event exit{false, open_.back(), Node(node_)};
            open_.pop_back();
            return exit;
        }
    }
    if (!n) return std::nullopt;
    node_ = n;
    const NodeKind kind = Node(n).kind();
    descend_ = !isLeaf(kind);
    if (descend_) open_.push_back(kind);
    return Event{true, kind, Node(n)};
}

} // namespace QuenfoldKit::Markdown

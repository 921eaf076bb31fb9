#include "HTMLFormatter.hpp"

#include "CharacterPrefix.hpp"
#include "InlineImages.hpp"
#include "Platform/Text.hpp"

#include <charconv>

namespace QuenfoldKit::MarkdownHTMLService {

using Markdown::ColumnAlignment;
using Markdown::NodeKind;
using Markdown::TaskState;

namespace {

void appendNumber(std::string& out, std::int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

// The folder's path may hold any bytes. Those that are not UTF-8 are written as "%XX", which the
// "qf" handlers decode back to the same byte, so the page stays UTF-8 and the address names the
// same file.
std::string percentEncodeIllFormed(std::string_view text) {
    if (Platform::Text::isValidUTF8(text)) return std::string(text);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        if (const std::size_t len = Platform::Text::wellFormedLength(text, i, bad)) {
            out.append(text.data() + i, len);
            i += len;
            continue;
        }
        for (const std::size_t end = i + bad; i < end; ++i) {
            out += '%';
            out += hex[p[i] >> 4];
            out += hex[p[i] & 15];
        }
    }
    return out;
}

// A body cell whose own source text, blanks aside, is a lone "^" marks a row span and is
// written empty. Its parsed content is then one text node "^" spanning a single source column;
// an escaped "\^" or a character reference gives the same literal but a wider source.
bool isRowSpanMarker(Markdown::Node cell) {
    auto child = cell.firstChild();
    if (!child || child->nextSibling() || child->kind() != NodeKind::text) return false;
    if (child->literal() != "^") return false;
    if (!child->startLine()) return true;
    return child->endColumn() == child->startColumn();
}

} // namespace

void CustomHTMLFormatter::format(Markdown::Node document) { walk(document); }

void CustomHTMLFormatter::appendLine(Node n) {
    result.append(" data-line=\"");
    appendNumber(result, n.startLine().value_or(0));
    result += '"';
}

void CustomHTMLFormatter::appendEscaped(std::string_view text) { Platform::Text::appendEscapedHTML(result, text); }

std::string CustomHTMLFormatter::resolveLinkURL(std::string_view address) const {
    std::string out;
    appendResolvedAddress(out, address);
    return out;
}

void CustomHTMLFormatter::appendResolvedAddress(std::string& out, std::string_view address) const {
    // Escaping changes none of the prefixes' characters and only turns characters into ones that
    // begin with "&", so testing the address before escaping decides as testing it after.
    const bool keep = [&] {
        if (address.empty() || !baseURL) return true;
        for (std::string_view prefix : {"http://", "https://", "qf://", "data:", "/", "#", "mailto:"})
            if (beginsWithCharacters(address, prefix)) return true;
        return false;
    }();
    if (keep) {
        Platform::Text::appendEscapedHTML(out, address);
        return;
    }
    // The whole joined address is escaped once, folder included: a folder name must not be able
    // to end the attribute.
    const std::string joined = "qf:///" + baseURL->appendingPathComponent(address).path();
    Platform::Text::appendEscapedHTML(out, percentEncodeIllFormed(joined));
}

// ---- blocks ---------------------------------------------------------------------------------

Markdown::Visit CustomHTMLFormatter::visitBlockQuote(Node n) {
    result.append("<blockquote");
    appendLine(n);
    result.append(">\n");
    return Visit::children;
}
void CustomHTMLFormatter::departBlockQuote(Node) { result.append("</blockquote>\n"); }

Markdown::Visit CustomHTMLFormatter::visitList(Node n) {
    result.append(n.isOrderedList() ? "<ol" : "<ul");
    appendLine(n);
    result.append(">\n");
    return Visit::children;
}
void CustomHTMLFormatter::departList(Node n) { result.append(n.isOrderedList() ? "</ol>\n" : "</ul>\n"); }

Markdown::Visit CustomHTMLFormatter::visitItem(Node n) {
    switch (n.taskState()) {
    case TaskState::notATask: result.append("<li>"); break;
    case TaskState::unchecked: result.append(R"(<li class="task-list-item"><input type="checkbox" disabled="" /> )"); break;
    case TaskState::checked:
        result.append(R"(<li class="task-list-item"><input type="checkbox" disabled="" checked="" /> )");
        break;
    }
    return Visit::children;
}
void CustomHTMLFormatter::departItem(Node) { result.append("</li>\n"); }

Markdown::Visit CustomHTMLFormatter::visitCodeBlock(Node n) {
    result.append("<pre");
    appendLine(n);
    result.append("><code");
    if (auto info = n.fenceInfo()) {
        result.append(" class=\"language-");
        appendEscaped(*info);
        result += '"';
    }
    result += '>';
    appendEscaped(n.literal());
    result.append("</code></pre>\n");
    return Visit::skipChildren;
}

Markdown::Visit CustomHTMLFormatter::visitHTMLBlock(Node n) {
    result.append(n.literal());
    result += '\n';
    return Visit::skipChildren;
}

Markdown::Visit CustomHTMLFormatter::visitParagraph(Node n) {
    result.append("<p");
    appendLine(n);
    result += '>';
    return Visit::children;
}
void CustomHTMLFormatter::departParagraph(Node) { result.append("</p>\n"); }

Markdown::Visit CustomHTMLFormatter::visitHeading(Node n) {
    const std::int64_t level = n.headingLevel();
    const std::int64_t k = ++headingCounter;
    std::string id = "heading-" + std::to_string(k);
    headings.emplace_back(id, level, n.plainText(), n.startLine().value_or(0));
    result.append("<h");
    appendNumber(result, level);
    result.append(" id=\"");
    result.append(id);
    result += '"';
    appendLine(n);
    result += '>';
    return Visit::children;
}
void CustomHTMLFormatter::departHeading(Node n) {
    result.append("</h");
    appendNumber(result, n.headingLevel());
    result.append(">\n");
}

Markdown::Visit CustomHTMLFormatter::visitThematicBreak(Node n) {
    result.append("<hr");
    appendLine(n);
    result.append(" />\n");
    return Visit::skipChildren;
}

// ---- tables ---------------------------------------------------------------------------------

Markdown::Visit CustomHTMLFormatter::visitTable(Node n) {
    alignments_ = n.columnAlignments();
    result.append("<table");
    appendLine(n);
    result.append(">\n");
    return Visit::children;
}
void CustomHTMLFormatter::departTable(Node) { result.append("</table>\n"); }

Markdown::Visit CustomHTMLFormatter::visitTableHeader(Node) {
    cellIndex_ = 0;
    result.append("<thead>\n<tr>\n");
    return Visit::children;
}
void CustomHTMLFormatter::departTableHeader(Node) { result.append("</tr>\n</thead>\n"); }

Markdown::Visit CustomHTMLFormatter::visitTableRow(Node n) {
    cellIndex_ = 0;
    auto before = n.parent() ? n.parent()->firstChild() : std::nullopt;
    // The first body row follows the header row directly.
    if (before && before->kind() == NodeKind::tableHeader && before->nextSibling() == n) result.append("<tbody>\n");
    result.append("<tr>\n");
    return Visit::children;
}
void CustomHTMLFormatter::departTableRow(Node n) {
    result.append("</tr>\n");
    if (!n.nextSibling()) result.append("</tbody>\n");
}

Markdown::Visit CustomHTMLFormatter::visitTableCell(Node n) {
    const bool header = n.parent() && n.parent()->kind() == NodeKind::tableHeader;
    result.append(header ? "<th" : "<td");
    const std::size_t index = cellIndex_++;
    switch (index < alignments_.size() ? alignments_[index] : ColumnAlignment::none) {
    case ColumnAlignment::left: result.append(" align=\"left\""); break;
    case ColumnAlignment::center: result.append(" align=\"center\""); break;
    case ColumnAlignment::right: result.append(" align=\"right\""); break;
    case ColumnAlignment::none: break;
    }
    result += '>';
    if (!header && isRowSpanMarker(n)) return Visit::skipChildren;
    return Visit::children;
}
void CustomHTMLFormatter::departTableCell(Node n) {
    const bool header = n.parent() && n.parent()->kind() == NodeKind::tableHeader;
    result.append(header ? "</th>\n" : "</td>\n");
}

// ---- inlines --------------------------------------------------------------------------------

Markdown::Visit CustomHTMLFormatter::visitText(Node n) {
    appendEscaped(n.literal());
    return Visit::skipChildren;
}
Markdown::Visit CustomHTMLFormatter::visitSoftBreak(Node) {
    result += '\n';
    return Visit::skipChildren;
}
Markdown::Visit CustomHTMLFormatter::visitLineBreak(Node) {
    result.append("<br />\n");
    return Visit::skipChildren;
}
Markdown::Visit CustomHTMLFormatter::visitInlineCode(Node n) {
    result.append("<code>");
    appendEscaped(n.literal());
    result.append("</code>");
    return Visit::skipChildren;
}
Markdown::Visit CustomHTMLFormatter::visitInlineHTML(Node n) {
    result.append(n.literal());
    return Visit::skipChildren;
}

Markdown::Visit CustomHTMLFormatter::visitEmphasis(Node) {
    result.append("<em>");
    return Visit::children;
}
void CustomHTMLFormatter::departEmphasis(Node) { result.append("</em>"); }

Markdown::Visit CustomHTMLFormatter::visitStrong(Node) {
    result.append("<strong>");
    return Visit::children;
}
void CustomHTMLFormatter::departStrong(Node) { result.append("</strong>"); }

Markdown::Visit CustomHTMLFormatter::visitStrikethrough(Node) {
    result.append("<del>");
    return Visit::children;
}
void CustomHTMLFormatter::departStrikethrough(Node) { result.append("</del>"); }

Markdown::Visit CustomHTMLFormatter::visitLink(Node n) {
    result.append("<a href=\"");
    appendResolvedAddress(result, n.destination().value_or(""));
    result += '"';
    if (auto title = n.title()) {
        result.append(" title=\"");
        appendEscaped(*title);
        result += '"';
    }
    result += '>';
    return Visit::children;
}
void CustomHTMLFormatter::departLink(Node) { result.append("</a>"); }

Markdown::Visit CustomHTMLFormatter::visitImage(Node n) {
    const std::string_view source = n.destination().value_or("");
    result.append("<img src=\"");
    if (inlineImages)
        appendEscaped(inlineImageData(source, baseURL));
    else
        appendResolvedAddress(result, source);
    result.append("\" alt=\"");
    appendEscaped(n.plainText());
    result += '"';
    if (auto title = n.title()) {
        result.append(" title=\"");
        appendEscaped(*title);
        result += '"';
    }
    result.append(" />");
    return Visit::skipChildren;
}

} // namespace QuenfoldKit::MarkdownHTMLService

#include "HTMLFormatter.hpp"

#include "CharacterPrefix.hpp"
#include "InlineImages.hpp"
#include "Platform/Text.hpp"

#include <charconv>
#include <utility>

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

// Whether a byte of the folder's path must be written as "%XX" in a "qf" address: "%", "#"
// and "?" would start an escape, a fragment or a query, and a URL parser strips controls or
// changes them. Every other byte stands as it is, so a plain folder is written as its path; a
// space inside the path is encoded by the web view itself and decoded back by the handler.
bool readByURLSyntax(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%' || c == '#' || c == '?'; }

// The folder's path may hold any bytes. Those that URL syntax reads and those that are not
// UTF-8 are written as "%XX", which the "qf" handlers decode back to the same byte, so the page
// stays UTF-8 and the address names the same folder.
void appendEncodedFolder(std::string& out, std::string_view folder) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const uint8_t*>(folder.data());
    auto appendEscape = [&](uint8_t c) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < folder.size();) {
        std::size_t bad = 0;
        if (const std::size_t len = Platform::Text::wellFormedLength(folder, i, bad)) {
            for (const std::size_t end = i + len; i < end; ++i) {
                if (readByURLSyntax(p[i]))
                    appendEscape(p[i]);
                else
                    out += folder[i];
            }
            continue;
        }
        for (const std::size_t end = i + bad; i < end; ++i) appendEscape(p[i]);
    }
}

// A body cell whose own source text, blanks aside, is a lone "^" marks a row span and is
// written empty. Its parsed content is then one text node "^" spanning a single source column;
// an escaped "\^" or a character reference gives the same literal but a wider source.
bool isRowSpanMarker(Markdown::Node firstText, std::string_view literal) {
    if (literal != "^" || firstText.nextSibling()) return false;
    if (!firstText.startLine()) return true;
    return firstText.endColumn() == firstText.startColumn();
}

} // namespace

WrittenHTML CustomHTMLFormatter::write(const Markdown::Document& document, const WriterOptions& options) {
    CustomHTMLFormatter writer(options);
    writer.result_.reserve(options.reserve);
    Markdown::Events events(document.root());
    while (const auto e = events.next()) {
        if (e->entering)
            writer.enter(e->kind, e->node);
        else
            writer.exit(e->kind, e->node);
    }
    return {std::move(writer.result_), std::move(writer.headings_)};
}

void CustomHTMLFormatter::plain(std::string_view piece) {
    if (inHeading_) headings_.back().title.append(piece);
    if (inAlternativeText()) appendEscaped(piece);
}

void CustomHTMLFormatter::appendLine(Markdown::Node n) {
    result_.append(" data-line=\"");
    appendNumber(result_, n.startLine().value_or(0));
    result_ += '"';
}

void CustomHTMLFormatter::appendEscaped(std::string_view text) { Platform::Text::appendEscapedHTML(result_, text); }

void CustomHTMLFormatter::appendResolvedAddress(std::string_view address) {
    // Escaping changes none of the prefixes' characters and only turns characters into ones that
    // begin with "&", so testing the address before escaping decides as testing it after.
    const bool keep = [&] {
        if (address.empty() || !options_.baseURL) return true;
        for (std::string_view prefix : {"http://", "https://", "qf://", "data:", "/", "#", "mailto:"})
            if (beginsWithCharacters(address, prefix)) return true;
        return false;
    }();
    if (keep) {
        appendEscaped(address);
        return;
    }
    // The folder's path, decoded, with one "/" after it, then the address as the author wrote
    // it, without leading "/" and without trailing ones. The whole is escaped once, folder
    // included: a folder name must not be able to end the attribute.
    std::string folder = Platform::percentDecode(options_.baseURL->encodedPath());
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string_view relative = address;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    std::string joined = "qf:///";
    joined.reserve(joined.size() + folder.size() + relative.size() + 16);
    appendEncodedFolder(joined, folder);
    joined.append(relative);
    appendEscaped(joined);
}

// Each kind is written here and nowhere else: its HTML, and its share of the plain text that
// heading titles and alternative texts are made of. Kinds not named write nothing of their own;
// their children are walked all the same. Inside an image only plain text is written.
void CustomHTMLFormatter::enter(Markdown::NodeKind kind, Markdown::Node n) {
    const bool firstInBodyCell = std::exchange(bodyCellEntered_, false);
    switch (kind) {
    // ---- blocks
    case NodeKind::blockQuote:
        result_.append("<blockquote");
        appendLine(n);
        result_.append(">\n");
        break;
    case NodeKind::bulletList:
    case NodeKind::orderedList:
        result_.append(kind == NodeKind::orderedList ? "<ol" : "<ul");
        appendLine(n);
        result_.append(">\n");
        break;
    case NodeKind::item:
        switch (n.taskState()) {
        case TaskState::notATask: result_.append("<li>"); break;
        case TaskState::unchecked:
            result_.append(R"(<li class="task-list-item"><input type="checkbox" disabled="" /> )");
            break;
        case TaskState::checked:
            result_.append(R"(<li class="task-list-item"><input type="checkbox" disabled="" checked="" /> )");
            break;
        }
        break;
    case NodeKind::codeBlock:
        result_.append("<pre");
        appendLine(n);
        result_.append("><code");
        if (auto info = n.fenceInfo()) {
            result_.append(" class=\"language-");
            appendEscaped(*info);
            result_ += '"';
        }
        result_ += '>';
        appendEscaped(n.literal());
        result_.append("</code></pre>\n");
        break;
    case NodeKind::htmlBlock:
        result_.append(n.literal());
        result_ += '\n';
        break;
    case NodeKind::paragraph:
        result_.append("<p");
        appendLine(n);
        result_ += '>';
        break;
    case NodeKind::heading: {
        const std::int64_t level = n.headingLevel();
        std::string id = "heading-" + std::to_string(++headingCounter_);
        result_.append("<h");
        appendNumber(result_, level);
        result_.append(" id=\"");
        result_.append(id);
        result_ += '"';
        const std::int64_t line = n.startLine().value_or(0);
        result_.append(" data-line=\"");
        appendNumber(result_, line);
        result_.append("\">");
        headings_.emplace_back(std::move(id), level, std::string(), line);
        inHeading_ = true;
        break;
    }
    case NodeKind::thematicBreak:
        result_.append("<hr");
        appendLine(n);
        result_.append(" />\n");
        break;

    // ---- tables
    case NodeKind::table:
        alignments_ = n.columnAlignments();
        rowsEntered_ = 0;
        result_.append("<table");
        appendLine(n);
        result_.append(">\n");
        break;
    case NodeKind::tableHeader:
        headerFirst_ = ++rowsEntered_ == 1;
        inHeaderRow_ = true;
        cellIndex_ = 0;
        result_.append("<thead>\n<tr>\n");
        break;
    case NodeKind::tableRow:
        // The first body row follows the header row directly.
        if (++rowsEntered_ == 2 && headerFirst_) result_.append("<tbody>\n");
        cellIndex_ = 0;
        result_.append("<tr>\n");
        break;
    case NodeKind::tableCell: {
        result_.append(inHeaderRow_ ? "<th" : "<td");
        const std::size_t index = cellIndex_++;
        switch (index < alignments_.size() ? alignments_[index] : ColumnAlignment::none) {
        case ColumnAlignment::left: result_.append(" align=\"left\""); break;
        case ColumnAlignment::center: result_.append(" align=\"center\""); break;
        case ColumnAlignment::right: result_.append(" align=\"right\""); break;
        case ColumnAlignment::none: break;
        }
        result_ += '>';
        bodyCellEntered_ = !inHeaderRow_;
        break;
    }

    // ---- inlines
    case NodeKind::text: {
        const std::string_view literal = n.literal();
        if (firstInBodyCell && isRowSpanMarker(n, literal)) break;
        plain(literal);
        if (!inAlternativeText()) appendEscaped(literal);
        break;
    }
    case NodeKind::softBreak:
        plain(" ");
        if (!inAlternativeText()) result_ += '\n';
        break;
    case NodeKind::lineBreak:
        plain("\n");
        if (!inAlternativeText()) result_.append("<br />\n");
        break;
    case NodeKind::code: {
        const std::string_view literal = n.literal();
        plain("`");
        plain(literal);
        plain("`");
        if (inAlternativeText()) break;
        result_.append("<code>");
        appendEscaped(literal);
        result_.append("</code>");
        break;
    }
    case NodeKind::htmlInline:
    case NodeKind::customInline: {
        const std::string_view literal = n.literal();
        plain(literal);
        // A custom inline's own text is not written; only that of its children.
        if (kind == NodeKind::htmlInline && !inAlternativeText()) result_.append(literal);
        break;
    }
    case NodeKind::emphasis:
        if (!inAlternativeText()) result_.append("<em>");
        break;
    case NodeKind::strong:
        if (!inAlternativeText()) result_.append("<strong>");
        break;
    case NodeKind::strikethrough:
        plain("~");
        if (!inAlternativeText()) result_.append("<del>");
        break;
    case NodeKind::link:
        if (inAlternativeText()) break;
        result_.append("<a href=\"");
        appendResolvedAddress(n.destination().value_or(""));
        result_ += '"';
        if (auto title = n.title()) {
            result_.append(" title=\"");
            appendEscaped(*title);
            result_ += '"';
        }
        result_ += '>';
        break;
    case NodeKind::image: {
        // The image's children write its alternative text; an image inside it is plain text.
        if (imageDepth_++ > 0) break;
        const std::string_view source = n.destination().value_or("");
        result_.append("<img src=\"");
        if (options_.inlineImages)
            appendEscaped(inlineImageData(source, options_.baseURL, imageBudget_));
        else
            appendResolvedAddress(source);
        result_.append("\" alt=\"");
        break;
    }
    default: break;
    }
}

void CustomHTMLFormatter::exit(Markdown::NodeKind kind, Markdown::Node n) {
    bodyCellEntered_ = false;
    switch (kind) {
    case NodeKind::blockQuote: result_.append("</blockquote>\n"); break;
    case NodeKind::bulletList: result_.append("</ul>\n"); break;
    case NodeKind::orderedList: result_.append("</ol>\n"); break;
    case NodeKind::item: result_.append("</li>\n"); break;
    case NodeKind::paragraph: result_.append("</p>\n"); break;
    case NodeKind::heading:
        inHeading_ = false;
        result_.append("</h");
        appendNumber(result_, headings_.back().level);
        result_.append(">\n");
        break;
    case NodeKind::table: result_.append("</table>\n"); break;
    case NodeKind::tableHeader:
        inHeaderRow_ = false;
        result_.append("</tr>\n</thead>\n");
        break;
    case NodeKind::tableRow:
        result_.append("</tr>\n");
        if (!n.nextSibling()) result_.append("</tbody>\n");
        break;
    case NodeKind::tableCell: result_.append(inHeaderRow_ ? "</th>\n" : "</td>\n"); break;
    case NodeKind::emphasis:
        if (!inAlternativeText()) result_.append("</em>");
        break;
    case NodeKind::strong:
        if (!inAlternativeText()) result_.append("</strong>");
        break;
    case NodeKind::strikethrough:
        plain("~");
        if (!inAlternativeText()) result_.append("</del>");
        break;
    case NodeKind::link:
        if (!inAlternativeText()) result_.append("</a>");
        break;
    case NodeKind::image:
        if (--imageDepth_ > 0) break;
        result_ += '"';
        if (auto title = n.title()) {
            result_.append(" title=\"");
            appendEscaped(*title);
            result_ += '"';
        }
        result_.append(" />");
        break;
    default: break;
    }
}

} // namespace QuenfoldKit::MarkdownHTMLService

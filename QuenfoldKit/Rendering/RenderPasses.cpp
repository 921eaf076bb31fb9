#include "RenderPasses.hpp"

#include "KeptSpans.hpp"
#include "PassMatchers.hpp"
#include "Text/LocatedMatches.hpp"
#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace QuenfoldKit::MarkdownHTMLService {

using Platform::RegexMatch;

namespace {

constexpr auto npos = std::string_view::npos;

bool isLineEnd(char c) noexcept { return c == '\n' || c == '\r'; }

// The start of the line that holds a position, for positions that only grow: each is looked
// for backwards, no further than the position asked before.
class LineStarts {
public:
    explicit LineStarts(std::string_view text) : text_(text) {}
    std::size_t startOf(std::size_t pos) {
        std::size_t p = pos;
        while (p > asked_ && !isLineEnd(text_[p - 1])) --p;
        if (p > asked_ || (p > 0 && isLineEnd(text_[p - 1]))) start_ = p;
        asked_ = pos;
        return start_;
    }
    // How many ">" the blanks and markers that begin the line of `pos` hold: the block quotes
    // the line stands in.
    std::size_t quoteMarkers(std::size_t pos) {
        const std::size_t start = startOf(pos);
        if (start != countedLine_) {
            countedLine_ = start;
            markers_ = 0;
            for (std::size_t i = start; i < pos && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '>'); ++i)
                markers_ += text_[i] == '>';
        }
        return markers_;
    }

private:
    std::string_view text_;
    std::size_t asked_ = 0, start_ = 0;
    std::size_t countedLine_ = npos, markers_ = 0;
};

// The prefix that the lines after the first of a block carry, when `first`, what stands before
// the block on its first line, is made of container markers only: blanks, ">" and list item
// markers, which later lines carry as blanks of their width. Otherwise none.
std::optional<std::string> continuationPrefix(std::string_view first) {
    std::string prefix(first);
    for (std::size_t i = 0; i < prefix.size();) {
        const char c = prefix[i];
        if (c == ' ' || c == '\t' || c == '>') {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (c == '-' || c == '+' || c == '*') {
            end = i + 1;
        } else {
            while (end < prefix.size() && end - i < 9 && prefix[end] >= '0' && prefix[end] <= '9') ++end;
            if (end == i || end >= prefix.size() || (prefix[end] != '.' && prefix[end] != ')')) return std::nullopt;
            ++end;
        }
        if (end >= prefix.size() || (prefix[end] != ' ' && prefix[end] != '\t')) return std::nullopt;
        prefix.replace(i, end - i, end - i, ' ');
        i = end;
    }
    return prefix;
}

// A formula written as whole lines, "$$" first on its line after container markers and last on
// its line: a fenced "math" block, each of its lines carrying the container's prefix, or false
// when the formula is not written so. `body` holds nothing but text and code.
bool appendMathBlock(std::string& out, const Shield& shield, std::string_view first, std::string_view body,
                     std::string_view afterClose) {
    const auto continued = continuationPrefix(first);
    if (!continued) return false;
    const std::string_view prefix = *continued;
    const std::size_t rest = afterClose.find_first_not_of(" \t");
    if (rest != npos && !isLineEnd(afterClose[rest])) return false;
    std::string source;
    shield.appendAsText(source, body);
    if (prefix.empty()) {
        out.append("```math\n");
        out.append(Platform::Text::trimWhitespaceAndNewlines(source));
        out.append("\n```");
        return true;
    }
    // Each line after the first must carry the prefix, which goes; what is left is trimmed.
    std::string content;
    for (std::size_t pos = 0;;) {
        std::size_t end = source.find_first_of("\r\n", pos);
        if (end == npos) {
            content.append(source, pos);
            break;
        }
        end += source.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        content.append(source, pos, end - pos);
        if (source.compare(end, prefix.size(), prefix) != 0) return false;
        pos = end + prefix.size();
    }
    const std::string_view lines = Platform::Text::trimWhitespaceAndNewlines(content);
    // A fence longer than any run of backticks that begins a line of the formula.
    std::size_t fence = 3;
    for (std::size_t pos = 0; pos <= lines.size();) {
        std::size_t p = pos;
        while (p < lines.size() && p - pos < 3 && lines[p] == ' ') ++p;
        std::size_t run = p;
        while (run < lines.size() && lines[run] == '`') ++run;
        if (run - p >= fence) fence = run - p + 1;
        const std::size_t end = lines.find_first_of("\r\n", pos);
        if (end == npos) break;
        pos = end + (lines.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    out.append(fence, '`');
    out.append("math\n");
    out.append(prefix);
    for (std::size_t pos = 0;;) {
        std::size_t end = lines.find_first_of("\r\n", pos);
        if (end == npos) {
            out.append(lines.substr(pos));
            break;
        }
        end += lines.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        out.append(lines.substr(pos, end - pos));
        out.append(prefix);
        pos = end;
    }
    out += '\n';
    out.append(prefix);
    out.append(fence, '`');
    return true;
}

// Every located match whose body closes what it opens wrapped in the pair of `tag`. The others
// stay as written; a "~" of theirs is escaped, since the parser's strikethrough would otherwise
// take the two and cross the tags between them.
bool wrapMatches(std::string_view text, const std::vector<RegexMatch>& matches, Shield& shield, Shield::Tag tag,
                 std::string& out) {
    return replaceLocated(text, matches, {1}, out, [&](std::string& o, const RegexMatch& m) {
        const std::string_view body = m[1].in(text);
        if (!shield.balanced(body)) {
            if (tag != Shield::Tag::sub) return false;
            o.append("\\~");
            o.append(body);
            o.append("\\~");
            return true;
        }
        shield.open(o, tag);
        o.append(body);
        shield.close(o, tag);
        return true;
    });
}

} // namespace

bool removeFrontMatter(std::string_view text, std::string& out) {
    // The parser skips a byte order mark itself; before front matter it goes with the block.
    const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    auto m = Matchers::frontMatter(text.substr(bom));
    if (!m) return false;
    out.append(text.substr(bom + m->whole().end));
    return true;
}

void protectCode(PassBuffers& text, Shield& shield) {
    text.run([&](std::string_view s, std::string& out) {
        const auto matches = Matchers::fencedCode(s);
        if (matches.empty() && s.find('\0') == npos) return false;
        const Platform::Characters chars(s);
        out.reserve(s.size());
        std::size_t last = 0;
        for (const auto& m : matches) {
            Shield::appendDocumentText(out, s.substr(last, m.whole().begin - last));
            if (chars.onBoundaries(m.whole()))
                shield.cutCode(out, m.whole().in(s), true);
            else
                Shield::appendDocumentText(out, m.whole().in(s));
            last = m.whole().end;
        }
        Shield::appendDocumentText(out, s.substr(last));
        return true;
    });
    text.run([&](std::string_view s, std::string& out) {
        return replaceLocated(s, Matchers::inlineCode(s), {0}, out, [&](std::string& o, const RegexMatch& m) {
            shield.cutCode(o, m.whole().in(s), false);
        });
    });
}

bool keepAddressesAndTags(std::string_view text, Shield& shield, std::string& out) {
    const auto spans = Matchers::addressesAndTags(text);
    if (spans.empty()) return false;
    out.reserve(text.size());
    std::size_t last = 0;
    for (const auto& span : spans) {
        out.append(text.substr(last, span.begin - last));
        shield.keep(out, span.in(text));
        last = span.end;
    }
    out.append(text.substr(last));
    return true;
}

bool convertDisplayMath(std::string_view text, Shield& shield, std::string& out) {
    LineStarts lines(text);
    return replaceLocated(text, Matchers::displayMath(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        const std::string_view body = m[1].in(text);
        if (!shield.balanced(body) || shield.holdsHTML(body)) return false;
        const std::size_t open = m.whole().begin, start = lines.startOf(open);
        std::string html;
        if (shield.holdsMarkup(body) ||
            !appendMathBlock(html, shield, text.substr(start, open - start), body, text.substr(m.whole().end))) {
            html = R"(<code class="language-math">)";
            shield.appendMath(html, body, lines.quoteMarkers(open));
            html += "</code>";
        }
        shield.writeHTML(o, std::move(html), m.whole().in(text));
        return true;
    });
}

bool convertInlineMath(std::string_view text, Shield& shield, std::string& out) {
    LineStarts lines(text);
    return replaceLocated(text, Matchers::inlineMath(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        const std::string_view body = m[1].in(text);
        if (!shield.balanced(body) || shield.holdsHTML(body)) return false;
        std::string html = R"(<code class="language-math inline">)";
        // Only a formula over several lines needs to know the block quotes it stands in.
        const bool multiline = body.find_first_of("\r\n") != npos;
        shield.appendMath(html, body, multiline ? lines.quoteMarkers(m.whole().begin) : 0);
        html += "</code>";
        shield.writeHTML(o, std::move(html), m.whole().in(text));
        return true;
    });
}

void processFootnotes(PassBuffers& text, Shield& shield) {
    // Definitions: recorded in text order and cut out (the line feed ending each line stays).
    struct Note {
        std::string id;   // as written
        std::string text; // with its placeholders: the later passes still read it
    };
    std::vector<Note> notes;
    text.run([&](std::string_view s, std::string& out) {
        return replaceLocated(s, Matchers::footnoteDefinitions(s), {1, 2}, out, [&](std::string&, const RegexMatch& m) {
            if (!shield.balanced(m.whole().in(s))) return false;
            Note note;
            shield.appendAsText(note.id, m[1].in(s));
            note.text = m[2].in(s);
            notes.push_back(std::move(note));
            return true;
        });
    });
    if (notes.empty()) return;

    text.run([&](std::string_view s, std::string& out) {
        const bool replaced = replaceLocated(s, Matchers::footnoteReferences(s), {1}, out, [&](std::string& o, const RegexMatch& m) {
            if (!shield.balanced(m[1].in(s))) return false;
            std::string id;
            shield.appendAsText(id, m[1].in(s));
            id = Platform::Text::escapeHTML(id);
            std::string html = R"(<sup class="footnote-ref" id="fnref-)";
            html += id;
            html += R"("><a href="#fn-)";
            html += id;
            html += R"(">)";
            html += id;
            html += "</a></sup>";
            shield.writeHTML(o, std::move(html), m.whole().in(s));
            return true;
        });
        if (!replaced) out.append(s);

        // The list is raw HTML to the parser: a note's text is written literally, its code too.
        out += '\n';
        shield.open(out, Shield::Tag::footnotes);
        out += '\n';
        shield.open(out, Shield::Tag::footnoteList);
        out += '\n';
        for (const auto& note : notes) {
            const std::string id = Platform::Text::escapeHTML(note.id);
            const std::size_t item = shield.openPair(out, "<li id=\"fn-" + id + "\"><p>", Shield::Inside::literal);
            out.append(note.text);
            shield.closePair(out, "&#160;<a href=\"#fnref-" + id + "\" class=\"footnote-backref\">&#8617;</a></p></li>", item);
            out += '\n';
        }
        shield.close(out, Shield::Tag::footnoteList);
        out += '\n';
        shield.close(out, Shield::Tag::footnotes);
        out += '\n';
        return true;
    });
}

bool convertHighlights(std::string_view text, Shield& shield, std::string& out) {
    return wrapMatches(text, Matchers::highlights(text), shield, Shield::Tag::mark, out);
}

bool convertSuperscripts(std::string_view text, Shield& shield, std::string& out) {
    return wrapMatches(text, Matchers::superscripts(text), shield, Shield::Tag::sup, out);
}

bool convertSubscripts(std::string_view text, Shield& shield, std::string& out) {
    return wrapMatches(text, Matchers::subscripts(text), shield, Shield::Tag::sub, out);
}

bool restoreCode(std::string_view text, const Shield& shield, std::string& out) {
    if (text.find('\0') == npos) return false;
    out.reserve(text.size() + text.size() / 2);
    shield.appendRestored(out, text);
    return true;
}

} // namespace QuenfoldKit::MarkdownHTMLService

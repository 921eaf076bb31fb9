/*
 * Finds the byte ranges of a Markdown text that hold inline link tails, reference-definition
 * destinations and titles, autolinks and raw HTML tags or comments, reading them as the parser's
 * link and tag scanners do. addressesAndTags walks the text once, jumping between line starts,
 * "<", "]" and U+0000 placeholders, and hands each candidate to a Reader method that returns the
 * end of a match or `none`. The Reader methods build on one another: linkTail and definitionTail
 * are made of spaceOnOneLine, destination and title, and these step over a placeholder as one
 * unit. The only state kept across calls is the Reader's cached position of an HTML comment's
 * close.
 */
#include "KeptSpans.hpp"

#include "Text/Backslashes.hpp"
#include "Text/ByteCursors.hpp"

namespace QuenfoldKit::MarkdownHTMLService::Matchers {

using Platform::ByteRange;

namespace {

// The largest size_t, which no position in the text can equal; every reader returns it for "no
// match".
constexpr std::size_t none = static_cast<std::size_t>(-1);

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) noexcept { return c == '\n' || c == '\r'; }
bool isASCIIAlpha(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isASCIIDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isASCIIPunctuation(char c) noexcept {
    // The four ranges cover every printable ASCII character that is neither a letter, a digit nor
    // the blank, so a backslash before any of them is an escape.
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
// What a destination may not hold: ASCII controls and the blank.
bool isControlOrSpace(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

// Reads the text the way the parser's link and tag scanners do, from a position on; every
// reader returns the position after what it read, or `none`.
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    std::size_t size() const noexcept { return t_.size(); }
    // Past the end this gives '\0', the same byte that opens a placeholder, so callers that must
    // tell the end of the text from a placeholder also compare against size().
    char at(std::size_t p) const noexcept { return p < t_.size() ? t_[p] : '\0'; }

    // The end of the placeholder or doubled U+0000 at `p`.
    std::size_t placeholderEnd(std::size_t p) const noexcept {
        // Two adjacent U+0000 bytes are a doubled one and span two bytes. Otherwise the
        // placeholder runs to the next U+0000 inclusive: for "\0ab\0" at 0 the close is 3 and the
        // end 4. An unclosed one runs to the end of the text.
        if (at(p + 1) == '\0') return p + 2;
        const std::size_t close = t_.find('\0', p + 1);
        return close == std::string_view::npos ? t_.size() : close + 1;
    }
    std::size_t lineEnd(std::size_t p) const noexcept {
        // CR LF counts as one line end; a position not on a line end is returned unchanged.
        if (at(p) == '\r' && at(p + 1) == '\n') return p + 2;
        return isLineEnd(at(p)) ? p + 1 : p;
    }
    std::size_t blanks(std::size_t p) const noexcept {
        while (p < t_.size() && isBlank(t_[p])) ++p;
        return p;
    }
    // Blanks with at most one line end among them; `lines` tells whether there was one.
    std::size_t spaceOnOneLine(std::size_t p, bool& sawSpace) const noexcept {
        // For " \n  x" from 0: blanks reach 1, the line end reaches 2, blanks reach 4, and 'x' is
        // not a line end, so 4 is returned with sawSpace set. The comment above calls the flag
        // `lines`, but it is set whenever anything was passed, blank or line end.
        const std::size_t start = p;
        p = blanks(p);
        const std::size_t afterLine = lineEnd(p);
        if (afterLine != p) {
            p = blanks(afterLine);
            if (isLineEnd(at(p))) return none; // a blank line ends everything
        }
        sawSpace = p != start;
        return p;
    }

    // "<...>" or a run without blanks and controls whose parentheses balance.
    std::size_t destination(std::size_t p) const noexcept {
        // The angle form may be empty and may hold blanks and parentheses, but not "<" or a line
        // end; a placeholder inside is skipped by setting p to its last byte before the loop's
        // ++p.
        if (at(p) == '<') {
            for (++p; p < t_.size(); ++p) {
                const char c = t_[p];
                if (c == '>') return p + 1;
                if (c == '<' || isLineEnd(c)) return none;
                if (c == '\0') p = placeholderEnd(p) - 1;
                else if (c == '\\' && isASCIIPunctuation(at(p + 1))) ++p;
            }
            return none;
        }
        const std::size_t start = p;
        // In the bare form parentheses must balance, at most 32 deep; an unmatched ")" ends the
        // destination without being part of it. For "a(b)c)" depth goes 1 and back to 0, and
        // reading stops at the last ")", position 5.
        int depth = 0;
        while (p < t_.size()) {
            const char c = t_[p];
            if (c == '\0') {
                p = placeholderEnd(p);
                continue;
            }
            if (isControlOrSpace(c)) break;
            if (c == '\\' && isASCIIPunctuation(at(p + 1))) {
                p += 2;
                continue;
            }
            if (c == '(') {
                if (++depth > 32) return none;
            } else if (c == ')') {
                if (depth == 0) break;
                --depth;
            }
            ++p;
        }
        // An empty bare destination is no destination.
        return depth == 0 && p > start ? p : none;
    }

    // A title in double quotes, single quotes or parentheses; no blank line inside.
    std::size_t title(std::size_t p) const noexcept {
        const char open = at(p);
        const char close = open == '(' ? ')' : open;
        // Inside a parenthesized title an unescaped "(" ends the match as a failure; the quoted
        // forms take any other character.
        if (open != '"' && open != '\'' && open != '(') return none;
        for (++p; p < t_.size(); ++p) {
            const char c = t_[p];
            if (c == close) return p + 1;
            if (c == '\\' && isASCIIPunctuation(at(p + 1))) {
                ++p;
            } else if (c == '\0') {
                p = placeholderEnd(p) - 1;
            } else if (open == '(' && c == '(') {
                return none;
            } else if (isLineEnd(c)) {
                // A title may continue onto the next line, but a blank line or the end of the text
                // after a line break fails it.
                const std::size_t next = blanks(lineEnd(p));
                if (isLineEnd(at(next)) || next >= t_.size()) return none;
                p = next - 1;
            }
        }
        return none;
    }

    // "(" destination, title ")" of an inline link, from the "(".
    std::size_t linkTail(std::size_t p) const noexcept {
        bool space = false;
        p = spaceOnOneLine(p + 1, space);
        if (p == none) return none;
        // "()" is a complete link tail with no destination.
        if (at(p) == ')') return p + 1;
        p = destination(p);
        if (p == none) return none;
        const std::size_t afterDestination = spaceOnOneLine(p, space);
        if (afterDestination == none) return none;
        p = afterDestination;
        // A title is read only when blanks or a line end separated it from the destination;
        // without them the next character must be ")".
        if (space && (at(p) == '"' || at(p) == '\'' || at(p) == '(')) {
            p = title(p);
            if (p == none) return none;
            p = spaceOnOneLine(p, space);
            if (p == none) return none;
        }
        return at(p) == ')' ? p + 1 : none;
    }

    // After "[label]:" at `p`: the destination and title of a reference definition, which end
    // their line.
    std::size_t definitionTail(std::size_t p) const noexcept {
        bool space = false;
        p = spaceOnOneLine(p, space);
        if (p == none) return none;
        // The destination may follow the colon directly, as in "[a]:/u", since spaceOnOneLine
        // needs no space.
        p = destination(p);
        if (p == none) return none;
        const std::size_t destinationEnd = p;
        // Decided before the title is tried: if a title is present but does not end its line, the
        // definition still holds with the destination alone, as long as the destination ended its
        // line; for "/u 'x' y" neither holds and the result is `none`.
        const bool destinationEndsLine = isLineEnd(at(blanks(p))) || blanks(p) >= t_.size();
        const std::size_t beforeTitle = spaceOnOneLine(p, space);
        if (beforeTitle != none && space) {
            const std::size_t titleEnd = title(beforeTitle);
            if (titleEnd != none) {
                const std::size_t after = blanks(titleEnd);
                if (after >= t_.size() || isLineEnd(at(after))) return titleEnd;
            }
        }
        return destinationEndsLine ? destinationEnd : none;
    }

    // "[label]:" of a reference definition at `p`, which is the first thing on its line; not a
    // footnote's "[^".
    std::size_t definitionLabel(std::size_t p) const noexcept {
        // A footnote's "[^" is left to other code; only plain labels are read here.
        if (at(p) != '[' || at(p + 1) == '^') return none;
        bool text = false;
        // The label is read for at most about a thousand bytes, must hold some character other
        // than blanks, may run across lines but not across a blank line, and may not contain an
        // unescaped "[".
        for (std::size_t q = p + 1, length = 0; q < t_.size() && length <= 999; ++q, ++length) {
            const char c = t_[q];
            if (c == ']') return text && at(q + 1) == ':' ? q + 2 : none;
            if (c == '[') return none;
            if (c == '\\' && isASCIIPunctuation(at(q + 1))) {
                ++q;
                text = true;
            } else if (isLineEnd(c)) {
                const std::size_t next = blanks(lineEnd(q));
                if (next >= t_.size() || isLineEnd(at(next))) return none;
                q = next - 1;
            } else if (!isBlank(c)) {
                text = true;
            }
        }
        return none;
    }

    // Where the content of a line starts once block quote markers, list markers and blanks
    // are passed.
    std::size_t afterContainerMarkers(std::size_t p) const noexcept {
        // Markers may nest on one line: for "> - 1. [a]: /u" the loop passes ">", "-" and "1." and
        // returns the position of "[". A list marker counts only when a blank follows it, and an
        // ordered one has at most nine digits.
        while (true) {
            const std::size_t b = blanks(p);
            const char c = at(b);
            if (c == '>') {
                p = b + 1;
            } else if ((c == '-' || c == '+' || c == '*') && isBlank(at(b + 1))) {
                p = b + 1;
            } else if (isASCIIDigit(c)) {
                std::size_t d = b;
                while (isASCIIDigit(at(d)) && d - b < 9) ++d;
                if ((at(d) != '.' && at(d) != ')') || !isBlank(at(d + 1))) return b;
                p = d + 1;
            } else {
                return b;
            }
        }
    }

    // "<scheme:...>" or "<address@host>", from the "<".
    std::size_t autolink(std::size_t p) const noexcept {
        // A scheme is a letter followed by letters, digits, "+", "." or "-", two to 32 characters
        // in all, then ":" and a run free of "<", blanks and controls up to ">".
        std::size_t q = p + 1;
        if (isASCIIAlpha(at(q))) {
            std::size_t s = q + 1;
            while (s < t_.size() && s - q < 32 && (isASCIIAlpha(t_[s]) || isASCIIDigit(t_[s]) || t_[s] == '+' || t_[s] == '.' || t_[s] == '-'))
                ++s;
            if (s - q >= 2 && at(s) == ':') {
                for (++s; s < t_.size(); ++s) {
                    const char c = t_[s];
                    if (c == '>') return s + 1;
                    if (c == '<' || isControlOrSpace(c)) break;
                }
            }
        }
        // An e-mail address: a local part, "@" and labels of letters, digits and hyphens.
        std::size_t s = q;
        auto local = [](char c) {
            return isASCIIAlpha(c) || isASCIIDigit(c) || (c != '"' && c != '(' && c != ')' && c != ',' && c != ':' &&
                                                          c != ';' && c != '<' && c != '>' && c != '@' && c != '[' &&
                                                          c != '\\' && c != ']' && isASCIIPunctuation(c));
        };
        while (s < t_.size() && local(t_[s])) ++s;
        if (s == q || at(s) != '@') return none;
        ++s;
        // Each domain label holds one to 63 letters, digits or hyphens and neither starts nor ends
        // with a hyphen; labels are joined by "." and the last is followed by ">".
        while (true) {
            const std::size_t label = s;
            while (s < t_.size() && s - label < 63 && (isASCIIAlpha(t_[s]) || isASCIIDigit(t_[s]) || t_[s] == '-')) ++s;
            if (s == label || t_[label] == '-' || t_[s - 1] == '-') return none;
            if (at(s) == '>') return s + 1;
            if (at(s) != '.') return none;
            ++s;
        }
    }

    // An HTML open or closing tag or comment, from the "<".
    std::size_t tag(std::size_t p) const noexcept {
        if (t_.compare(p, 4, "<!--") == 0) {
            // The first "-->" after each opener; once there is none, there is none for later ones.
            if (commentClose_ != std::string_view::npos && commentClose_ < p + 4) commentClose_ = t_.find("-->", p + 4);
            return commentClose_ == std::string_view::npos ? none : commentClose_ + 3;
        }
        std::size_t q = p + 1;
        const bool closing = at(q) == '/';
        if (closing) ++q;
        if (!isASCIIAlpha(at(q))) return none;
        while (isASCIIAlpha(at(q)) || isASCIIDigit(at(q)) || at(q) == '-') ++q;
        // A closing tag holds only its name and optional space before ">".
        if (closing) {
            bool space = false;
            q = spaceOnOneLine(q, space);
            return q != none && at(q) == '>' ? q + 1 : none;
        }
        while (true) {
            bool space = false;
            q = spaceOnOneLine(q, space);
            if (q == none) return none;
            if (at(q) == '>') return q + 1;
            if (at(q) == '/') return at(q + 1) == '>' ? q + 2 : none;
            const char c = at(q);
            // Every attribute needs space before its name; an attribute without "=" goes back to
            // the top of the loop for the next attribute or the tag's end.
            if (!space || !(isASCIIAlpha(c) || c == '_' || c == ':')) return none;
            while (isASCIIAlpha(at(q)) || isASCIIDigit(at(q)) || at(q) == '_' || at(q) == '.' || at(q) == ':' || at(q) == '-') ++q;
            const std::size_t beforeValue = spaceOnOneLine(q, space);
            if (beforeValue == none || at(beforeValue) != '=') continue;
            q = spaceOnOneLine(beforeValue + 1, space);
            if (q == none) return none;
            const char quote = at(q);
            if (quote == '"' || quote == '\'') {
                // A quoted value runs to the next matching quote, wherever it lies.
                const std::size_t close = t_.find(quote, q + 1);
                if (close == std::string_view::npos) return none;
                q = close + 1;
            } else {
                const std::size_t start = q;
                // An unquoted value may not be empty and stops at space, controls, quotes, "=",
                // "<", ">" and "`".
                while (q < t_.size() && !isControlOrSpace(t_[q]) && t_[q] != '"' && t_[q] != '\'' && t_[q] != '=' &&
                       t_[q] != '<' && t_[q] != '>' && t_[q] != '`')
                    ++q;
                if (q == start) return none;
            }
        }
    }

private:
    std::string_view t_;
    // Starting at 0 makes the first comment opener always search, since 0 lies before any opener's
    // p + 4.
    mutable std::size_t commentClose_ = 0;
};

} // namespace

std::vector<ByteRange> addressesAndTags(std::string_view text) {
    std::vector<ByteRange> out;
    // Without "<" or "]" nothing here can match.
    if (text.find_first_of("<]") == std::string_view::npos) return out;
    const Reader r(text);
    // Only line starts, "<", "]" and placeholders can begin anything.
    ByteCursors<5> next(text, {'<', ']', '\0', '\n', '\r'});
    for (std::size_t i = 0, lineStart = 0; i < text.size();) {
        // A reference definition is tried only at a line start, after its container markers, and
        // only when its "[" is not escaped. The range recorded starts after the colon and covers
        // the destination and title.
        if (i == lineStart) {
            const std::size_t label = r.afterContainerMarkers(i);
            const std::size_t colon = r.definitionLabel(label);
            if (colon != none && !behindOddBackslashes(text, label)) {
                const std::size_t end = r.definitionTail(colon);
                if (end != none) {
                    out.push_back({colon, end});
                    // Scanning resumes at the end of the definition; the line end that follows is
                    // still found by `next` and starts the following line.
                    i = end;
                    continue;
                }
            }
        }
        i = next.at(i);
        if (i == ByteCursors<5>::npos) break;
        const char c = text[i];
        std::size_t end = none;
        if (c == '<' && !behindOddBackslashes(text, i)) {
            end = r.autolink(i);
            if (end == none) end = r.tag(i);
            if (end != none) out.push_back({i, end});
        } else if (c == ']' && r.at(i + 1) == '(' && !behindOddBackslashes(text, i)) {
            end = r.linkTail(i + 1);
            if (end != none) out.push_back({i + 1, end});
        } else if (c == '\0') {
            // A placeholder is passed whole, so a "<" or "]" inside it never starts a match.
            end = r.placeholderEnd(i);
        } else if (isLineEnd(c)) {
            // Recording the new line start is what lets the next turn try a reference definition
            // there.
            end = lineStart = r.lineEnd(i);
        }
        // A failed candidate moves on by one byte so that its characters can still begin later
        // matches.
        i = end != none ? end : i + 1;
    }
    return out;
}

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

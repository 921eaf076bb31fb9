#include "BracketBounds.hpp"

#include "CmarkExtensionTypes.hpp"

#include <cmark-gfm.h>
// The texts are read and replaced in place, in the node layout of the one release that the tree
// already reads (see requireNodeLayout).
#include <cmark-gfm/buffer.h>
#include <cmark-gfm/node.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace QuenfoldKit::Markdown {

namespace {

constexpr std::size_t none = std::string_view::npos;

// The character classes of the inline parser: its ASCII punctuation (what a backslash escapes),
// its spaces, and the blanks and line breaks of its scanners.
bool isPunct(char c) noexcept {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isSpaceChar(char c) noexcept { return isSpace(c) || c == '\v' || c == '\f'; }

// The parser closes no code span whose backticks are longer, and takes no longer link label.
constexpr std::size_t longestCodeFence = 80;
constexpr std::size_t maxLabelLength = 1000;

// The first occurrence of `pattern` at or after a position, for positions that only grow.
class Next {
public:
    Next(std::string_view text, std::string_view pattern) noexcept : text_(text), pattern_(pattern) {}
    std::size_t from(std::size_t at) noexcept {
        if (at < asked_ || (found_ != none && at > found_)) found_ = text_.find(pattern_, at);
        asked_ = at;
        return found_;
    }

private:
    std::string_view text_, pattern_;
    std::size_t asked_ = none, found_ = none;
};

// Where a "]" may be no closer for the parser: the ends of the code spans, raw HTML, autolinks
// and inline-link addresses and titles that could begin at a position. Each end is the last
// position such a construct could reach, never less than the one the parser would find.
class Constructs {
public:
    explicit Constructs(std::string_view text) : text_(text) {
        lastRun_.fill(none);
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '`') {
                ++i;
                continue;
            }
            const std::size_t run = runAt(i);
            if (run <= longestCodeFence) lastRun_[run] = i;
            i += run;
        }
    }

    std::size_t runAt(std::size_t at) const noexcept {
        std::size_t i = at;
        while (i < text_.size() && text_[i] == '`') ++i;
        return i - at;
    }

    // A code span opened by `length` backticks at `at` ends at the next run of as many; the last
    // such run is as far as it can reach.
    std::size_t codeSpan(std::size_t at, std::size_t length) const noexcept {
        if (length == 0 || length > longestCodeFence) return none;
        const std::size_t last = lastRun_[length];
        return last != none && last > at ? last : none;
    }

    // Where the next run of exactly `length` backticks from `from` begins, the closer of a code
    // span opened just before; none when there is none.
    std::size_t closingRun(std::size_t from, std::size_t length) const noexcept {
        if (codeSpan(from, length) == none) return none;
        for (std::size_t i = text_.find('`', from);; i = text_.find('`', i)) {
            const std::size_t run = runAt(i);
            if (run == length) return i;
            i += run;
        }
    }

    // The "]" that ends a link label at the "[" at `at`, as the parser scans one: none when a
    // "[" comes first or the label grows too long.
    std::size_t label(std::size_t at) const noexcept {
        std::size_t length = 0;
        for (std::size_t i = at + 1; i < text_.size() && length <= maxLabelLength;) {
            const char c = text_[i];
            if (c == ']') return i;
            if (c == '[') return none;
            const std::size_t step = c == '\\' && i + 1 < text_.size() && isPunct(text_[i + 1]) ? 2 : 1;
            i += step;
            length += step;
        }
        return none;
    }

    // Raw HTML or an autolink at the "<" at `at`. Either ends at a ">": an autolink, a closing tag
    // and a declaration at the first; a comment, a processing instruction and a CDATA section at
    // the first that their end marker holds; an opening tag at the first outside quoted attribute
    // values, before any "<" outside them. Each begins with a letter, "/", "!", "?" or a character
    // of an e-mail address after the "<".
    std::size_t markup(std::size_t at) noexcept {
        const std::string_view rest = text_.substr(at);
        if (rest.size() < 2 || !opensMarkup(rest[1])) return none;
        std::size_t end = greater_.from(at + 1);
        const auto reach = [&](std::size_t marker, std::size_t length) {
            if (marker != none) end = end == none ? marker + length - 1 : std::max(end, marker + length - 1);
        };
        if (rest.starts_with("<!--"))
            reach(comment_.from(at + 2), 3);
        else if (rest.starts_with("<![CDATA["))
            reach(cdata_.from(at + 9), 3);
        else if (rest.starts_with("<?"))
            reach(instruction_.from(at + 2), 2);
        else if (!rest.starts_with("<!"))
            reach(openingTag(at), 1);
        return end;
    }

    // An inline link's address and title after the "(" at `at`, as the parser scans them: the
    // closing ")", or none when the parser would take no inline link there.
    std::size_t inlineLink(std::size_t at) const noexcept {
        const std::size_t n = text_.size();
        const std::size_t start = spaceChars(at + 1);
        std::size_t i = start;
        if (i < n && text_[i] == '<') {
            for (++i;;) {
                if (i >= n) return none;
                const char c = text_[i];
                if (c == '>') break;
                if (c == '\n' || c == '<') return none;
                i += c == '\\' ? 2 : 1;
            }
            if (++i >= n) return none;
        } else {
            for (std::size_t parens = 0; i < n;) {
                const char c = text_[i];
                if (c == '\\' && i + 1 < n && isPunct(text_[i + 1])) {
                    i += 2;
                } else if (c == '(') {
                    if (++parens > 32) return none;
                    ++i;
                } else if (c == ')') {
                    if (parens == 0) break;
                    --parens;
                    ++i;
                } else if (isSpace(c)) {
                    if (i == start) return none;
                    break;
                } else {
                    ++i;
                }
            }
            if (i >= n) return none;
        }
        const std::size_t title = spaceChars(i);
        const std::size_t afterTitle = title == i ? title : title + titleLength(title);
        const std::size_t close = spaceChars(afterTitle);
        return close < n && text_[close] == ')' ? close : none;
    }

private:
    static bool opensMarkup(char c) noexcept {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return alphanumeric || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != none;
    }

    std::size_t spaceChars(std::size_t at) const noexcept {
        while (at < text_.size() && isSpaceChar(text_[at])) ++at;
        return at;
    }

    // A link title at `at`: between double or single quotes, or parentheses, where a backslash
    // keeps a closing character inside. The longest such prefix, as the parser's scanner takes
    // it; 0 when there is none.
    std::size_t titleLength(std::size_t at) const noexcept {
        const char open = text_[at];
        if (open != '"' && open != '\'' && open != '(') return 0;
        const char close = open == '(' ? ')' : open;
        std::size_t last = none;
        for (std::size_t i = at + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            const bool escaped = text_[i - 1] == '\\';
            if (c == close) {
                if (!escaped) return i - at + 1;
                last = i;
            } else if (open == '(' && c == '(' && !escaped) {
                break;
            }
        }
        return last == none ? 0 : last - at + 1;
    }

    // The ">" that ends an opening tag at the "<" at `at`, outside its quoted values; a quote that
    // nothing closes is taken as a character like any other.
    std::size_t openingTag(std::size_t at) const noexcept {
        for (std::size_t i = at + 1; i < text_.size();) {
            const char c = text_[i];
            if (c == '>') return i;
            if (c == '<') return none;
            if (c == '"' || c == '\'') {
                const std::size_t close = text_.find(c, i + 1);
                i = close == none ? i + 1 : close + 1;
            } else {
                ++i;
            }
        }
        return none;
    }

    std::string_view text_;
    std::array<std::size_t, longestCodeFence + 1> lastRun_;
    Next greater_{text_, ">"}, comment_{text_, "-->"}, instruction_{text_, "?>"}, cdata_{text_, "]]>"};
};

// The positions of the image openers past the bound, in order. Positions fit in 32 bits, as the
// parser's own do: the stack takes 16 bytes an opener, where the parser takes some 200.
std::vector<std::uint32_t> openersPastTheBound(std::string_view text) {
    struct Opener {
        std::uint32_t at;
        std::uint32_t reach; // the furthest a construct that begins after the opener may hide a "]"
        bool image, token;   // an image opener; surely one for the parser
    };
    std::vector<Opener> open;
    // The image openers among them, from the first: those surely outside code, raw HTML and link
    // addresses, where a backslash changes nothing else, and the others.
    std::vector<std::uint32_t> sureImages, otherImages;
    std::vector<std::uint32_t> past;
    Constructs constructs(text);
    // Before this position the parser may be inside a construct that began earlier; from here on
    // it surely reads tokens, so a code span that opens here is surely one and is skipped whole.
    std::size_t tokensFrom = 0;
    const auto mayHide = [&](std::size_t end) {
        if (end == none) return;
        tokensFrom = std::max(tokensFrom, end + 1);
        if (!open.empty()) open.back().reach = std::max<std::uint32_t>(open.back().reach, static_cast<std::uint32_t>(end));
    };
    bool escaping = false; // the character before is a backslash that escapes the next one
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool escaped = escaping;
        escaping = c == '\\' && !escaped;
        if (c == '`') {
            // An escaped backtick is a character; the rest of its run may open a span.
            const std::size_t run = constructs.runAt(i), from = escaped ? i + 1 : i, length = run - escaped;
            if (i >= tokensFrom) {
                const std::size_t close = constructs.closingRun(from + length, length);
                i = close == none ? i + run : close + length;
            } else {
                mayHide(constructs.codeSpan(from, length));
                i += run;
            }
            continue;
        }
        if (escaped) {
            ++i;
            continue;
        }
        if (c == '<') {
            mayHide(constructs.markup(i));
        } else if (c == '!' && i + 1 < text.size() && text[i + 1] == '[' && (i + 2 >= text.size() || text[i + 2] != '^')) {
            (i >= tokensFrom ? sureImages : otherImages).push_back(static_cast<std::uint32_t>(open.size()));
            open.push_back({static_cast<std::uint32_t>(i), 0, true, i >= tokensFrom});
            i += 2;
            continue;
        } else if (c == '[') {
            open.push_back({static_cast<std::uint32_t>(i), 0, false, i >= tokensFrom});
        } else if (c == ']') {
            // It closes the last opener unless something that began after that one may hide it.
            if (!open.empty() && open.back().reach < i) {
                if (open.back().image) (open.back().token ? sureImages : otherImages).pop_back();
                open.pop_back();
            }
            // A link may close here, and its walk meets the image openers left open: those past
            // the bound, the latest first and those where a backslash may stand in code or raw
            // HTML last, become link openers.
            while (sureImages.size() + otherImages.size() > maxOpenImageOpeners) {
                std::vector<std::uint32_t>& images = sureImages.empty() ? otherImages : sureImages;
                open[images.back()].image = false;
                past.push_back(open[images.back()].at);
                images.pop_back();
            }
            // What an inline link or a reference's label after the "]" takes in.
            if (i + 1 < text.size() && text[i + 1] == '(') mayHide(constructs.inlineLink(i + 1));
            if (i + 1 < text.size() && text[i + 1] == '[') mayHide(constructs.label(i + 1));
        }
        ++i;
    }
    std::sort(past.begin(), past.end());
    return past;
}

} // namespace

std::optional<std::string> withImageOpenersBounded(std::string_view text) {
    std::size_t openers = 0;
    for (std::size_t i = text.find("!["); i != none && openers <= maxOpenImageOpeners; i = text.find("![", i + 2)) ++openers;
    if (openers <= maxOpenImageOpeners) return std::nullopt;
    // The parser reads the text without the blanks and line breaks at its end.
    std::string_view inlines = text;
    while (!inlines.empty() && isSpace(inlines.back())) inlines.remove_suffix(1);
    const std::vector<std::uint32_t> past = openersPastTheBound(inlines);
    if (past.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size() + past.size());
    std::size_t from = 0;
    for (const std::size_t at : past) {
        out.append(text, from, at - from);
        out += '\\';
        from = at;
    }
    out.append(text, from);
    return out;
}

void boundImageOpeners(cmark_node* root) {
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (event != CMARK_EVENT_ENTER ||
            (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_HEADING && type != CMARK_NODE_TABLE_CELL))
            continue;
        cmark_strbuf& content = node->content;
        if (!content.ptr || content.size <= 0) continue;
        const auto bounded = withImageOpenersBounded(
            {reinterpret_cast<const char*>(content.ptr), static_cast<std::size_t>(content.size)});
        if (bounded)
            cmark_strbuf_set(&content, reinterpret_cast<const unsigned char*>(bounded->data()),
                             static_cast<bufsize_t>(bounded->size()));
    }
    cmark_iter_free(iter);
}

} // namespace QuenfoldKit::Markdown

#include "PassMatchers.hpp"

#include "Platform/Text.hpp"
#include "Text/Backslashes.hpp"
#include "Text/ByteCursors.hpp"

#include <algorithm>
#include <array>

namespace QuenfoldKit::MarkdownHTMLService::Matchers {

using Platform::ByteRange;
using Platform::RegexMatch;

// The hand-written matchers below stand in for patterns whose lazy spans make the regex
// engine rescan to the end of the text from every opener that has no closer, which is
// quadratic on large texts. Each finds exactly the engine's matches; the tests compare them
// with the patterns on generated texts.

namespace {

constexpr auto npos = std::string_view::npos;

// The engine's "\s": the White_Space property.
bool isSpace(char32_t c) noexcept { return Platform::Text::isUnicodeWhiteSpace(c); }

// The engine's line terminators for "(?m)^" and "(?m)$".
bool isLineTerminator(char32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The length of the line terminator (\n, \v, \f, \r, U+0085, U+2028, U+2029) at `pos`, or 0.
std::size_t lineTerminatorLength(std::string_view text, std::size_t pos) noexcept {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x0A && b <= 0x0D) return 1;
    if (b == 0xC2) return pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x85 ? 2 : 0;
    if (b == 0xE2 && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        const auto c = static_cast<unsigned char>(text[pos + 2]);
        return c == 0xA8 || c == 0xA9 ? 3 : 0;
    }
    return 0;
}

std::size_t codePointLength(std::string_view text, std::size_t pos) noexcept {
    std::size_t p = pos;
    Platform::Text::decodeUTF8(text, p);
    return p - pos;
}

char32_t codePointAt(std::string_view text, std::size_t pos) noexcept { return Platform::Text::decodeUTF8(text, pos); }

char32_t codePointBefore(std::string_view text, std::size_t pos) noexcept {
    std::size_t start = Platform::Text::previousCodePointStart(text, pos);
    return Platform::Text::decodeUTF8(text, start);
}

RegexMatch match(std::initializer_list<ByteRange> groups) { return RegexMatch(std::vector<ByteRange>(groups)); }

// True when a blank line (a line of nothing but blanks and tabs) begins after the line end at
// `pos`: "\n", "\r\n" or a lone "\r", then blanks, then a line end again.
bool blankLineAfter(std::string_view text, std::size_t pos) noexcept {
    std::size_t p = pos + (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1);
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    return p < text.size() && (text[p] == '\n' || text[p] == '\r');
}

// Whether a blank line begins at a line end within a range, for ranges whose starts and ends
// only grow: each line end of the text is looked at once at most, and only inside the ranges.
class BlankLines {
public:
    explicit BlankLines(std::string_view text) : text_(text), ends_(text, {'\n', '\r'}) {}
    bool within(std::size_t begin, std::size_t end) {
        if (found_ != npos && found_ >= begin) return found_ < end;
        for (std::size_t p = std::max(begin, scanned_), q; (q = ends_.at(p)) < end; p = q + 1) {
            if (blankLineAfter(text_, q)) {
                found_ = q;
                scanned_ = q + 1;
                return true;
            }
        }
        found_ = npos;
        scanned_ = std::max(scanned_, end);
        return false;
    }

private:
    std::string_view text_;
    ByteCursors<2> ends_;
    std::size_t scanned_ = 0;  // no blank line begins before it, from the first start asked on
    std::size_t found_ = npos; // a blank line's line end at or after the last start asked
};
} // namespace

// "^---\s*\n[\s\S]*?\n---\s*\n", which can only match at the start of the text. The engine
// backtracks the first greedy "\s*" through the blank run after "---" and scans lazily to the
// end of the text from each split, which is quadratic on a long blank run without a closer.
// Which match it finds is decided by the last "\n" of each blank run, so one scan gives it.
std::optional<RegexMatch> frontMatter(std::string_view text) {
    if (text.substr(0, 3) != "---") return std::nullopt;
    // Scans the blank run from `pos`; returns its end and sets `afterFeed` to just past its last
    // "\n" (0 when it holds none) and `feeds` to how many it holds.
    auto blankRun = [&](std::size_t pos, std::size_t& afterFeed, std::size_t& feeds) {
        afterFeed = 0;
        feeds = 0;
        while (pos < text.size()) {
            std::size_t next = pos;
            const char32_t c = Platform::Text::decodeUTF8(text, next);
            if (!isSpace(c)) break;
            if (c == '\n') {
                afterFeed = next;
                ++feeds;
            }
            pos = next;
        }
        return pos;
    };
    // The end of a closing "\n---\s*\n" at `q`, or 0 when none starts there.
    auto closer = [&](std::size_t q) -> std::size_t {
        if (text.substr(q, 4) != "\n---") return 0;
        std::size_t end = 0, feeds = 0;
        blankRun(q + 4, end, feeds);
        return end;
    };
    std::size_t body = 0, feeds = 0;
    const std::size_t runEnd = blankRun(3, body, feeds);
    if (!feeds) return std::nullopt;
    // A candidate whose blank run holds no "\n" fails, and the next one starts past that run.
    for (std::size_t q = text.find("\n---", body); q != npos; q = text.find("\n---", q + 1))
        if (const std::size_t end = closer(q)) return match({{0, end}});
    // With a shorter first "\s*", the body may also start with the run's own last "\n", which
    // matters only when "---" follows it directly.
    if (feeds >= 2 && body == runEnd)
        if (const std::size_t end = closer(body - 1)) return match({{0, end}});
    return std::nullopt;
}

// "(?m)(^`{3,}|^~{3,})[^\n]*\n[\s\S]*?\1[ \t]*$": an opener run of L fence characters at a
// line start; the rest of its line up to "\n"; then the first later line that ends (blanks
// aside) in k of the same character, where k is L, or, when no later line ends in that many,
// the most any later line ends in (at least 3): the engine backtracks into "{3,}".
std::vector<RegexMatch> fencedCode(std::string_view text) {
    std::vector<RegexMatch> out;
    if (text.find("```") == npos && text.find("~~~") == npos) return out;

    // Only the lines that can take part are kept: openers, which begin with three or more fence
    // characters, and, per fence character, the positions where "(?m)$" holds after a run of
    // three or more of it (blanks aside). Most lines of a large text are neither.
    struct Closer {
        std::size_t at;       // the terminator's position, or the text's size
        std::size_t runCount; // the length of the fence run that ends the line
    };
    std::array<std::vector<Closer>, 2> closers; // backticks, tildes
    std::vector<std::size_t> openers;
    auto addEnd = [&](std::size_t at) {
        std::size_t e = at;
        while (e > 0 && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
        if (e == 0 || (text[e - 1] != '`' && text[e - 1] != '~')) return;
        const char fence = text[e - 1];
        std::size_t s = e;
        while (s > 0 && text[s - 1] == fence) --s;
        if (e - s >= 3) closers[fence == '~'].push_back({at, e - s});
    };
    auto addStart = [&](std::size_t start) {
        if (text.compare(start, 3, "```") == 0 || text.compare(start, 3, "~~~") == 0) openers.push_back(start);
    };
    addStart(0);
    // From one byte that may begin a terminator to the next: in well-formed UTF-8 no continuation
    // byte equals a terminator's first byte.
    ByteCursors<6> leads(text, {'\n', '\v', '\f', '\r', '\xC2', '\xE2'});
    for (std::size_t i = leads.at(0); i != npos; i = leads.at(i + 1)) {
        const std::size_t len = lineTerminatorLength(text, i);
        if (!len) continue;
        addEnd(i);
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!crlf && i + len < text.size()) addStart(i + len);
        i += len - 1;
    }
    addEnd(text.size());

    // For each fence character, the longest run any of its closers from index j on has.
    std::array<std::vector<std::size_t>, 2> suffixMax;
    for (int f = 0; f < 2; ++f) {
        const auto& list = closers[f];
        suffixMax[f].assign(list.size() + 1, 0);
        for (std::size_t j = list.size(); j-- > 0;) suffixMax[f][j] = std::max(suffixMax[f][j + 1], list[j].runCount);
    }

    std::size_t from = 0;
    std::array<std::size_t, 2> endIndex{0, 0};
    for (std::size_t start : openers) {
        if (start < from) continue;
        const char c = text[start];
        std::size_t run = start;
        while (run < text.size() && text[run] == c) ++run;
        const std::size_t L = run - start;
        const std::size_t nl = text.find('\n', run);
        if (nl == npos) continue;
        const std::size_t body = nl + 1;
        const int f = c == '~';
        const auto& list = closers[f];
        // Candidate line ends lie at or after the body's start.
        std::size_t& j = endIndex[f];
        while (j < list.size() && list[j].at < body) ++j;
        const std::size_t most = suffixMax[f][j];
        if (most < 3) continue;
        const std::size_t k = std::min(L, most);
        std::size_t m = j;
        while (list[m].runCount < k) ++m;
        out.push_back(match({{start, list[m].at}, {start, start + k}}));
        from = list[m].at;
    }
    return out;
}

// "(?<!`)(`+)(?!`)(.*?)(?<!`)(\1)(?!`)" with "." matching line breaks: a whole backtick run,
// then the next run of exactly the same length.
std::vector<RegexMatch> inlineCode(std::string_view text) {
    std::vector<RegexMatch> out;
    struct Run {
        std::size_t begin, end;
    };
    std::vector<Run> runs;
    for (std::size_t i = text.find('`'); i != npos; i = text.find('`', i)) {
        std::size_t e = i;
        while (e < text.size() && text[e] == '`') ++e;
        runs.push_back({i, e});
        i = e;
    }
    if (runs.size() < 2) return out;
    // The next run of the same length, found right to left.
    std::vector<std::size_t> next(runs.size(), npos);
    std::vector<std::size_t> lastOfLength;
    for (std::size_t r = runs.size(); r-- > 0;) {
        const std::size_t len = runs[r].end - runs[r].begin;
        if (lastOfLength.size() <= len) lastOfLength.resize(len + 1, npos);
        next[r] = lastOfLength[len];
        lastOfLength[len] = r;
    }
    for (std::size_t r = 0; r < runs.size();) {
        const std::size_t n = next[r];
        if (n == npos) {
            ++r;
            continue;
        }
        out.push_back(match({{runs[r].begin, runs[n].end}, {runs[r].begin, runs[r].end}, {runs[r].end, runs[n].begin}, {runs[n].begin, runs[n].end}}));
        r = n + 1;
    }
    return out;
}

// Patterns::displayMath: the first unescaped "$$" at least one character after the opener; an
// opener whose closer lies behind a blank line opens nothing, and the next "$$" may open. When an
// opener finds no closer, no later one can.
std::vector<RegexMatch> displayMath(std::string_view text) {
    std::vector<RegexMatch> out;
    auto unescaped = [&](std::size_t from) {
        std::size_t at = text.find("$$", from);
        while (at != npos && behindOddBackslashes(text, at)) at = text.find("$$", at + 1);
        return at;
    };
    BlankLines blank(text);
    for (std::size_t open = unescaped(0); open != npos && open + 2 < text.size();) {
        const std::size_t body = open + 2;
        const std::size_t close = unescaped(body + codePointLength(text, body));
        if (close == npos) break;
        if (blank.within(body, close)) {
            open = unescaped(open + 1);
            continue;
        }
        out.push_back(match({{open, close + 2}, {body, close}}));
        open = unescaped(close + 2);
    }
    return out;
}

// Patterns::inlineMath: an opener "$" not after a "$", not escaped and not before white space;
// the first later "$" (at least one character on) not after white space, not escaped and not
// before a "$", with no blank line between them. Whether a "$" closes does not depend on the
// opener, so the closers are found once, and once an opener finds none, no later one can.
std::vector<RegexMatch> inlineMath(std::string_view text) {
    std::vector<RegexMatch> out;
    std::vector<std::size_t> closers;
    for (std::size_t j = text.find('$', 1); j != npos; j = text.find('$', j + 1))
        if (!isSpace(codePointBefore(text, j)) && (j + 1 >= text.size() || text[j + 1] != '$') && !behindOddBackslashes(text, j))
            closers.push_back(j);
    auto opens = [&](std::size_t i) {
        return !(i > 0 && text[i - 1] == '$') && i + 1 < text.size() && !isSpace(codePointAt(text, i + 1)) &&
               !behindOddBackslashes(text, i);
    };
    BlankLines blank(text);
    std::size_t next = 0; // the first closer not yet passed
    for (std::size_t open = text.find('$'); open != npos;) {
        if (!opens(open)) {
            open = text.find('$', open + 1);
            continue;
        }
        const std::size_t body = open + 1, from = body + codePointLength(text, body);
        while (next < closers.size() && closers[next] < from) ++next;
        if (next == closers.size()) break;
        const std::size_t close = closers[next];
        if (blank.within(body, close)) {
            open = text.find('$', open + 1);
            continue;
        }
        out.push_back(match({{open, close + 1}, {body, close}}));
        open = text.find('$', close + 1);
    }
    return out;
}

// "(?m)^\[\^([^\]]+)\]:\s+(.+)$": at a line start "[^", an identifier running to the first "]"
// (line breaks included), ":", white space, and the rest of a line. "\s+" is greedy: the text
// begins after the whole white-space run, or, when that run reaches the end of the text, at
// the last character of it that "." can match.
std::vector<RegexMatch> footnoteDefinitions(std::string_view text) {
    std::vector<RegexMatch> out;
    if (text.find("[^") == npos) return out;
    std::size_t from = 0, bracket = 0;
    bool noBracket = false;
    auto lineStartAt = [&](std::size_t i) {
        if (i == 0) return true;
        const char32_t before = codePointBefore(text, i);
        if (!isLineTerminator(before)) return false;
        return !(before == '\r' && text[i] == '\n');
    };
    for (std::size_t i = text.find("[^"); i != npos; i = text.find("[^", i + 1)) {
        if (i < from || !lineStartAt(i)) continue;
        const std::size_t id = i + 2;
        if (!noBracket && bracket < id) {
            bracket = text.find(']', id);
            if (bracket == npos) noBracket = true;
        }
        if (noBracket) break;
        if (bracket == id || bracket + 1 >= text.size() || text[bracket + 1] != ':') continue;
        const std::size_t ws = bracket + 2;
        std::size_t q = ws;
        while (q < text.size() && isSpace(codePointAt(text, q))) q += codePointLength(text, q);
        if (q == ws) continue;
        if (q == text.size()) {
            // Give back white space until "." can start on it, keeping at least one for "\s+".
            std::size_t back = q;
            bool found = false;
            while (back > ws) {
                const std::size_t start = Platform::Text::previousCodePointStart(text, back, ws);
                if (start == ws) break;
                if (!isLineTerminator(codePointAt(text, start))) {
                    q = start;
                    found = true;
                    break;
                }
                back = start;
            }
            if (!found) continue;
        }
        std::size_t e = q;
        while (e < text.size() && !isLineTerminator(codePointAt(text, e))) e += codePointLength(text, e);
        out.push_back(match({{i, e}, {id, bracket}, {q, e}}));
        from = e;
    }
    return out;
}

// Patterns::footnoteReference: an unescaped "[^", then at least one character up to the first "]".
std::vector<RegexMatch> footnoteReferences(std::string_view text) {
    std::vector<RegexMatch> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find("[^", from);
        if (open == npos) break;
        const std::size_t close = text.find(']', open + 2);
        if (close == npos) break;
        if (close == open + 2 || behindOddBackslashes(text, open)) {
            from = open + 1;
            continue;
        }
        out.push_back(match({{open, close + 1}, {open + 2, close}}));
        from = close + 1;
    }
    return out;
}

// Patterns::highlight: "==" that is a whole run of two "=" and not escaped, a body of characters
// other than "=" that holds no blank line, and another such run directly after it. Runs of "="
// split the text into bodies; an opener's body is the one up to the next run, so each body is
// read once.
std::vector<RegexMatch> highlights(std::string_view text) {
    std::vector<RegexMatch> out;
    auto runEnd = [&](std::size_t p) {
        while (p < text.size() && text[p] == '=') ++p;
        return p;
    };
    // A run's first "==" is the first "==" at or after its start.
    std::size_t open = text.find("==");
    while (open != npos) {
        const std::size_t body = runEnd(open);
        const std::size_t next = text.find('=', body);
        if (next == npos) break;
        const std::size_t after = runEnd(next);
        bool delimits = body - open == 2 && after - next == 2 && !behindOddBackslashes(text, open) &&
                        !behindOddBackslashes(text, next);
        const std::string_view inside = text.substr(body, next - body);
        for (std::size_t p = inside.find_first_of("\r\n"); delimits && p != npos; p = inside.find_first_of("\r\n", p + 1))
            delimits = !blankLineAfter(text, body + p);
        if (delimits) {
            out.push_back(match({{open, after}, {body, next}}));
            open = text.find("==", after);
        } else {
            // The run that ends this body may open the next one.
            open = after - next >= 2 ? next : text.find("==", after);
        }
    }
    return out;
}

namespace {
// "(?<!M)M(?!\s)([^\sM]+?)(?<!\s)M(?!M)" for the marker M, neither M escaped: the shortest run
// of characters that are neither white space nor M, closed by an M that no M follows.
std::vector<RegexMatch> delimitedRuns(std::string_view text, char marker) {
    std::vector<RegexMatch> out;
    for (std::size_t i = text.find(marker); i != npos; i = text.find(marker, i + 1)) {
        if ((i > 0 && text[i - 1] == marker) || behindOddBackslashes(text, i)) continue;
        const std::size_t body = i + 1;
        std::size_t j = body;
        while (j < text.size() && text[j] != marker && !isSpace(codePointAt(text, j))) j += codePointLength(text, j);
        if (j == body || j >= text.size() || text[j] != marker) continue;
        if ((j + 1 < text.size() && text[j + 1] == marker) || behindOddBackslashes(text, j)) continue;
        out.push_back(match({{i, j + 1}, {body, j}}));
        i = j; // the search goes on after the closer
    }
    return out;
}
} // namespace

std::vector<RegexMatch> superscripts(std::string_view text) { return delimitedRuns(text, '^'); }
std::vector<RegexMatch> subscripts(std::string_view text) { return delimitedRuns(text, '~'); }

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

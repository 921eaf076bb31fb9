/*
 * Writes and reads the placeholders that stand in a shielded text for code, kept text, a pass's
 * HTML and tag pairs, and turns them back into text. The writing methods (cutCode, keep,
 * writeHTML, openPair, closePair) store their content in arena_, record an Entry in entries_ and
 * append a numbered placeholder to the caller's buffer; open and close append a lettered
 * placeholder with no entry. Every reading method goes through visit, which splits a text into
 * plain text, document U+0000, fixed tags and entries, and then decides per piece what to emit or
 * check. Entry numbers only mean something to the Shield that wrote them, so a text must be read
 * by the Shield that built it.
 */
#include "Shield.hpp"

#include "Platform/Text.hpp"

#include <array>

namespace QuenfoldKit {

namespace {

constexpr auto npos = std::string_view::npos;

struct TagHTML {
    std::string_view open, close;
    Shield::Inside inside;
};

// The row order must match Shield::Tag, because a tag's ordinal picks both its row and its
// letters; the third field is the Inside that appendRestored applies between the pair. Example:
// Tag::sup is 4, so its row gives "<sup>" and "</sup>", and its letters are 'i' and 'j'.
constexpr std::array<TagHTML, 8> tagHTML{{
    {R"(<ins class="critic critic-add">)", "</ins>", Shield::Inside::markdown},
    {R"(<del class="critic critic-del">)", "</del>", Shield::Inside::markdown},
    {R"(<mark class="critic critic-mark">)", "</mark>", Shield::Inside::markdown},
    {"<mark>", "</mark>", Shield::Inside::escaped},
    {"<sup>", "</sup>", Shield::Inside::escaped},
    {"<sub>", "</sub>", Shield::Inside::escaped},
    {R"(<section class="footnotes">)", "</section>", Shield::Inside::markdown},
    {"<ol>", "</ol>", Shield::Inside::markdown},
}};

// A fixed tag is U+0000, one letter and U+0000: "a" + 2 * tag opens it, the next letter closes.
constexpr char firstTagLetter = 'a';
// With eight rows the letters run from 'a' to 'p'; visit reads any of them between two U+0000 as a
// tag, with even offsets opening and odd ones closing.
constexpr char lastTagLetter = firstTagLetter + 2 * tagHTML.size() - 1;

// Each name starts with an upper-case letter, so it never looks like a tag letter, and visit picks
// candidates by that first letter ('C', 'K', 'H', 'O'); a new name needs a case there.
constexpr std::string_view codeBlockName = "CODEBLOCK_";
constexpr std::string_view codeSpanName = "CODEINLINE_";
constexpr std::string_view keptName = "KEPT_";
constexpr std::string_view htmlName = "HTML_";
constexpr std::string_view openName = "OPEN_";
constexpr std::string_view closeName = "CLOSE_";

void appendTagPlaceholder(std::string& out, char letter) {
    out += '\0';
    out += letter;
    out += '\0';
}

// Math is written into the parser's text with entities wherever the parser would read a
// character as Markdown: a backslash escape or line break, emphasis, a code span,
// strikethrough, a table cell, and at a line start whatever may begin a block. Each entity comes out of the parser as
// the character itself. Characters that it reads literally stay as they are.
class MathWriter {
public:
    // quoteMarkers is how many ">" a line start may pass through unescaped, one for each block
    // quote that holds the formula.
    MathWriter(std::string& out, std::size_t quoteMarkers) : out_(out), quoteMarkers_(quoteMarkers) {}

    void text(std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Beyond the piece comes markup or the end of the formula, both punctuation to the parser.
            put(s[i], i > 0 ? s[i - 1] : '<', i + 1 < s.size() ? s[i + 1] : '<');
        }
    }
    // Markup is copied unescaped and ends any line start, so the character right after it is never
    // handled as the start of a block.
    void markup(std::string_view html) {
        out_.append(html);
        state_ = State::inLine;
    }

private:
    enum class State { inLine, prefix };

    static bool isASCIIPunctuation(char c) noexcept {
        return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    }
    static bool isASCIIAlphanumeric(char c) noexcept {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    // Named entities for the five HTML-special characters and a decimal one for the rest, so '*'
    // becomes "&#42;"; every caller passes an ASCII character, so the cast gives its code point.
    void entity(char c) {
        switch (c) {
        case '&': out_.append("&amp;"); return;
        case '<': out_.append("&lt;"); return;
        case '>': out_.append("&gt;"); return;
        case '"': out_.append("&quot;"); return;
        case '\'': out_.append("&#39;"); return;
        default:
            out_.append("&#");
            out_.append(std::to_string(static_cast<int>(c)));
            out_ += ';';
        }
    }
    // A line break switches to the line-start state; there, blanks and up to quoteMarkers ">" pass
    // unchanged, and the first other character becomes an entity when it is ASCII punctuation or a
    // digit, since such a character could open a block. With quoteMarkers 1, "\n> > -x" becomes
    // "\n> &gt; -x".
    void put(char c, char before, char after) {
        if (c == '\n' || c == '\r') {
            out_ += c;
            state_ = State::prefix;
            markersLeft_ = quoteMarkers_;
            return;
        }
        if (state_ == State::prefix) {
            if (c == ' ' || c == '\t') {
                out_ += c;
                return;
            }
            if (c == '>' && markersLeft_ > 0) {
                --markersLeft_;
                out_ += c;
                return;
            }
            state_ = State::inLine;
            if (isASCIIPunctuation(c) || (c >= '0' && c <= '9')) {
                entity(c);
                return;
            }
        }
        // Past the line start, HTML specials and the delimiters *, ~, | and ` always become
        // entities; a backslash and an underscore depend on their neighbours. "\alpha" keeps its
        // backslash, while "\{" and a backslash that ends the piece become "&#92;".
        bool literal = true;
        switch (c) {
        case '&': case '<': case '>': case '"': case '\'': case '*': case '~': case '|': case '`': literal = false; break;
        // An escape, or a hard line break before a line end.
        case '\\': literal = !isASCIIPunctuation(after) && after != '\n' && after != '\r'; break;
        // Between two letters or digits an underscore neither opens nor closes emphasis.
        case '_': literal = isASCIIAlphanumeric(before) && isASCIIAlphanumeric(after); break;
        default: break;
        }
        if (literal)
            out_ += c;
        else
            entity(c);
    }

    std::string& out_;
    std::size_t quoteMarkers_;
    // markersLeft_ counts the ">" still allowed at the current line start; state_ starts inLine,
    // so the formula's first character is not handled as a line start.
    std::size_t markersLeft_ = 0;
    State state_ = State::inLine;
};

} // namespace

// One unit that visit hands to its callback: text points into the visited string and entry into
// entries_, which stays valid only while entries_ does not grow.
struct Shield::Piece {
    enum class Kind { text, nul, entry, open, close };
    static Piece of(std::string_view text) { return {Kind::text, text, nullptr, 0}; }
    Kind kind;
    std::string_view text; // kind text
    const Entry* entry;
    std::size_t index; // kind entry: its index; open and close: the tag
};

// Copies the text up to and including each U+0000 and then adds a second one, so "x\0y" becomes
// "x\0\0y" and visit later reads the pair as one document U+0000.
void Shield::appendDocumentText(std::string& out, std::string_view text) {
    for (std::size_t pos = 0;;) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, nul + 1 - pos));
        out += '\0';
        pos = nul + 1;
    }
}

template <class Visit>
void Shield::visit(std::string_view text, Visit&& onPiece) const {
    // Matches the name, 1 to 19 decimal digits and a closing U+0000, and returns the length past
    // the opening U+0000 with the closing one included; it returns 0 on any mismatch or on an
    // index not below entries_.size(). "HTML_12\0" gives index 12 and length 8.
    auto named = [&](std::string_view rest, std::string_view name, std::size_t& index) -> std::size_t {
        if (!rest.starts_with(name)) return 0;
        std::size_t end = name.size(), n = 0;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9' && end - name.size() < 19)
            n = n * 10 + static_cast<std::size_t>(rest[end++] - '0');
        if (end == name.size() || end >= rest.size() || rest[end] != '\0' || n >= entries_.size()) return 0;
        index = n;
        return end + 1;
    };
    // Each round emits the plain text before the next U+0000 and then reads what follows it, in
    // this order: a second U+0000, a tag letter, a named entry, or else the U+0000 itself as text.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == npos) {
            onPiece(Piece::of(text.substr(pos)));
            return;
        }
        if (nul > pos) onPiece(Piece::of(text.substr(pos, nul - pos)));
        const std::string_view rest = text.substr(nul + 1);
        if (!rest.empty() && rest[0] == '\0') {
            onPiece(Piece{Piece::Kind::nul, {}, nullptr, 0});
            pos = nul + 2;
            continue;
        }
        if (rest.size() >= 2 && rest[0] >= firstTagLetter && rest[0] <= lastTagLetter && rest[1] == '\0') {
            const auto letter = static_cast<std::size_t>(rest[0] - firstTagLetter);
            // Letter 'i' is offset 8, so it opens row 4; 'j' is offset 9 and closes that row.
            onPiece(Piece{letter % 2 ? Piece::Kind::close : Piece::Kind::open, {}, nullptr, letter / 2});
            pos = nul + 3;
            continue;
        }
        std::size_t index = 0, length = 0;
        switch (rest.empty() ? '\0' : rest[0]) {
        case 'C':
            // The three names differ before their digits, so at most one can match; the loop stops
            // at the first that does.
            for (std::string_view name : {codeBlockName, codeSpanName, closeName})
                if ((length = named(rest, name, index))) break;
            break;
        case 'K': length = named(rest, keptName, index); break;
        case 'H': length = named(rest, htmlName, index); break;
        case 'O': length = named(rest, openName, index); break;
        default: break;
        }
        if (length) {
            onPiece(Piece{Piece::Kind::entry, {}, &entries_[index], index});
            pos = nul + 1 + length;
        } else {
            onPiece(Piece::of(text.substr(nul, 1))); // no pass writes a lone U+0000
            pos = nul + 1;
        }
    }
}

// Returns the arena offset and length of what it appended. Placeholders are resolved only when
// asText is set; otherwise the part is stored byte for byte.
std::pair<std::size_t, std::size_t> Shield::store(std::string_view part, bool asText) {
    const std::size_t at = arena_.size();
    if (!asText || part.find('\0') == npos) {
        arena_.append(part);
    } else {
        // What the part refers to lies in the arena itself, which may move as it grows.
        std::string resolved;
        appendAsText(resolved, part);
        arena_.append(resolved);
    }
    return {at, arena_.size() - at};
}

// Records an entry and writes its placeholder: U+0000, the kind's name, the entry's index in
// decimal, and U+0000. The thirteenth entry, if it is HTML, is written "\0HTML_12\0". Each call
// appends one entry, so the number in a placeholder always names its own entry; the index is
// returned.
std::size_t Shield::add(std::string& out, Kind kind, Inside inside, std::size_t pair,
                        std::pair<std::size_t, std::size_t> text, std::pair<std::size_t, std::size_t> source) {
    const std::size_t n = entries_.size();
    std::string_view name;
    switch (kind) {
    case Kind::codeBlock: name = codeBlockName; break;
    case Kind::codeSpan: name = codeSpanName; break;
    case Kind::kept: name = keptName; break;
    case Kind::html: name = htmlName; break;
    case Kind::open: name = openName; break;
    case Kind::close: name = closeName; break;
    }
    entries_.push_back(Entry{kind, inside, pair, text.first, text.second, source.first, source.second});
    out += '\0';
    out.append(name);
    // Twenty digits hold any 64-bit value, and the do-while writes "0" for index 0.
    char digits[20];
    std::size_t d = sizeof digits, v = n;
    do digits[--d] = static_cast<char>('0' + v % 10); while (v /= 10);
    out.append(digits + d, sizeof digits - d);
    out += '\0';
    return n;
}

// A block is stored as it is, while a span, which comes from the current text, has its
// placeholders resolved to what they stood for.
void Shield::cutCode(std::string& out, std::string_view part, bool block) {
    add(out, block ? Kind::codeBlock : Kind::codeSpan, Inside::markdown, 0, store(part, !block));
}

// The part is stored resolved to text, so appendRestored treats it as plain text under the pairs
// around it.
void Shield::keep(std::string& out, std::string_view part) {
    add(out, Kind::kept, Inside::markdown, 0, store(part, true));
}

// The HTML becomes the entry's text, which appendRestored writes; the resolved part becomes its
// source, which appendAsText writes.
void Shield::writeHTML(std::string& out, std::string html, std::string_view part) {
    const auto text = store(html, false);
    add(out, Kind::html, Inside::markdown, 0, text, store(part, true));
}

// The letter is 'a' plus twice the ordinal, so Tag::mark (3) writes U+0000, 'g', U+0000, and close
// writes 'h'.
void Shield::open(std::string& out, Tag tag) {
    appendTagPlaceholder(out, static_cast<char>(firstTagLetter + 2 * static_cast<int>(tag)));
}

void Shield::close(std::string& out, Tag tag) {
    appendTagPlaceholder(out, static_cast<char>(firstTagLetter + 2 * static_cast<int>(tag) + 1));
}

std::size_t Shield::openPair(std::string& out, std::string html, Inside inside) {
    return add(out, Kind::open, inside, 0, store(html, false));
}

// The close takes its opener's Inside so that both ends move the same counter in appendRestored,
// and it records the opener in pair for balanced; opened must be an index that openPair returned.
void Shield::closePair(std::string& out, std::string html, std::size_t opened) {
    add(out, Kind::close, entries_[opened].inside, opened, store(html, false));
}

bool Shield::balanced(std::string_view part) const {
    // A text without U+0000 holds no pair and counts as balanced.
    if (part.find('\0') == npos) return true;
    // The pairs still open, as tag + 1 for fixed tags and as ~entry for pairs of entries; a few
    // levels fit without an allocation.
    std::array<std::size_t, 16> shallow;
    std::vector<std::size_t> deep;
    // Fixed tags go on the stack as 1 to 8 and entry pairs as the complement of the open's index,
    // a value near the top of std::size_t, so a close of one kind never matches an open of the
    // other.
    std::size_t depth = 0;
    auto push = [&](std::size_t v) {
        if (depth < shallow.size()) shallow[depth] = v;
        else deep.push_back(v);
        ++depth;
    };
    auto pop = [&](std::size_t v) {
        if (depth == 0) return false;
        const std::size_t top = depth <= shallow.size() ? shallow[depth - 1] : deep.back();
        if (top != v) return false;
        if (depth > shallow.size()) deep.pop_back();
        --depth;
        return true;
    };
    bool ok = true;
    // Example: "\0i\0", an open entry 3, its close, "\0j\0" pushes 5 and ~3, then pops ~3 and 5,
    // and is balanced; "\0i\0\0h\0" fails because 'h' pops 4 while 5 is on top. After the first
    // failure the remaining pieces are ignored.
    visit(part, [&](const Piece& p) {
        if (!ok) return;
        if (p.kind == Piece::Kind::open)
            push(p.index + 1);
        else if (p.kind == Piece::Kind::close)
            ok = pop(p.index + 1);
        else if (p.kind == Piece::Kind::entry && p.entry->kind == Kind::open)
            push(~p.index);
        else if (p.kind == Piece::Kind::entry && p.entry->kind == Kind::close)
            ok = pop(~p.entry->pair);
    });
    // Pairs left open, with depth above zero, also make the part unbalanced.
    return ok && depth == 0;
}

bool Shield::holdsHTML(std::string_view part) const {
    // Only entries written by writeHTML count; fixed tags and pair entries do not, and the walk
    // continues to the end even after a match.
    if (part.find('\0') == npos) return false;
    bool found = false;
    visit(part, [&](const Piece& p) { found = found || (p.kind == Piece::Kind::entry && p.entry->kind == Kind::html); });
    return found;
}

bool Shield::holdsMarkup(std::string_view part) const {
    // Code and kept entries are not markup; fixed tags, pair entries and HTML entries are.
    if (part.find('\0') == npos) return false;
    bool found = false;
    visit(part, [&](const Piece& p) {
        found = found || p.kind == Piece::Kind::open || p.kind == Piece::Kind::close ||
                (p.kind == Piece::Kind::entry && p.entry->kind != Kind::codeBlock && p.entry->kind != Kind::codeSpan &&
                 p.entry->kind != Kind::kept);
    });
    return found;
}

void Shield::appendAsText(std::string& out, std::string_view part) const {
    if (part.find('\0') == npos) {
        out.append(part);
        return;
    }
    // A pass's HTML gives back its source; code, kept text and pair entries give their stored
    // text, which for a pair is its HTML; a doubled U+0000 comes out single.
    visit(part, [&](const Piece& p) {
        switch (p.kind) {
        case Piece::Kind::text: out.append(p.text); break;
        case Piece::Kind::nul: out += '\0'; break;
        case Piece::Kind::open: out.append(tagHTML[p.index].open); break;
        case Piece::Kind::close: out.append(tagHTML[p.index].close); break;
        case Piece::Kind::entry: out.append(p.entry->kind == Kind::html ? sourceOf(*p.entry) : textOf(*p.entry)); break;
        }
    });
}

void Shield::appendMath(std::string& out, std::string_view part, std::size_t quoteMarkers) const {
    MathWriter math(out, quoteMarkers);
    // Each text piece, each code or kept text and each document U+0000 is escaped on its own, with
    // its neighbours taken as punctuation. Fixed tags, pair entries and HTML go out raw through
    // markup.
    visit(part, [&](const Piece& p) {
        switch (p.kind) {
        case Piece::Kind::text: math.text(p.text); break;
        case Piece::Kind::nul: math.text(std::string_view("\0", 1)); break;
        case Piece::Kind::open: math.markup(tagHTML[p.index].open); break;
        case Piece::Kind::close: math.markup(tagHTML[p.index].close); break;
        case Piece::Kind::entry:
            if (p.entry->kind == Kind::codeBlock || p.entry->kind == Kind::codeSpan || p.entry->kind == Kind::kept)
                math.text(textOf(*p.entry));
            else
                math.markup(textOf(*p.entry));
            break;
        }
    });
}

void Shield::appendRestored(std::string& out, std::string_view text) const {
    std::size_t escaped = 0, literal = 0;
    // escaped and literal count the open pairs of each Inside, and markdown pairs change neither
    // count. A close at depth 0 leaves the count at 0, and nested pairs do not escape twice.
    auto enter = [&](Inside inside, bool opening) {
        std::size_t& depth = inside == Inside::escaped ? escaped : literal;
        if (inside == Inside::markdown) return;
        if (opening)
            ++depth;
        else if (depth)
            --depth;
    };
    // Inside any literal pair all text is escaped, code included; inside escaped pairs alone, code
    // goes out raw and other text is escaped. In "\0g\0a<b\0h\0" the mark pair is escaped, so
    // "a<b" goes through Platform::Text::appendEscapedHTML between "<mark>" and "</mark>".
    auto appendText = [&](std::string_view s, bool code) {
        if (literal || (escaped && !code))
            Platform::Text::appendEscapedHTML(out, s);
        else
            out.append(s);
    };
    visit(text, [&](const Piece& p) {
        switch (p.kind) {
        case Piece::Kind::text: appendText(p.text, false); break;
        case Piece::Kind::nul: out += '\0'; break;
        case Piece::Kind::open:
            out.append(tagHTML[p.index].open);
            enter(tagHTML[p.index].inside, true);
            break;
        case Piece::Kind::close:
            out.append(tagHTML[p.index].close);
            enter(tagHTML[p.index].inside, false);
            break;
        case Piece::Kind::entry:
            switch (p.entry->kind) {
            case Kind::codeBlock:
            case Kind::codeSpan: appendText(textOf(*p.entry), true); break;
            case Kind::kept: appendText(textOf(*p.entry), false); break;
            // HTML entries and the HTML of pairs are never escaped, whatever pairs surround them.
            case Kind::html: out.append(textOf(*p.entry)); break;
            case Kind::open:
                out.append(textOf(*p.entry));
                enter(p.entry->inside, true);
                break;
            case Kind::close:
                out.append(textOf(*p.entry));
                enter(p.entry->inside, false);
                break;
            }
            break;
        }
    });
}

} // namespace QuenfoldKit

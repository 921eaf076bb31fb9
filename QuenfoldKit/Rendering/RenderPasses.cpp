#include "RenderPasses.hpp"

#include "PassMatchers.hpp"
#include "Text/LocatedMatches.hpp"
#include "Text/PassBuffers.hpp"
#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <utility>

namespace QuenfoldKit::MarkdownHTMLService {

using Platform::RegexMatch;

namespace {

void appendIndex(std::string& out, std::size_t n) { out.append(std::to_string(n)); }

void appendPlaceholder(std::string& out, std::string_view kind, std::size_t n) {
    out += '\0';
    out.append(kind);
    appendIndex(out, n);
    out += '\0';
}

// Cuts the matches out into `blocks`: the last located match gets the next free index.
bool shield(std::string_view text, const std::vector<RegexMatch>& matches, std::string_view kind,
            std::vector<std::string>& blocks, std::string& out) {
    if (matches.empty()) return false;
    const Platform::Characters chars(text);
    std::vector<bool> ok(matches.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) count += (ok[i] = chars.onBoundaries(matches[i].whole()));
    const std::size_t base = blocks.size();
    blocks.resize(base + count);
    out.reserve(text.size());
    std::size_t last = 0, seen = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto& m = matches[i];
        out.append(text.data() + last, m.whole().begin - last);
        if (ok[i]) {
            const std::size_t n = base + (count - 1 - seen++);
            blocks[n] = std::string(m.whole().in(text));
            appendPlaceholder(out, kind, n);
        } else {
            out.append(m.whole().in(text));
        }
        last = m.whole().end;
    }
    out.append(text.data() + last, text.size() - last);
    return true;
}

void wrapEscaped(std::string& out, std::string_view open, std::string_view inner, std::string_view close) {
    out.append(open);
    Platform::Text::appendEscapedHTML(out, inner);
    out.append(close);
}

} // namespace

bool removeFrontMatter(std::string_view text, std::string& out) {
    auto m = Matchers::frontMatter(text);
    if (!m) return false;
    out.append(text.substr(0, m->whole().begin));
    out.append(text.substr(m->whole().end));
    return true;
}

void protectCode(PassBuffers& text, std::vector<std::string>& blocks) {
    text.run([&](std::string_view s, std::string& out) {
        return shield(s, Matchers::fencedCode(s), "CODEBLOCK_", blocks, out);
    });
    text.run([&](std::string_view s, std::string& out) {
        return shield(s, Matchers::inlineCode(s), "CODEINLINE_", blocks, out);
    });
}

bool convertDisplayMath(std::string_view text, std::string& out) {
    return replaceLocated(text, Matchers::displayMath(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        o.append("```math\n");
        o.append(Platform::Text::trimWhitespaceAndNewlines(m[1].in(text)));
        o.append("\n```");
    });
}

bool convertInlineMath(std::string_view text, std::string& out) {
    return replaceLocated(text, Matchers::inlineMath(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        wrapEscaped(o, R"(<code class="language-math inline">)", m[1].in(text), "</code>");
    });
}

void processFootnotes(PassBuffers& text) {
    // Definitions: recorded in text order and cut out (the line feed ending each line stays).
    std::vector<std::pair<std::string, std::string>> notes;
    text.run([&](std::string_view s, std::string& out) {
        return replaceLocated(s, Matchers::footnoteDefinitions(s), {1, 2}, out, [&](std::string&, const RegexMatch& m) {
            notes.emplace_back(std::string(m[1].in(s)), std::string(m[2].in(s)));
        });
    });
    if (notes.empty()) return;

    text.run([&](std::string_view s, std::string& out) {
        const bool replaced = replaceLocated(s, Matchers::footnoteReferences(s), {1}, out, [&](std::string& o, const RegexMatch& m) {
            const std::string id = Platform::Text::escapeHTML(m[1].in(s));
            o.append(R"(<sup class="footnote-ref" id="fnref-)");
            o.append(id);
            o.append(R"("><a href="#fn-)");
            o.append(id);
            o.append(R"(">)");
            o.append(id);
            o.append("</a></sup>");
        });
        if (!replaced) out.append(s);

        out.append("\n<section class=\"footnotes\">\n<ol>\n");
        for (const auto& [id, note] : notes) {
            const std::string eid = Platform::Text::escapeHTML(id);
            out.append("<li id=\"fn-");
            out.append(eid);
            out.append("\"><p>");
            Platform::Text::appendEscapedHTML(out, note);
            out.append("&#160;<a href=\"#fnref-");
            out.append(eid);
            out.append("\" class=\"footnote-backref\">&#8617;</a></p></li>\n");
        }
        out.append("</ol>\n</section>\n");
        return true;
    });
}

bool convertHighlights(std::string_view text, std::string& out) {
    return replaceLocated(text, Matchers::highlights(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        wrapEscaped(o, "<mark>", m[1].in(text), "</mark>");
    });
}

bool convertSuperscripts(std::string_view text, std::string& out) {
    return replaceLocated(text, Matchers::superscripts(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        wrapEscaped(o, "<sup>", m[1].in(text), "</sup>");
    });
}

bool convertSubscripts(std::string_view text, std::string& out) {
    return replaceLocated(text, Matchers::subscripts(text), {1}, out, [&](std::string& o, const RegexMatch& m) {
        wrapEscaped(o, "<sub>", m[1].in(text), "</sub>");
    });
}

bool spellsPlaceholders(std::string_view text) {
    return text.find(std::string_view("\0CODEBLOCK_", 11)) != std::string_view::npos ||
           text.find(std::string_view("\0CODEINLINE_", 12)) != std::string_view::npos;
}

namespace {

// Replacing index by index, every "CODEBLOCK_" and then every "CODEINLINE_" placeholder of
// index n by entry n, left to right without overlap, in linear time (on top of the output's
// size). A placeholder is a cell: the text between two consecutive U+0000 that reads exactly
// "CODEBLOCK_n" or "CODEINLINE_n". Replacing one joins the cells beside it with the entry's own
// first and last cells, which may form a placeholder of a later step, so the text is kept as a
// list of cells, each a list of pieces, with a list per step of the cells that spell its
// placeholder. In a run of adjacent cells of one step, the left-to-right replacement takes every
// other cell, as a delimiter it consumed cannot begin the next match. Text that a step inserts
// or joins is not searched again in that step, nor by any earlier one.
class IndexByIndexRestore {
public:
    IndexByIndexRestore(std::string_view text, const std::vector<std::string>& blocks)
        : blocks_(blocks), entrySegments_(blocks.size()), bucketHead_(2 * blocks.size(), none) {
        std::size_t previous = none;
        std::size_t start = 0;
        while (true) {
            const std::size_t nul = text.find('\0', start);
            const std::size_t end = nul == std::string_view::npos ? text.size() : nul;
            const std::size_t c = newCell(previous);
            addPiece(c, text.substr(start, end - start), false);
            previous = c;
            if (nul == std::string_view::npos) break;
            start = nul + 1;
        }
        for (std::size_t c = 0; c < cells_.size(); ++c) classify(c, -1);
    }

    void run(std::string& out) {
        std::vector<std::size_t> chosen;
        for (std::size_t step = 0; step < bucketHead_.size(); ++step) {
            const auto s = static_cast<std::int64_t>(step);
            chosen.clear();
            for (std::size_t b = bucketHead_[step]; b != none; b = bucket_[b].next) {
                std::size_t c = bucket_[b].cell;
                if (!spells(c, s) || cells_[c].stamp == step + 1) continue;
                while (spells(cells_[c].prev, s)) c = cells_[c].prev;
                for (bool take = true; spells(c, s); c = cells_[c].next, take = !take) {
                    cells_[c].stamp = step + 1;
                    if (take) chosen.push_back(c);
                }
            }
            for (std::size_t c : chosen) replace(c, step / 2, s);
        }
        std::size_t size = 0;
        for (std::size_t c = 0; c != none; c = cells_[c].next) size += cells_[c].length + 1;
        out.reserve(size);
        for (std::size_t c = 0; c != none; c = cells_[c].next) {
            for (std::size_t p = cells_[c].head; p != none; p = pieces_[p].next) out.append(pieces_[p].text);
            if (cells_[c].next != none) out += '\0';
        }
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Piece {
        std::string_view text;
        std::size_t next;
    };
    struct Cell {
        std::size_t prev, next;
        std::size_t head = none, tail = none;
        std::size_t length = 0;
        std::int64_t step = -1; // the step whose placeholder the cell spells, or -1
        std::size_t stamp = 0;  // 1 + the step that last looked at it
        bool alive = true;
    };
    struct BucketEntry {
        std::size_t cell, next;
    };

    bool spells(std::size_t c, std::int64_t step) const {
        return c != none && cells_[c].alive && cells_[c].step == step;
    }

    std::size_t newCell(std::size_t prev) {
        const std::size_t c = cells_.size();
        cells_.push_back(Cell{prev, none});
        if (prev != none) {
            cells_[c].next = cells_[prev].next;
            if (cells_[prev].next != none) cells_[cells_[prev].next].prev = c;
            cells_[prev].next = c;
        }
        return c;
    }

    void addPiece(std::size_t c, std::string_view text, bool atFront) {
        if (text.empty()) return;
        Cell& cell = cells_[c];
        const std::size_t p = pieces_.size();
        pieces_.push_back(Piece{text, none});
        if (cell.head == none) {
            cell.head = cell.tail = p;
        } else if (atFront) {
            pieces_[p].next = cell.head;
            cell.head = p;
        } else {
            pieces_[cell.tail].next = p;
            cell.tail = p;
        }
        cell.length += text.size();
    }

    // Which step's placeholder the cell spells now; later steps list it.
    void classify(std::size_t c, std::int64_t currentStep) {
        Cell& cell = cells_[c];
        cell.step = -1;
        if (cell.prev == none || cell.next == none || cell.length < 11 || cell.length > 32) return;
        char buf[32];
        std::size_t n = 0;
        for (std::size_t p = cell.head; p != none; p = pieces_[p].next) {
            pieces_[p].text.copy(buf + n, pieces_[p].text.size());
            n += pieces_[p].text.size();
        }
        const std::string_view name(buf, n);
        std::size_t tag = 0;
        std::int64_t kind = 0;
        if (name.starts_with("CODEBLOCK_")) tag = 10;
        else if (name.starts_with("CODEINLINE_")) tag = 11, kind = 1;
        else return;
        const std::string_view digits = name.substr(tag);
        if (digits.empty() || digits.size() > 19 || (digits[0] == '0' && digits.size() > 1)) return;
        std::uint64_t index = 0;
        for (char d : digits) {
            if (d < '0' || d > '9') return;
            index = index * 10 + static_cast<std::uint64_t>(d - '0');
        }
        if (index >= blocks_.size()) return;
        cell.step = static_cast<std::int64_t>(2 * index) + kind;
        if (cell.step <= currentStep) return;
        bucket_.push_back(BucketEntry{c, bucketHead_[static_cast<std::size_t>(cell.step)]});
        bucketHead_[static_cast<std::size_t>(cell.step)] = bucket_.size() - 1;
    }

    const std::vector<std::string_view>& segments(std::size_t n) {
        auto& segs = entrySegments_[n];
        if (segs.empty()) {
            const std::string_view e = blocks_[n];
            std::size_t start = 0;
            while (true) {
                const std::size_t nul = e.find('\0', start);
                segs.push_back(e.substr(start, (nul == std::string_view::npos ? e.size() : nul) - start));
                if (nul == std::string_view::npos) break;
                start = nul + 1;
            }
        }
        return segs;
    }

    // Puts entry n in place of cell c with its two delimiters.
    void replace(std::size_t c, std::size_t n, std::int64_t step) {
        const std::vector<std::string_view>& segs = segments(n);
        const std::size_t left = cells_[c].prev, right = cells_[c].next;
        cells_[c].alive = false;
        cells_[left].next = right;
        cells_[right].prev = left;
        addPiece(left, segs.front(), false);
        if (segs.size() == 1) {
            // The entry holds no U+0000: the cells on both sides become one.
            Cell& r = cells_[right];
            if (r.head != none) {
                Cell& l = cells_[left];
                if (l.head == none) l.head = r.head;
                else pieces_[l.tail].next = r.head;
                l.tail = r.tail;
                l.length += r.length;
            }
            r.alive = false;
            const std::size_t after = r.next;
            cells_[left].next = after;
            if (after != none) cells_[after].prev = left;
            classify(left, step);
            return;
        }
        std::size_t previous = left;
        for (std::size_t i = 1; i + 1 < segs.size(); ++i) {
            previous = newCell(previous);
            addPiece(previous, segs[i], false);
            classify(previous, step);
        }
        addPiece(right, segs.back(), true);
        classify(left, step);
        classify(right, step);
    }

    const std::vector<std::string>& blocks_;
    std::vector<std::vector<std::string_view>> entrySegments_;
    std::vector<Cell> cells_;
    std::vector<Piece> pieces_;
    std::vector<std::size_t> bucketHead_;
    std::vector<BucketEntry> bucket_;
};

} // namespace

bool restoreCode(std::string_view text, const std::vector<std::string>& blocks, bool exhaustive, std::string& out) {
    if (blocks.empty()) return false;
    if (exhaustive) {
        IndexByIndexRestore(text, blocks).run(out);
        return true;
    }
    // Every placeholder is intact and no entry holds one, so one forward sweep gives what
    // replacing index by index gives.
    out.reserve(text.size() + text.size() / 2);
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find('\0', pos);
        if (hit == std::string_view::npos) break;
        std::size_t p = hit + 1;
        std::string_view rest = text.substr(p);
        std::size_t tag = 0;
        if (rest.substr(0, 10) == "CODEBLOCK_") tag = 10;
        else if (rest.substr(0, 11) == "CODEINLINE_") tag = 11;
        std::size_t digits = tag;
        while (tag && digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (tag && digits > tag && digits < rest.size() && rest[digits] == '\0') {
            std::size_t n = 0;
            bool fits = digits - tag <= 9;
            for (std::size_t i = tag; fits && i < digits; ++i) n = n * 10 + static_cast<std::size_t>(rest[i] - '0');
            const bool canonical = rest[tag] != '0' || digits - tag == 1;
            if (fits && canonical && n < blocks.size()) {
                out.append(text.data() + pos, hit - pos);
                out.append(blocks[n]);
                pos = p + digits + 1;
                continue;
            }
        }
        out.append(text.data() + pos, p - pos);
        pos = p;
    }
    out.append(text.data() + pos, text.size() - pos);
    return true;
}

} // namespace QuenfoldKit::MarkdownHTMLService

// Excerpts of annotated paragraphs, their export, and the prompt for an AI assistant.

#include "QuenfoldKit/CriticMarkupFragments.hpp"
#include "TextPositions.hpp"
#include "Text/AIPrompts.hpp"

#include "Platform/Text.hpp"
#include "Platform/TextEquality.hpp"

#include <algorithm>
#include <numeric>

namespace QuenfoldKit::CriticMarkup {

const std::string_view defaultAIPrompt = AIPrompts::simplifiedChinese;

namespace {

constexpr std::string_view ellipsis = "……";

// Characters that end a sentence without being written as one of sentenceTerminators: U+037E
// GREEK QUESTION MARK, canonically ";" (no other character decomposes canonically to a
// terminator), and the line ends "\r\n" and "\r", which end a line as "\n" does.
constexpr std::string_view equivalentTerminators[] = {"\xCD\xBE", "\r\n", "\r"};

bool isSentenceTerminator(std::string_view character) {
    // Most characters are rejected by their length and first byte: the ASCII terminators and
    // line ends, U+037E (CD BE), or the lead byte of "。" (E3) and of the full-width ones (EF).
    if (character.empty()) return false;
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead == '!' || lead == '?' || lead == ';' || lead == '\n' || lead == '.' || lead == '\r';
    if (character.size() == 2) return character == equivalentTerminators[0] || character == equivalentTerminators[1];
    if (character.size() != 3 || (lead != 0xE3 && lead != 0xEF)) return false;
    return std::find(sentenceTerminators.begin(), sentenceTerminators.end(), character) != sentenceTerminators.end();
}

// Line ends ("\n", "\r\n", a lone "\r") in text order. The next "\n" and the next "\r" are
// remembered between calls, so finding all line ends front to back is one sweep, and a text
// without "\r" costs one search for it.
class LineEnds {
public:
    explicit LineEnds(std::string_view text) : text_(text), lf_{'\n', 0, text.find('\n')}, cr_{'\r', 0, text.find('\r')} {}

    // The first line end at or after `from`: its start, or npos, and its length.
    std::pair<std::size_t, std::size_t> next(std::size_t from) {
        const std::size_t lf = lf_.firstFrom(text_, from), cr = cr_.firstFrom(text_, from);
        if (cr < lf) return {cr, detail::lineEndAt(text_, cr)};
        return {lf, lf == std::string_view::npos ? 0 : 1};
    }

private:
    // The first `c` at or after `searchedFrom` (npos when none); still the answer for any later
    // start up to it.
    struct Cached {
        char c;
        std::size_t searchedFrom, found;
        std::size_t firstFrom(std::string_view text, std::size_t from) {
            if (from < searchedFrom || (found != std::string_view::npos && found < from)) {
                searchedFrom = from;
                found = text.find(c, from);
            }
            return found;
        }
    };
    std::string_view text_;
    Cached lf_, cr_;
};

// Paragraph breaks: every two line ends in a row, overlapping ones included ("\n\n\n" holds two),
// as [begin, end) byte ranges in two sorted lists, so that the last one ending before and the
// first one beginning after any position are a binary search away.
struct ParagraphBreaks {
    std::vector<std::size_t> begins, ends;

    explicit ParagraphBreaks(std::string_view text) {
        LineEnds lineEnds(text);
        auto [at, length] = lineEnds.next(0);
        while (at != std::string_view::npos) {
            const auto [following, followingLength] = lineEnds.next(at + length);
            if (following == at + length) {
                begins.push_back(at);
                ends.push_back(following + followingLength);
            }
            at = following;
            length = followingLength;
        }
    }
};

// The last heading line before a position, found by a cursor that moves forward over whole lines,
// so the headings of all groups (whose paragraphs come in text order) cost one sweep.
class HeadingTracker {
public:
    explicit HeadingTracker(const Platform::Characters& chars) : chars_(chars), text_(chars.text()), lineEnds_(text_) {}

    std::optional<std::string> before(std::size_t position) {
        if (position < lineStart_) {
            lineStart_ = 0;
            hasLast_ = false;
            lineEnds_ = LineEnds(text_);
        }
        while (true) {
            const auto [end, length] = lineEnds_.next(lineStart_);
            if (end == std::string_view::npos || end >= position) break;
            if (auto h = qualifying(lineStart_, end)) {
                last_ = *h;
                hasLast_ = true;
            }
            lineStart_ = end + length;
        }
        // A line cut short by the position (never the case right after a paragraph break).
        if (position > lineStart_)
            if (auto h = qualifying(lineStart_, position)) return std::string(*h);
        if (!hasLast_) return std::nullopt;
        return std::string(last_);
    }

private:
    // The line [begin, end) without its leading blanks, when it then begins with one to six "#"
    // and a blank: the rest from the first "#" on. The blank must be a character of its own, not
    // the base of a combining sequence.
    std::optional<std::string_view> qualifying(std::size_t begin, std::size_t end) const {
        const std::string_view line = text_.substr(begin, end - begin);
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t hashes = 0;
        while (i + hashes < line.size() && line[i + hashes] == '#') ++hashes;
        if (hashes < 1 || hashes > 6 || i + hashes >= line.size() || line[i + hashes] != ' ') return std::nullopt;
        if (!chars_.isBoundary(begin + i + hashes + 1)) return std::nullopt;
        return line.substr(i);
    }

    const Platform::Characters& chars_;
    std::string_view text_;
    LineEnds lineEnds_;
    std::size_t lineStart_ = 0;
    // The last qualifying heading (a plain view and a flag: GCC warns falsely on an optional view).
    std::string_view last_;
    bool hasLast_ = false;
};

// The characters of one paragraph, with its sentence terminators, for cutting snippets. One
// object is refilled paragraph after paragraph and keeps its capacity: fresh vectors for each
// paragraph, allocated among the snippets it yields, grew the heap by pages used only once.
struct Paragraph {
    std::vector<std::size_t> bounds;          // byte offset of each character, and the end
    std::vector<std::int64_t> terminators;    // indices of terminator characters, ascending
    std::vector<std::size_t> runBegin;        // for each terminator, the first one of its unbroken run

    void assign(const Platform::Characters& chars, std::size_t s, std::size_t e) {
        bounds.clear();
        terminators.clear();
        runBegin.clear();
        const std::string_view text = chars.text();
        for (std::size_t p = s, q; p < e; p = q) {
            q = std::min(chars.next(p), e);
            if (isSentenceTerminator(text.substr(p, q - p))) {
                const auto k = static_cast<std::int64_t>(bounds.size());
                const bool continues = !terminators.empty() && terminators.back() == k - 1;
                runBegin.push_back(continues ? runBegin.back() : terminators.size());
                terminators.push_back(k);
            }
            bounds.push_back(p);
        }
        bounds.push_back(e);
    }
    std::int64_t size() const { return static_cast<std::int64_t>(bounds.size()) - 1; }
    // The last terminator before character k, or -1.
    std::int64_t terminatorBefore(std::int64_t k) const {
        auto it = std::lower_bound(terminators.begin(), terminators.end(), k);
        return it == terminators.begin() ? -1 : *(it - 1);
    }
    // The first terminator at or after character k, or size().
    std::int64_t terminatorFrom(std::int64_t k) const {
        auto it = std::lower_bound(terminators.begin(), terminators.end(), k);
        return it == terminators.end() ? size() : *it;
    }
    // One sentence back: over the terminators directly before k, then to just after the
    // terminator before those (or to the start).
    std::int64_t stepBack(std::int64_t k) const {
        auto it = std::lower_bound(terminators.begin(), terminators.end(), k);
        if (it != terminators.begin() && *(it - 1) == k - 1)
            k = terminators[runBegin[static_cast<std::size_t>(it - 1 - terminators.begin())]];
        return terminatorBefore(k) + 1;
    }
    // One sentence on: just past the first terminator at or after k (or to the end).
    std::int64_t stepOn(std::int64_t k) const {
        const std::int64_t t = terminatorFrom(k);
        return t < size() ? t + 1 : size();
    }
};

// The snippet for the mark at characters [a, b) of a paragraph longer than maxLength.
std::string snippet(const Paragraph& para, std::string_view text, std::int64_t a, std::int64_t b,
                    std::int64_t maxLength) {
    const std::int64_t n = para.size();
    // 1. The sentence around the mark.
    std::int64_t start = para.terminatorBefore(a) + 1;
    std::int64_t end = para.stepOn(b);
    if (end - start > maxLength) {
        // 2. Too long: the mark with an equal share of the rest on each side.
        const std::int64_t length = b - a;
        const std::int64_t p = maxLength > length ? (maxLength - length) / 2 : 0;
        start = a > p ? a - p : 0;
        end = n - b > p ? b + p : n;
    } else {
        // 3. Grow by whole sentences, backward first, while the excerpt fits.
        bool back = start > 0, forward = end < n;
        while ((back || forward) && end - start != maxLength) {
            if (back) {
                const std::int64_t s = para.stepBack(start);
                if (end - s <= maxLength) start = s;
                if (end - s > maxLength || start == 0) back = false;
            }
            if (end - start == maxLength) break;
            if (forward) {
                const std::int64_t e = para.stepOn(end);
                if (e - start <= maxLength) end = e;
                if (e - start > maxLength || end == n) forward = false;
            }
        }
    }
    // 4. Trimmed, with ellipsis marks where the paragraph goes on.
    const auto sb = para.bounds[static_cast<std::size_t>(start)], se = para.bounds[static_cast<std::size_t>(end)];
    const std::string_view body = Platform::Text::trimWhitespaceAndNewlines(text.substr(sb, se - sb));
    // Sized exactly: growing by appends would leave most snippets with about twice the capacity.
    std::string out;
    out.reserve(body.size() + (start > 0 ? ellipsis.size() : 0) + (end < n ? ellipsis.size() : 0));
    if (start > 0) out.append(ellipsis);
    out.append(body);
    if (end < n) out.append(ellipsis);
    return out;
}

} // namespace

namespace {
std::string wellFormed(std::string text) {
    return Platform::Text::isValidUTF8(text) ? std::move(text) : Platform::Text::repairUTF8(text);
}
} // namespace

Fragment::Fragment(std::optional<std::string> heading, std::string text, std::int64_t position)
    : heading_(heading ? std::optional<std::string>(wellFormed(std::move(*heading))) : std::nullopt),
      text_(wellFormed(std::move(text))), position_(position) {}

std::vector<Fragment> fragments(const std::vector<Annotation>& annotations, std::string_view input,
                                std::int64_t maxLength) {
    std::vector<Fragment> out;
    if (annotations.empty()) return out;
    const Platform::Text::ValidUTF8 valid(input);
    const std::string_view text = valid.view();
    detail::CharacterIndex index(text);
    const std::int64_t count = index.count();
    for (const auto& a : annotations) {
        const Range r = a.range();
        if (r.lowerBound < 0 || r.upperBound < r.lowerBound || r.upperBound > count) return out;
    }

    // 1. In order of start; equal starts keep their order.
    std::vector<std::size_t> order(annotations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return annotations[x].range().lowerBound < annotations[y].range().lowerBound;
    });

    // 2. Each annotation's byte offsets, found in text order.
    struct Placed {
        std::size_t a, b;
    };
    std::vector<Placed> placed;
    placed.reserve(order.size());
    for (std::size_t i : order) {
        const Range r = annotations[i].range();
        placed.push_back({index.offset(r.lowerBound), index.offset(r.upperBound)});
    }
    // The paragraph around [a, b): from after the last break ending at or before a to the first
    // break beginning at or after b.
    const ParagraphBreaks breaks(text);
    auto paragraphOf = [&](const Placed& p) {
        std::pair<std::size_t, std::size_t> se{0, text.size()};
        auto before = std::upper_bound(breaks.ends.begin(), breaks.ends.end(), p.a);
        if (before != breaks.ends.begin()) se.first = *(before - 1);
        auto after = std::lower_bound(breaks.begins.begin(), breaks.begins.end(), p.b);
        if (after != breaks.begins.end()) se.second = *after;
        return se;
    };

    // 3. Groups of neighbours in one paragraph: the whole paragraph, or a snippet per mark.
    HeadingTracker headings(index.characters());
    Paragraph para;
    out.reserve(placed.size());
    // Each mark's paragraph is looked up once: the one that ends a group starts the next.
    std::pair<std::size_t, std::size_t> next = placed.empty() ? std::pair<std::size_t, std::size_t>{} : paragraphOf(placed[0]);
    for (std::size_t g = 0; g < placed.size();) {
        const auto [s, e] = next;
        std::size_t h = g + 1;
        for (; h < placed.size(); ++h)
            if ((next = paragraphOf(placed[h])) != std::pair{s, e}) break;
        const auto heading = headings.before(s);
        const std::int64_t paraStart = index.position(s);
        const std::int64_t paraLength = index.position(e) - paraStart;
        if (paraLength <= maxLength) {
            out.push_back(Fragment(Fragment::WellFormed{}, heading,
                                   std::string(Platform::Text::trimWhitespaceAndNewlines(text.substr(s, e - s))),
                                   paraStart));
        } else {
            para.assign(index.characters(), s, e);
            for (std::size_t k = g; k < h; ++k) {
                const Range r = annotations[order[k]].range();
                out.push_back(Fragment(Fragment::WellFormed{}, heading,
                                       snippet(para, text, r.lowerBound - paraStart, r.upperBound - paraStart, maxLength),
                                       r.lowerBound));
            }
        }
        g = h;
    }
    return out;
}

std::string exportFragments(const std::vector<Fragment>& fragments, const std::optional<std::string_view>& intro) {
    // Fragments from `fragments` come in order already; only others need the sorted copy.
    const auto byPosition = [](const Fragment& x, const Fragment& y) { return x.position() < y.position(); };
    std::vector<const Fragment*> copy;
    if (!std::is_sorted(fragments.begin(), fragments.end(), byPosition)) {
        copy.reserve(fragments.size());
        for (const auto& f : fragments) copy.push_back(&f);
        std::stable_sort(copy.begin(), copy.end(), [&](const Fragment* x, const Fragment* y) { return byPosition(*x, *y); });
    }
    const auto count = fragments.size();
    const auto at = [&](std::size_t i) -> const Fragment& { return copy.empty() ? fragments[i] : *copy[i]; };

    // Measured first, so that the text is built in one allocation.
    const Platform::Text::ValidUTF8 introText(intro ? *intro : std::string_view{});
    std::size_t size = introText.view().size() + 3;
    for (const auto& f : fragments) size += f.text().size() + (f.heading() ? f.heading()->size() : 0) + 11;
    std::string out;
    out.reserve(size);
    if (intro && !intro->empty()) {
        out.append(introText.view());
        out.append("\n\n");
    }
    const std::string* lastHeading = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const Fragment& f = at(i);
        if (i > 0) out.append("\n\n[...]\n\n");
        if (f.heading() && (!lastHeading || !Platform::Text::canonicallyEqual(*lastHeading, *f.heading()))) {
            out.append(*f.heading());
            out.append("\n\n");
            lastHeading = &*f.heading();
        }
        out.append(f.text());
    }
    out.push_back('\n');
    return out;
}

std::string exportForAI(std::string_view content, const std::optional<std::string_view>& prompt) {
    const Platform::Text::ValidUTF8 templ(prompt ? *prompt : defaultAIPrompt), body(content);
    const std::string_view t = templ.view();
    const Platform::Characters chars(t);
    const auto places = detail::CanonicalText(t).occurrences(contentPlaceholder, chars);
    std::string out;
    if (places.empty()) {
        out.append(t);
        out.append("\n\n");
        out.append(body.view());
        out.push_back('\n');
        return out;
    }
    std::size_t last = 0;
    for (const auto& r : places) {
        out.append(t.substr(last, r.begin - last));
        out.append(body.view());
        last = r.end;
    }
    out.append(t.substr(last));
    return out;
}

} // namespace QuenfoldKit::CriticMarkup

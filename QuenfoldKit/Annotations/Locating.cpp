// Finding a selected passage in the Markdown source and writing marks there.

#include "QuenfoldKit/CriticMarkupEditing.hpp"
#include "MarkMatching.hpp"
#include "TextPositions.hpp"
#include "TolerantSearch.hpp"

#include "Platform/Characters.hpp"
#include "Platform/TextMatch.hpp"
#include "Platform/Text.hpp"


namespace QuenfoldKit::CriticMarkup {

namespace {

using Platform::ByteRange;

// The first candidate whose line is nearest to `nearLine`; a later one wins only when strictly
// nearer. Candidates come in text order, so their lines are counted in one sweep.
std::optional<ByteRange> nearestRange(const std::vector<ByteRange>& candidates, std::string_view text,
                                      std::int64_t nearLine) {
    detail::LineCounter lines(text);
    std::optional<ByteRange> best;
    // bestDistance only counts once best is set, since the `!best` test lets the first candidate
    // in whatever its distance.
    std::uint64_t bestDistance = 0;
    for (const ByteRange& r : candidates) {
        const std::int64_t line = lines.lineAt(r.begin);
        // Unsigned difference: no overflow whatever line the caller names.
        const std::uint64_t d = line >= nearLine ? static_cast<std::uint64_t>(line) - static_cast<std::uint64_t>(nearLine)
                                                 : static_cast<std::uint64_t>(nearLine) - static_cast<std::uint64_t>(line);
        if (!best || d < bestDistance) {
            best = r;
            bestDistance = d;
        }
    }
    // Empty when there are no candidates, which locate passes on as "not found".
    return best;
}

// The tolerant pass; a match must begin and end on character boundaries.
std::vector<ByteRange> fuzzyRanges(std::string_view needle, std::string_view text, const Platform::Characters& chars) {
    const auto characters = detail::tolerantCharacters(needle);
    // A needle that tolerantCharacters rejects yields no candidates rather than matching
    // everywhere.
    if (!characters) return {};
    std::vector<ByteRange> out;
    for (const ByteRange& m : detail::tolerantMatches(*characters, text))
        if (chars.onBoundaries(m)) out.push_back(m);
    return out;
}

// The two passes over valid UTF-8: exact occurrences first, the tolerant pass only without any.
std::optional<ByteRange> locate(std::string_view text, std::string_view needle, std::int64_t nearLine,
                                const Platform::Characters& chars) {
    if (needle.empty()) return std::nullopt;
    // Tolerant candidates replace exact ones only when none exist, so a tolerant match never wins
    // over an exact one, however much nearer to nearLine it lies.
    auto candidates = detail::CanonicalText(text).occurrences(needle, chars);
    if (candidates.empty()) candidates = fuzzyRanges(needle, text, chars);
    return nearestRange(candidates, text, nearLine);
}

// `m` is the source text the mark wraps and `p` the payload; the 16 spare bytes cover the longest
// set of delimiters, the comment's 12. For example, comment on "cat" with "pet" gives
// "{==cat==}{>>pet<<}", and insert keeps the text in front: "cat{++s++}".
std::string markupText(Operation::Kind kind, std::string_view m, std::string_view p) {
    std::string out;
    out.reserve(m.size() + p.size() + 16);
    auto add = [&](std::initializer_list<std::string_view> pieces) {
        for (auto s : pieces) out.append(s);
    };
    switch (kind) {
    case Operation::Kind::comment: add({"{==", m, "==}{>>", p, "<<}"}); break;
    case Operation::Kind::replace: add({"{~~", m, "~>", p, "~~}"}); break;
    case Operation::Kind::insert: add({m, "{++", p, "++}"}); break;
    case Operation::Kind::delete_: add({"{--", m, "--}"}); break;
    case Operation::Kind::highlight: add({"{==", m, "==}"}); break;
    }
    return out;
}

// The range must lie within text; the result is sized exactly. For example, "abcdef" with [2, 4)
// and "X" gives "abXef".
std::string spliced(std::string_view text, ByteRange r, std::string_view replacement) {
    std::string out;
    out.reserve(text.size() - r.length() + replacement.size());
    out.append(text.substr(0, r.begin));
    out.append(replacement);
    out.append(text.substr(r.end));
    return out;
}

// The comment is searched with its delimiters, so plain text equal to the comment elsewhere is
// never taken for it.
std::string commentMark(std::string_view comment) {
    std::string s = "{>>";
    s.append(comment);
    s.append("<<}");
    return s;
}

} // namespace

std::optional<Range> locateRange(std::string_view input, std::string_view selectedText, std::int64_t nearLine) {
    const Platform::Text::ValidUTF8 text(input), needle(selectedText);
    detail::CharacterIndex index(text.view());
    const auto r = locate(text.view(), needle.view(), nearLine, index.characters());
    if (!r) return std::nullopt;
    // The byte offsets of the match are turned back into the character positions the caller counts
    // in.
    const std::int64_t begin = index.position(r->begin);
    return Range{begin, index.position(r->end)};
}

std::optional<std::string> apply(const Operation& operation, std::string_view input, std::string_view selectedText,
                                 std::int64_t nearLine) {
    const Platform::Text::ValidUTF8 text(input), needle(selectedText), payload(operation.payload());
    const Platform::Characters chars(text.view());
    const auto r = locate(text.view(), needle.view(), nearLine, chars);
    if (!r) return std::nullopt;
    // The mark wraps the text found in the source, not the selection, so a tolerant match keeps
    // the source's own characters inside the mark.
    return spliced(text.view(), *r, markupText(operation.kind(), r->in(text.view()), payload.view()));
}

std::optional<std::string> editComment(std::string_view input, std::string_view oldComment, std::string_view newComment,
                                       std::int64_t nearLine) {
    const Platform::Text::ValidUTF8 text(input), oldText(oldComment), newText(newComment);
    const Platform::Characters chars(text.view());
    const auto r = locate(text.view(), commentMark(oldText.view()), nearLine, chars);
    if (!r) return std::nullopt;
    // Only the comment mark is replaced; a highlight in front of it stays untouched.
    return spliced(text.view(), *r, commentMark(newText.view()));
}

std::optional<std::string> deleteComment(std::string_view input, std::string_view comment, std::int64_t nearLine) {
    const Platform::Text::ValidUTF8 valid(input), commentText(comment);
    const std::string_view text = valid.view();
    const Platform::Characters chars(text);
    const auto r = locate(text, commentMark(commentText.view()), nearLine, chars);
    if (!r) return std::nullopt;
    // The highlight that carries the comment: the last highlight mark of the text before it, if
    // it ends exactly where the comment begins.
    const auto highlights = captureMatches(text.substr(0, r->begin), Annotation::Kind::highlight);
    if (!highlights.empty()) {
        const auto& h = highlights.back();
        const bool located = chars.onBoundaries(h.whole()) && chars.onBoundaries(h[1]);
        // Both the whole mark and its text must sit on character boundaries. Then
        // "{==cat==}{>>note<<}" becomes "cat", the highlight dropped along with its comment.
        if (h.whole().end == r->begin && located)
            return spliced(text, {h.whole().begin, r->end}, h[1].in(text));
    }
    // Otherwise only the comment goes: "cat{>>note<<}" becomes "cat".
    return spliced(text, *r, {});
}

} // namespace QuenfoldKit::CriticMarkup

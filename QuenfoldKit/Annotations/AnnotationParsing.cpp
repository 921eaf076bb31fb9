// Listing the review marks of a text: collect per pattern, sort, drop overlaps, pair a highlight
// with the comment written right after it.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/CriticMarkupEditing.hpp"
#include "MarkMatching.hpp"
#include "TextPositions.hpp"

#include "Platform/Text.hpp"

#include <algorithm>

namespace QuenfoldKit::CriticMarkup {

namespace {

struct RawMatch {
    Annotation::Kind kind;
    Platform::ByteRange range;
    Platform::ByteRange text;
    std::optional<Platform::ByteRange> payload;
};

} // namespace

std::vector<Annotation> parseAnnotations(std::string_view input) {
    using K = Annotation::Kind;
    const Platform::Text::ValidUTF8 valid(input);
    const std::string_view text = valid.view();
    detail::CharacterIndex index(text);
    const Platform::Characters& chars = index.characters();

    // 1. Collect, in pattern order; the patterns run independently on the unchanged text.
    std::vector<RawMatch> raw;
    for (K kind : {K::substitution, K::addition, K::deletion, K::highlight, K::comment}) {
        const auto matches = captureMatches(text, kind);
        raw.reserve(raw.size() + matches.size());
        for (const auto& m : matches) {
            if (!chars.onBoundaries(m.whole()) || !chars.onBoundaries(m[1])) continue;
            RawMatch r{kind, m.whole(), m[1], std::nullopt};
            if (kind == K::substitution && m.size() > 2 && chars.onBoundaries(m[2])) r.payload = m[2];
            raw.push_back(r);
        }
    }
    // 2. Stable sort by start.
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawMatch& a, const RawMatch& b) { return a.range.begin < b.range.begin; });

    // 3. Walk. Emitted ranges do not overlap and come in text order, so positions and lines are
    // taken in one forward sweep.
    detail::LineCounter lines(text);
    std::vector<Annotation> out;
    out.reserve(raw.size());
    std::size_t keptEnd = 0;
    auto str = [&](const Platform::ByteRange& r) { return std::string(r.in(text)); };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const RawMatch& m = raw[i];
        if (m.range.begin < keptEnd) continue;
        const std::int64_t line = lines.lineAt(m.range.begin);
        const std::int64_t start = index.position(m.range.begin);
        if (m.kind == K::highlight && i + 1 < raw.size() && raw[i + 1].kind == K::comment &&
            raw[i + 1].range.begin == m.range.end) {
            const RawMatch& c = raw[i + 1];
            out.emplace_back(K::comment, str(m.text), str(c.text), line, Range{start, index.position(c.range.end)});
            keptEnd = c.range.end;
            ++i;
            continue;
        }
        std::optional<std::string> payload;
        if (m.payload) payload = str(*m.payload);
        out.emplace_back(m.kind, str(m.text), std::move(payload), line, Range{start, index.position(m.range.end)});
        keptEnd = m.range.end;
    }
    return out;
}

std::int64_t lineNumber(std::int64_t position, std::string_view input) {
    const Platform::Text::ValidUTF8 valid(input);
    detail::CharacterIndex index(valid.view());
    detail::LineCounter lines(valid.view());
    return lines.lineAt(index.offset(position));
}

} // namespace QuenfoldKit::CriticMarkup

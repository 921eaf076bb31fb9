/*
 * Finds the five review-mark kinds by searching for their delimiters directly, and rewrites text
 * containing them: to HTML elements, to the accepted or the rejected text, or to a yes/no check
 * for any mark. scanMarks is the single scanner, and each match helper and pass wraps it with its
 * own choice of groups and backslash handling. Rendering and resolving run one pass per kind,
 * substitutions first and comments last, over PassBuffers, so each pass sees the text the earlier
 * passes produced.
 */
#include "QuenfoldKit/CriticMarkup.hpp"

#include "MarkMatching.hpp"
#include "Text/LocatedMatches.hpp"
#include "Text/Backslashes.hpp"
#include "Text/PassBuffers.hpp"
#include "Text/Shield.hpp"
#include "Platform/Text.hpp"

#include <functional>
#include <variant>

namespace QuenfoldKit::CriticMarkup {

using Kind = Annotation::Kind;
using Platform::ByteRange;
using Platform::RegexMatch;

// A value_ outside the five cases falls out of the switch and gets an empty view.
std::string_view Kind::rawValue() const noexcept {
    switch (value_) {
    case addition: return "addition";
    case deletion: return "deletion";
    case substitution: return "substitution";
    case highlight: return "highlight";
    case comment: return "comment";
    }
    return {};
}

// Linear search over the five names, for example "highlight" gives Kind::highlight; an unknown or
// differently cased name gives nullopt.
std::optional<Kind> Kind::fromRawValue(std::string_view raw) noexcept {
    for (Kind k : allCases())
        if (k.rawValue() == raw) return k;
    return std::nullopt;
}

const std::array<Kind, 5>& Kind::allCases() noexcept {
    static constexpr std::array<Kind, 5> all{addition, deletion, substitution, highlight, comment};
    return all;
}

std::string_view rawValue(Kind kind) { return kind.rawValue(); }

std::optional<Kind> kindFromRawValue(std::string_view raw) { return Kind::fromRawValue(raw); }

// Group 1 is the mark's body, and the substitution has a second group for the text after ~>.
// [\s\S] lets a body span lines, and the lazy quantifier ends each mark at its first closer.
const std::array<std::pair<Kind, std::string_view>, 5>& capturePatterns() {
    static const std::array<std::pair<Kind, std::string_view>, 5> patterns{{
        {Kind::substitution, R"(\{~~([\s\S]*?)~>([\s\S]*?)~~\})"},
        {Kind::addition, R"(\{\+\+([\s\S]*?)\+\+\})"},
        {Kind::deletion, R"(\{--([\s\S]*?)--\})"},
        {Kind::highlight, R"(\{==([\s\S]*?)==\})"},
        {Kind::comment, R"(\{>>([\s\S]*?)<<\})"},
    }};
    return patterns;
}

// No groups here, and the substitution is not split at ~>, so a plain match needs only an opener
// and a closer.
const std::array<std::pair<Kind, std::string_view>, 5>& plainPatterns() {
    static const std::array<std::pair<Kind, std::string_view>, 5> patterns{{
        {Kind::addition, R"(\{\+\+[\s\S]*?\+\+\})"},
        {Kind::deletion, R"(\{--[\s\S]*?--\})"},
        {Kind::substitution, R"(\{~~[\s\S]*?~~\})"},
        {Kind::highlight, R"(\{==[\s\S]*?==\})"},
        {Kind::comment, R"(\{>>[\s\S]*?<<\})"},
    }};
    return patterns;
}

// ---- matching -------------------------------------------------------------------------------

namespace {

struct Delimiters {
    std::string_view open, close;
};

Delimiters delimiters(Kind kind) {
    switch (kind) {
    case Kind::addition: return {"{++", "++}"};
    case Kind::deletion: return {"{--", "--}"};
    case Kind::substitution: return {"{~~", "~~}"};
    case Kind::highlight: return {"{==", "==}"};
    case Kind::comment: return {"{>>", "<<}"};
    }
    // Reached only by a value outside the five kinds.
    return {"{++", "++}"};
}

constexpr std::string_view separator = "~>";
constexpr auto npos = std::string_view::npos;

// Walks the matches of one mark pattern. The lazy body runs to the first closer after the opener
// (after the separator for a capturing substitution). When an opener finds no closer, no later
// opener can find one either (the search would only start further on), so matching stops there:
// exactly where the regex engine, after trying every later opener in vain, would stop too. With
// `escapes`, a delimiter behind an odd run of backslashes is none, which does not depend on the
// opener either.
template <class OnMatch>
void scanMarks(std::string_view text, Kind kind, bool capturing, bool escapes, OnMatch&& onMatch) {
    const Delimiters d = delimiters(kind);
    // Only a capturing substitution looks for ~>, so "{~~a~~}" is a plain match but not a
    // capturing one.
    const bool split = capturing && kind == Kind::substitution;
    auto find = [&](std::string_view what, std::size_t from) {
        std::size_t at = text.find(what, from);
        while (escapes && at != npos && behindOddBackslashes(text, at)) at = text.find(what, at + 1);
        return at;
    };
    std::size_t from = 0;
    while (true) {
        const std::size_t open = find(d.open, from);
        if (open == npos) return;
        const std::size_t body = open + d.open.size();
        std::size_t sep = npos, closeFrom = body;
        if (split) {
            sep = find(separator, body);
            // With no separator after this opener, no later opener can find one either, so
            // scanning ends.
            if (sep == npos) return;
            closeFrom = sep + separator.size();
        }
        const std::size_t close = find(d.close, closeFrom);
        if (close == npos) return;
        const std::size_t end = close + d.close.size();
        // Worked case: in "x{++ab++}y", open=1, body=4, close=6 and end=9, giving whole [1,9) and
        // group 1 [4,6), which is "ab".
        std::vector<ByteRange> groups;
        if (!capturing)
            groups = {{open, end}};
        else if (split)
            groups = {{open, end}, {body, sep}, {closeFrom, close}};
        else
            groups = {{open, end}, {body, close}};
        // A callback that returns false ends the scan; hasPlainMatch relies on this to stop at the
        // first match.
        if (!onMatch(RegexMatch(std::move(groups)))) return;
        // The next search starts after this closer, so matches never overlap and come in text
        // order.
        from = end;
    }
}

std::vector<RegexMatch> allMatches(std::string_view text, Kind kind, bool capturing, bool escapes) {
    std::vector<RegexMatch> out;
    scanMarks(text, kind, capturing, escapes, [&](RegexMatch m) {
        out.push_back(std::move(m));
        return true;
    });
    return out;
}

} // namespace

std::vector<RegexMatch> captureMatches(std::string_view text, Kind kind) { return allMatches(text, kind, true, false); }

std::vector<RegexMatch> plainMatches(std::string_view text, Kind kind) { return allMatches(text, kind, false, false); }

std::vector<RegexMatch> escapingCaptureMatches(std::string_view text, Kind kind) { return allMatches(text, kind, true, true); }

bool hasPlainMatch(std::string_view text, Kind kind) {
    bool found = false;
    scanMarks(text, kind, false, false, [&](const RegexMatch&) {
        found = true;
        return false;
    });
    return found;
}

// ---- passes ---------------------------------------------------------------------------------

namespace {

using Writer = std::function<void(std::string& out, std::string_view text, const RegexMatch& m)>;

// One template pass: every match of the capturing pattern of `kind` replaced by what `write`
// appends, built front to back in one sweep. False when nothing matched (`out` stays empty).
bool templatePass(std::string_view text, Kind kind, const Writer& write, std::string& out, bool escapes = false) {
    bool matched = false;
    std::size_t last = 0;
    scanMarks(text, kind, true, escapes, [&](const RegexMatch& m) {
        // Reserved on the first match only, with one eighth extra room for markup that grows the
        // text.
        if (!matched) out.reserve(text.size() + text.size() / 8);
        matched = true;
        // Copies the unmatched stretch between the previous match's end and this match's start.
        out.append(text.data() + last, m.whole().begin - last);
        write(out, text, m);
        last = m.whole().end;
        return true;
    });
    if (!matched) return false;
    out.append(text.data() + last, text.size() - last);
    return true;
}

// A template made of literal pieces and group references, as the fixed templates are.
Writer groups(std::initializer_list<std::variant<std::string_view, int>> parts) {
    // The pieces are copied into a vector because an initializer_list's backing array dies with
    // the full expression, while the returned writer is kept and called later.
    std::vector<std::variant<std::string_view, int>> pieces(parts);
    // For example, groups({"<b>", 1, "</b>"}) applied to "{++ab++}" appends "<b>ab</b>".
    return [pieces](std::string& out, std::string_view text, const RegexMatch& m) {
        for (const auto& p : pieces) {
            if (const auto* lit = std::get_if<std::string_view>(&p))
                out.append(*lit);
            else
                out.append(m[static_cast<std::size_t>(std::get<int>(p))].in(text));
        }
    };
}

// A writer that appends nothing, so the whole mark is dropped from the output.
const Writer empty = [](std::string&, std::string_view, const RegexMatch&) {};

// The comment pass: a template pass whose matches must also be locatable as whole characters.
bool renderComments(std::string_view text, std::string& out) {
    return replaceLocated(text, captureMatches(text, Kind::comment), {1}, out, [&](std::string& o, const RegexMatch& m) {
        // The body goes into both attributes escaped, and the visible content is a fixed UTF-8
        // symbol, not the comment text.
        o.append(R"(<span class="critic critic-comment" title=")");
        Platform::Text::appendEscapedHTML(o, m[1].in(text));
        o.append(R"(" data-comment=")");
        Platform::Text::appendEscapedHTML(o, m[1].in(text));
        o.append("\">\xF0\x9F\x92\xAC</span>");
    });
}

void runTemplate(PassBuffers& text, Kind kind, const Writer& write, bool escapes = false) {
    text.run([&](std::string_view s, std::string& out) { return templatePass(s, kind, write, out, escapes); });
}

std::string resolveMarkup(std::string_view text, const Writer& substitutionTemplate, const Writer& additionTemplate,
                          const Writer& deletionTemplate) {
    // Highlights always shrink to their body and comments always vanish; only substitutions,
    // additions and deletions differ between accepting and rejecting.
    PassBuffers s(text);
    runTemplate(s, Kind::substitution, substitutionTemplate);
    runTemplate(s, Kind::addition, additionTemplate);
    runTemplate(s, Kind::deletion, deletionTemplate);
    runTemplate(s, Kind::highlight, groups({1}));
    runTemplate(s, Kind::comment, empty);
    return s.take();
}

} // namespace

void renderMarks(PassBuffers& text) {
    // Substitutions run first, while their ~> and ~~} are still intact; an addition or deletion
    // written inside a substitution body is then rendered by its own later pass.
    runTemplate(text, Kind::substitution,
                groups({R"(<del class="critic critic-del">)", 1, R"(</del><ins class="critic critic-add">)", 2, "</ins>"}));
    runTemplate(text, Kind::addition, groups({R"(<ins class="critic critic-add">)", 1, "</ins>"}));
    runTemplate(text, Kind::deletion, groups({R"(<del class="critic critic-del">)", 1, "</del>"}));
    runTemplate(text, Kind::highlight, groups({R"(<mark class="critic critic-mark">)", 1, "</mark>"}));
    text.run(renderComments);
}

void renderMarks(PassBuffers& text, Shield& shield) {
    using Tag = Shield::Tag;
    // A mark whose text would cut a pair of tags in two stays as it is written.
    auto pass = [&](Kind kind, auto&& write) {
        runTemplate(
            text, kind,
            [&](std::string& out, std::string_view s, const RegexMatch& m) {
                // A mark is replaced only when every captured group is balanced; otherwise it is
                // copied as written.
                bool whole = true;
                for (std::size_t g = 1; g < m.size(); ++g) whole = whole && shield.balanced(m[g].in(s));
                if (whole)
                    write(out, s, m);
                else
                    out.append(m.whole().in(s));
            },
            true);
    };
    auto element = [&](Tag tag) {
        // The writer holds shield by reference, so it is only usable while the shield passed in is
        // alive.
        return [&shield, tag](std::string& out, std::string_view s, const RegexMatch& m) {
            shield.open(out, tag);
            out.append(m[1].in(s));
            shield.close(out, tag);
        };
    };
    // The old text goes into a critic-del element and the new text into a critic-add element, each
    // opened and closed through the shield.
    pass(Kind::substitution, [&](std::string& out, std::string_view s, const RegexMatch& m) {
        element(Tag::criticDel)(out, s, m);
        shield.open(out, Tag::criticAdd);
        out.append(m[2].in(s));
        shield.close(out, Tag::criticAdd);
    });
    pass(Kind::addition, element(Tag::criticAdd));
    pass(Kind::deletion, element(Tag::criticDel));
    pass(Kind::highlight, element(Tag::criticMark));
    // A comment's attributes hold its text as written so far, escaped: its code as written, the
    // marks inside it as their HTML.
    text.run([&](std::string_view s, std::string& out) {
        const auto matches = escapingCaptureMatches(s, Kind::comment);
        return replaceLocated(s, matches, {1}, out, [&](std::string& o, const RegexMatch& m) {
            // A comment whose body would cut a pair of tags in two is refused here.
            if (!shield.balanced(m[1].in(s))) return false;
            std::string comment;
            shield.appendAsText(comment, m[1].in(s));
            std::string html = R"(<span class="critic critic-comment" title=")";
            Platform::Text::appendEscapedHTML(html, comment);
            html += R"(" data-comment=")";
            Platform::Text::appendEscapedHTML(html, comment);
            html += "\">\xF0\x9F\x92\xAC</span>";
            shield.writeHTML(o, std::move(html), m.whole().in(s));
            return true;
        });
    });
}

std::string renderToHTML(std::string_view input) {
    const Platform::Text::ValidUTF8 text(input);
    // Rendering here uses no shield, so no balance check and no backslash escapes apply.
    PassBuffers s(text);
    renderMarks(s);
    return s.take();
}

std::string accepting(std::string_view input) {
    const Platform::Text::ValidUTF8 text(input);
    // accepting("{~~old~>new~~}") gives "new": the substitution keeps group 2, additions keep
    // their body and deletions are dropped.
    return resolveMarkup(text, groups({2}), groups({1}), empty);
}

std::string rejecting(std::string_view input) {
    const Platform::Text::ValidUTF8 text(input);
    // rejecting("{~~old~>new~~}") gives "old": the substitution keeps group 1, additions are
    // dropped and deletions keep their body.
    return resolveMarkup(text, groups({1}), empty, groups({1}));
}

bool hasMarkup(std::string_view input) {
    const Platform::Text::ValidUTF8 text(input);
    // The kinds in the order of plainPatterns().
    for (Kind kind : Kind::allCases())
        if (hasPlainMatch(text, kind)) return true;
    return false;
}

std::string escapeHTML(std::string_view input) {
    return Platform::Text::escapeHTML(Platform::Text::ValidUTF8(input));
}

} // namespace QuenfoldKit::CriticMarkup

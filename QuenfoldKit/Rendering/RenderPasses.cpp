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

constexpr std::string_view blockTag = "CODEBLOCK_";
constexpr std::string_view inlineTag = "CODEINLINE_";

void appendPlaceholder(std::string& out, std::string_view tag, std::size_t n) {
    out += '\0';
    out.append(tag);
    out.append(std::to_string(n));
    out += '\0';
}

// Between shielding and restoring, a U+0000 of the document is written twice, so that a single
// U+0000 always begins one of our placeholders: text of the document that spells a placeholder
// stays the document's own. No pass treats U+0000 as anything but an ordinary character, none
// matches across it or splits a pair, and character boundaries lie on both sides of it either
// way, so the passes find the same matches.
void appendDoublingNUL(std::string& out, std::string_view text) {
    for (std::size_t pos = 0;;) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, nul + 1 - pos));
        out += '\0';
        pos = nul + 1;
    }
}

// The length of the placeholder at `pos` (which holds U+0000) and its index, or 0 when none
// begins there.
std::size_t placeholderAt(std::string_view text, std::size_t pos, std::size_t count, std::size_t& index) {
    const std::string_view rest = text.substr(pos + 1);
    const std::size_t tag = rest.starts_with(blockTag) ? blockTag.size() : rest.starts_with(inlineTag) ? inlineTag.size() : 0;
    if (!tag) return 0;
    std::size_t end = tag, n = 0;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9' && end - tag < 19)
        n = n * 10 + static_cast<std::size_t>(rest[end++] - '0');
    if (end == tag || end >= rest.size() || rest[end] != '\0' || n >= count) return 0;
    index = n;
    return end + 2;
}

// Appends `text` as it was before shielding: each placeholder becomes its entry, each doubled
// U+0000 one U+0000 again. Entries are never read again, so each goes back as it was cut.
void appendRestored(std::string& out, std::string_view text, const std::vector<std::string>& blocks) {
    for (std::size_t pos = 0;;) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, nul - pos));
        std::size_t n = 0;
        if (nul + 1 < text.size() && text[nul + 1] == '\0') {
            out += '\0';
            pos = nul + 2;
        } else if (const std::size_t length = placeholderAt(text, nul, blocks.size(), n)) {
            out.append(blocks[n]);
            pos = nul + length;
        } else {
            out += '\0'; // no pass writes a lone U+0000; kept as it stands
            pos = nul + 1;
        }
    }
}

// Cuts the located matches out into `blocks` (the last one gets the next free index) and writes
// the text around them with `around`. A fenced block is cut from the document's own text; an
// inline span is cut from the text after the fenced pass, so its entry is made the document's
// text again, with the fenced blocks that it holds (they go back with the span, and nowhere else).
template <class Around>
void shield(std::string_view text, const std::vector<RegexMatch>& matches, std::string_view tag,
            std::vector<std::string>& blocks, std::string& out, Around&& around) {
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
        around(out, text.substr(last, m.whole().begin - last));
        if (ok[i]) {
            const std::size_t n = base + (count - 1 - seen++);
            if (tag == blockTag) {
                blocks[n] = std::string(m.whole().in(text));
            } else {
                std::string entry;
                appendRestored(entry, m.whole().in(text), blocks);
                blocks[n] = std::move(entry);
            }
            appendPlaceholder(out, tag, n);
        } else {
            around(out, m.whole().in(text));
        }
        last = m.whole().end;
    }
    around(out, text.substr(last));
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
        const auto matches = Matchers::fencedCode(s);
        if (matches.empty() && s.find('\0') == std::string_view::npos) return false;
        shield(s, matches, blockTag, blocks, out, appendDoublingNUL);
        return true;
    });
    text.run([&](std::string_view s, std::string& out) {
        const auto matches = Matchers::inlineCode(s);
        if (matches.empty()) return false;
        shield(s, matches, inlineTag, blocks, out, [](std::string& o, std::string_view t) { o.append(t); });
        return true;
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

bool restoreCode(std::string_view text, const std::vector<std::string>& blocks, std::string& out) {
    if (text.find('\0') == std::string_view::npos) return false;
    out.reserve(text.size() + text.size() / 2);
    appendRestored(out, text, blocks);
    return true;
}

} // namespace QuenfoldKit::MarkdownHTMLService

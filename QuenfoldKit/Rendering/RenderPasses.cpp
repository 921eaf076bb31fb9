#include "RenderPasses.hpp"

#include "PassMatchers.hpp"
#include "PassBuffers.hpp"
#include "Platform/Characters.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <utility>

namespace QuenfoldKit::MarkdownHTMLService {

using Platform::ByteRange;
using Platform::RegexMatch;

namespace {

// Which matches of a pass may be replaced: those whose whole range and every group the pass
// reads start and end on character boundaries; the others "cannot be located" and stay.
class Locator {
public:
    explicit Locator(std::string_view text) : chars_(text) {}
    bool located(const RegexMatch& m, std::initializer_list<std::size_t> groups) const {
        if (!at(m.whole())) return false;
        for (std::size_t g : groups)
            if (g >= m.size() || !m[g].found() || !at(m[g])) return false;
        return true;
    }

private:
    bool at(const ByteRange& r) const { return chars_.isBoundary(r.begin) && chars_.isBoundary(r.end); }
    Platform::Characters chars_;
};

// Replacing the matches from the last to the first gives the same text as this single
// front-to-back assembly.
template <class Write>
bool replaceLocated(std::string_view text, const std::vector<RegexMatch>& matches,
                    std::initializer_list<std::size_t> groups, std::string& out, Write&& write) {
    if (matches.empty()) return false;
    const Locator locator(text);
    out.reserve(text.size() + text.size() / 8);
    std::size_t last = 0;
    for (const auto& m : matches) {
        out.append(text.data() + last, m.whole().begin - last);
        if (locator.located(m, groups))
            write(out, m);
        else
            out.append(m.whole().in(text));
        last = m.whole().end;
    }
    out.append(text.data() + last, text.size() - last);
    return true;
}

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
    const Locator locator(text);
    std::vector<bool> ok(matches.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) count += (ok[i] = locator.located(matches[i], {}));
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

bool restoreCode(std::string_view text, const std::vector<std::string>& blocks, bool exhaustive, std::string& out) {
    if (blocks.empty()) return false;
    if (exhaustive) {
        std::string s(text);
        for (std::size_t n = 0; n < blocks.size(); ++n) {
            std::string block, inlined;
            appendPlaceholder(block, "CODEBLOCK_", n);
            appendPlaceholder(inlined, "CODEINLINE_", n);
            s = Platform::Text::replaceAll(s, block, blocks[n]);
            s = Platform::Text::replaceAll(s, inlined, blocks[n]);
        }
        out = std::move(s);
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

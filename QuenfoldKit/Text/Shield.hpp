#pragma once
// What the text passes of one render keep out of each other's way (library-internal).
//
// Between code shielding and restoring, the passes work on a text in which everything that no
// later pass may rewrite stands as a placeholder: the document's code, its link addresses and
// HTML tags, and the HTML that a pass writes. A placeholder is U+0000, a name and U+0000; a
// U+0000 of the document is written twice meanwhile, so that a single U+0000 always begins a
// placeholder and text that spells one stays the document's own. No placeholder holds white
// space, a line break or a delimiter of any pass, so the passes match around them as they would
// around one ordinary character.
//
// Tags that a pass writes around text which the later passes still read (a highlight's <mark>
// and </mark>, say) are placeholders of their own, in pairs. A later pass takes a match only when
// the pairs inside it are whole, so the tags in the parser's text always nest. The text between a
// pair is escaped when the text is restored, once, however many pairs hold it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuenfoldKit {

class Shield {
public:
    /// Tag pairs of fixed HTML.
    enum class Tag : std::uint8_t { criticAdd, criticDel, criticMark, mark, sup, sub, footnotes, footnoteList };
    /// How the text between a pair reaches the parser: as Markdown, escaped (still read as
    /// Markdown), or literal (escaped, its code included: text in raw HTML, which is not parsed).
    enum class Inside : std::uint8_t { markdown, escaped, literal };

    Shield() = default;
    Shield(const Shield&) = delete;
    Shield& operator=(const Shield&) = delete;

    /// Appends document text that holds no placeholder yet, its U+0000 doubled.
    static void appendDocumentText(std::string& out, std::string_view text);

    /// Cuts out a fenced code block, `part` of the document's own text (before any placeholder),
    /// or a code span, `part` of the current text.
    void cutCode(std::string& out, std::string_view part, bool block);
    /// Keeps `part` of the current text from every later pass: it goes back as the document's
    /// text around it does.
    void keep(std::string& out, std::string_view part);
    /// HTML that a pass wrote in place of `part`, final.
    void writeHTML(std::string& out, std::string html, std::string_view part);
    static void open(std::string& out, Tag tag);
    static void close(std::string& out, Tag tag);
    /// A pair of HTML made by a pass; returns what `closePair` needs.
    std::size_t openPair(std::string& out, std::string html, Inside inside);
    void closePair(std::string& out, std::string html, std::size_t opened);

    /// True when every pair that `part` opens it also closes, and it closes no other.
    bool balanced(std::string_view part) const;
    /// True when `part` holds HTML that a pass wrote (pairs aside).
    bool holdsHTML(std::string_view part) const;
    /// True when `part` holds the placeholder of a pair or of a pass's HTML.
    bool holdsMarkup(std::string_view part) const;
    /// `part` as the document wrote it, where it can be told: code, kept text and a pass's HTML as
    /// their source, pairs as their HTML, U+0000 single.
    void appendAsText(std::string& out, std::string_view part) const;
    /// `part` for the inside of a math element: the document's text, code and kept text as
    /// written and escaped so that the parser reads every character of it literally (a line
    /// start keeps the blanks and up to `quoteMarkers` ">" of its block quotes), pairs and a pass's
    /// HTML as they are.
    void appendMath(std::string& out, std::string_view part, std::size_t quoteMarkers) const;
    /// The text for the parser: every placeholder as what it stands for.
    void appendRestored(std::string& out, std::string_view text) const;

    /// How many entries the placeholders refer to.
    std::size_t size() const noexcept { return entries_.size(); }

private:
    enum class Kind : std::uint8_t { codeBlock, codeSpan, kept, html, open, close };
    // Entries keep their texts in one arena, which only grows: no allocation per entry.
    struct Entry {
        Kind kind;
        Inside inside;
        std::size_t pair;          // a close: the entry of its open
        std::size_t text, length;  // code and kept text: as written; HTML and pairs: the HTML
        std::size_t source, sourceLength; // a pass's HTML: the text it stands for
    };
    struct Piece;
    template <class Visit>
    void visit(std::string_view text, Visit&& visit) const;
    std::string_view textOf(const Entry& e) const noexcept { return std::string_view(arena_).substr(e.text, e.length); }
    std::string_view sourceOf(const Entry& e) const noexcept {
        return std::string_view(arena_).substr(e.source, e.sourceLength);
    }
    // Appends `part` as text to the arena; its position and length.
    std::pair<std::size_t, std::size_t> store(std::string_view part, bool asText);
    std::size_t add(std::string& out, Kind kind, Inside inside, std::size_t pair, std::pair<std::size_t, std::size_t> text,
                    std::pair<std::size_t, std::size_t> source = {0, 0});

    std::string arena_;
    std::vector<Entry> entries_;
};

} // namespace QuenfoldKit

#pragma once
// Finding a selected passage again in the Markdown source and writing review marks there.
//
// Positions, ranges and line numbers: a position counts user-perceived characters (extended
// grapheme clusters) from 0, so "e" with a combining accent, an emoji with skin-tone modifiers and
// "\r\n" are one character each. A line is 1 plus the number of line ends before a position,
// where "\n", "\r\n" and a lone "\r" are one line end each, as the Markdown parser counts them:
// a mark's line is the line of its block in the rendered page.
// Texts are UTF-8; ill-formed input is read as if each bad sequence were U+FFFD.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/TextEquality.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::CriticMarkup {

/// The 1-based line of character `position` of `text`. A position past the end counts every line
/// end of the text; a negative position gives 1.
std::int64_t lineNumber(std::int64_t position, std::string_view text);

/// An edit to make at a located passage m. The replacement written for m is
///   comment(c):   "{==" m "==}{>>" c "<<}"
///   replace(r):   "{~~" m "~>" r "~~}"
///   insert(s):    m "{++" s "++}"
///   delete_():    "{--" m "--}"
///   highlight():  "{==" m "==}"
/// Payload texts and m are written as they are, neither escaped nor trimmed (a comment holding
/// "<<}" ends its mark early).
class Operation {
public:
    enum class Kind { comment, replace, insert, delete_, highlight };

    static Operation comment(std::string text) { return Operation(Kind::comment, std::move(text)); }
    static Operation replace(std::string text) { return Operation(Kind::replace, std::move(text)); }
    static Operation insert(std::string text) { return Operation(Kind::insert, std::move(text)); }
    /// Named with a trailing underscore because "delete" is a C++ keyword.
    static Operation delete_() { return Operation(Kind::delete_, {}); }
    static Operation highlight() { return Operation(Kind::highlight, {}); }

    Kind kind() const noexcept { return kind_; }
    /// The comment, new or added text; empty for delete_ and highlight.
    const std::string& payload() const noexcept { return payload_; }

    /// The same case and, for comment, replace and insert, canonically equivalent texts.
    friend bool operator==(const Operation& a, const Operation& b) {
        return a.kind_ == b.kind_ && Platform::Text::canonicallyEqual(a.payload_, b.payload_);
    }

private:
    Operation(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

/// The character range of the selection's source in `text`, or none when `selectedText` is
/// empty or cannot be found.
///
/// First every occurrence of the selection is collected, in text order and without overlap,
/// comparing case-sensitively with canonically equivalent sequences counting as equal; the one
/// whose line is nearest to `nearLine` wins, a tie going to the earlier one. Only when there is no
/// occurrence at all, a tolerant search lets zero to eight characters of white space, "*", "_",
/// "~", "`" or "\" stand between each two characters of the selection with its white space
/// removed (which must then keep 2 to 200 characters); its matches are chosen among the same way.
/// A tolerant match runs from the selection's first to its last character, so Markdown
/// punctuation around it stays outside.
std::optional<Range> locateRange(std::string_view text, std::string_view selectedText, std::int64_t nearLine);

/// `text` with the located selection replaced as `operation` says; none when the selection is
/// empty or not found. The text passed in is not changed.
std::optional<std::string> apply(const Operation& operation, std::string_view text, std::string_view selectedText,
                                 std::int64_t nearLine);

/// `text` with the comment mark "{>>" oldComment "<<}" (located as above, nearest to `nearLine`)
/// replaced by "{>>" newComment "<<}"; a highlight before it stays. None when the mark is not found.
std::optional<std::string> editComment(std::string_view text, std::string_view oldComment,
                                       std::string_view newComment, std::int64_t nearLine);

/// `text` without the comment mark "{>>" comment "<<}" (located as above). When the last
/// highlight mark before it ends exactly where the comment begins, that highlight goes as well and
/// its highlighted text stays. None when the comment mark is not found.
std::optional<std::string> deleteComment(std::string_view text, std::string_view comment, std::int64_t nearLine);

} // namespace QuenfoldKit::CriticMarkup

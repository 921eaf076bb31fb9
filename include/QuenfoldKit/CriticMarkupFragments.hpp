#pragma once
// Annotated excerpts of a document for copying, and the prompt for an AI assistant.
//
// Positions, lengths and limits count user-perceived characters (extended grapheme clusters):
// "e" with a combining accent, an emoji with modifiers and "\r\n" are one character each.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "Platform/TextEquality.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit::CriticMarkup {

/// One excerpt: the heading of its section, the excerpt's Markdown (marks kept) and its
/// character offset in the document.
class Fragment {
public:
    /// Texts that are not well-formed UTF-8 are repaired: each bad sequence becomes U+FFFD.
    Fragment(std::optional<std::string> heading, std::string text, std::int64_t position);

    /// The last heading line before the excerpt's paragraph, from its first "#" on ("## Results").
    const std::optional<std::string>& heading() const noexcept { return heading_; }
    /// A whole paragraph, or a snippet of whole sentences around one mark with "……" where the
    /// paragraph goes on; trimmed of white space and line breaks.
    const std::string& text() const noexcept { return text_; }
    /// Offset of the paragraph's start (whole paragraph) or of the mark's start (snippet).
    std::int64_t position() const noexcept { return position_; }

    /// All three fields equal; texts compare by canonical equivalence.
    friend bool operator==(const Fragment& a, const Fragment& b) {
        using Platform::Text::canonicallyEqual;
        return a.heading_.has_value() == b.heading_.has_value() && (!a.heading_ || canonicallyEqual(*a.heading_, *b.heading_)) &&
               canonicallyEqual(a.text_, b.text_) && a.position_ == b.position_;
    }

private:
    // For texts cut from a repaired document, which need no second check.
    struct WellFormed {};
    Fragment(WellFormed, std::optional<std::string> heading, std::string text, std::int64_t position)
        : heading_(std::move(heading)), text_(std::move(text)), position_(position) {}
    friend std::vector<Fragment> fragments(const std::vector<Annotation>& annotations, std::string_view text,
                                           std::int64_t maxLength);

    std::optional<std::string> heading_;
    std::string text_;
    std::int64_t position_;
};

/// The excerpts for `annotations` of `text`. Paragraphs are separated by two line ends in a row
/// ("\n", "\r\n" or a lone "\r" each, so "\r\n\r\n" separates as "\n\n" does). Marks in one
/// paragraph of at most `maxLength` characters share one fragment of the whole paragraph; in a
/// longer paragraph each mark gets a snippet of whole sentences around it, at most `maxLength`
/// characters plus the "……" marks (a mark alone when `maxLength` is 0 or less).
///
/// The annotations must come from parseAnnotations of this same text. Ranges from another text
/// are not supported: when any range is inverted or reaches past the end of `text`, the result is
/// empty (a range that happens to fit gives excerpts of whatever stands there).
std::vector<Fragment> fragments(const std::vector<Annotation>& annotations, std::string_view text,
                                std::int64_t maxLength);

/// The fragments in order of position, each section heading printed once before the first
/// fragment under it, joined by "\n\n[...]\n\n", after `intro` and "\n\n" when `intro` is given
/// and not empty, ending in one line feed.
std::string exportFragments(const std::vector<Fragment>& fragments,
                            const std::optional<std::string_view>& intro = std::nullopt);

/// The characters that end a sentence for the snippets. A character ends a sentence when it is
/// one of these or canonically equivalent to one (U+037E GREEK QUESTION MARK is ";"); "\r\n" and
/// a lone "\r" end a line as "\n" does. "." followed by a combining mark is another character.
inline constexpr std::array<std::string_view, 9> sentenceTerminators{"。", "！", "？", "；", "!", "?", ";", "\n", "."};

/// Where the content goes in a prompt template.
inline constexpr std::string_view contentPlaceholder = "{{Ovelline:content}}";

/// The built-in prompt template (Simplified Chinese, 213 characters, ten lines, no final line
/// feed): explains the five marks and ends with the placeholder.
extern const std::string_view defaultAIPrompt;

/// The prompt for `content`: the template (`prompt`, or defaultAIPrompt when none is given; an
/// empty prompt is an empty template) with every placeholder replaced by the content, or, when it
/// holds none, the template, "\n\n", the content and a line feed.
std::string exportForAI(std::string_view content, const std::optional<std::string_view>& prompt = std::nullopt);

} // namespace QuenfoldKit::CriticMarkup

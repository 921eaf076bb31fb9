#pragma once
// CriticMarkup review marks: syntax, HTML rendering, accepting and rejecting, and the records of
// found marks. Positions and ranges count user-perceived characters of the text they came from.

#include "Platform/TextEquality.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuenfoldKit::CriticMarkup {

/// A half-open range of user-perceived character positions [lowerBound, upperBound).
struct Range {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

/// One review mark found in a text.
struct Annotation {
    /// The kind of a mark. Raw values "addition", "deletion", "substitution", "highlight" and
    /// "comment". Converts to its `Value`, so it compares with the cases and works in a `switch`.
    class Kind {
    public:
        enum Value : std::uint8_t { addition, deletion, substitution, highlight, comment };

        constexpr Kind(Value value) noexcept : value_(value) {}
        constexpr Value value() const noexcept { return value_; }
        constexpr operator Value() const noexcept { return value_; }

        std::string_view rawValue() const noexcept;
        /// The kind whose raw value equals `raw` exactly (case-sensitive); none otherwise.
        static std::optional<Kind> fromRawValue(std::string_view raw) noexcept;
        /// addition, deletion, substitution, highlight, comment.
        static const std::array<Kind, 5>& allCases() noexcept;

    private:
        Value value_;
    };

    Annotation(Kind kind, std::string text, std::optional<std::string> payload, std::int64_t line, Range range)
        : kind_(kind), text_(std::move(text)), payload_(std::move(payload)), line_(line), range_(range) {}

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    const std::optional<std::string>& payload() const noexcept { return payload_; }
    std::int64_t line() const noexcept { return line_; }
    Range range() const noexcept { return range_; }

    /// All five fields equal; texts compare by canonical equivalence, an absent payload equals
    /// only an absent one.
    friend bool operator==(const Annotation& a, const Annotation& b) {
        using Platform::Text::canonicallyEqual;
        return a.kind_ == b.kind_ && canonicallyEqual(a.text_, b.text_) && a.payload_.has_value() == b.payload_.has_value() &&
               (!a.payload_ || canonicallyEqual(*a.payload_, *b.payload_)) && a.line_ == b.line_ && a.range_ == b.range_;
    }

private:
    Kind kind_;
    std::string text_;
    std::optional<std::string> payload_;
    std::int64_t line_;
    Range range_;
};

/// kind.rawValue(), for callers written before Kind had members.
std::string_view rawValue(Annotation::Kind kind);
/// Annotation::Kind::fromRawValue(raw), for callers written before Kind had members.
std::optional<Annotation::Kind> kindFromRawValue(std::string_view raw);

/// The capturing patterns, in collection order: substitution, addition, deletion, highlight,
/// comment.
const std::array<std::pair<Annotation::Kind, std::string_view>, 5>& capturePatterns();
/// The patterns without groups used by hasMarkup: addition, deletion, substitution, highlight,
/// comment.
const std::array<std::pair<Annotation::Kind, std::string_view>, 5>& plainPatterns();

/// The text with every mark replaced by its HTML.
std::string renderToHTML(std::string_view text);
/// The text with every mark resolved in favour of the proposal.
std::string accepting(std::string_view text);
/// The text with every mark resolved against the proposal.
std::string rejecting(std::string_view text);
/// True when any mark stands in the text.
bool hasMarkup(std::string_view text);
/// HTML escaping of comment texts: "&", "<", ">", double quote, apostrophe, in that order.
std::string escapeHTML(std::string_view text);

/// Every mark of the text in order of its start; marks inside or across an earlier one are
/// dropped, and a highlight directly followed by a comment is one annotation of kind comment.
std::vector<Annotation> parseAnnotations(std::string_view text);

} // namespace QuenfoldKit::CriticMarkup

template <>
struct std::hash<QuenfoldKit::CriticMarkup::Annotation::Kind> {
    std::size_t operator()(QuenfoldKit::CriticMarkup::Annotation::Kind k) const noexcept { return k.value(); }
};

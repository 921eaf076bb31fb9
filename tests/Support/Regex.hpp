#pragma once
// The regular-expression engine that the hand-written matchers of the library stand in for: ICU,
// the engine behind the platform's regular-expression class, matched directly on UTF-8. Ranges
// are byte offsets. Tests compare the matchers with it; nothing that ships compiles a pattern.

#include "Platform/TextMatch.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TestSupport {

using Platform::ByteRange;
using Platform::RegexMatch;

class Regex {
public:
    /// The two option sets used by the system: none, and "." matching line separators too.
    enum class Options : unsigned { none = 0, dotMatchesLineSeparators = 8 };

    /// Compiles `pattern`; a pattern that does not compile gives no regex.
    static std::optional<Regex> compile(std::string_view pattern, Options options = Options::none);

    /// Number of capture groups.
    std::size_t groupCount() const noexcept;

    /// Calls `onMatch` for every non-overlapping match of the whole text, left to right, until it
    /// returns false. Empty matches advance as the platform engine does.
    void forEachMatch(std::string_view text, const std::function<bool(const RegexMatch&)>& onMatch) const;
    /// All matches of the whole text, left to right.
    std::vector<RegexMatch> matches(std::string_view text) const;
    /// The first match at or after byte offset `from`, if any.
    std::optional<RegexMatch> firstMatch(std::string_view text, std::size_t from = 0) const;
    /// True when the pattern matches somewhere in the text.
    bool matchesSomewhere(std::string_view text) const;

    /// Every match replaced by `templ`, in which "$n" stands for capture group n (as many digits
    /// as still name a group; a group that did not take part gives the empty text) and a
    /// backslash makes the next character literal, as the platform's template replacement does.
    std::string replacingMatches(std::string_view text, std::string_view templ) const;

private:
    struct Pattern;
    explicit Regex(std::shared_ptr<const Pattern> p) : pattern_(std::move(p)) {}
    std::shared_ptr<const Pattern> pattern_;
};

/// A match-by-match pass: every match whose whole range and whose capture groups listed in
/// `groupsRead` took part and start and end on character boundaries is replaced by what
/// `write` appends to the output; any other match stays as it was. Replacing the matches from the
/// last to the first gives the same text; this builds the output once, front to back.
std::string replaceEachMatch(std::string_view text, const Regex& regex, std::vector<int> groupsRead,
                             const std::function<void(std::string& out, const RegexMatch&)>& write);

/// The regular expression of the tolerant pass for `characters`: each character escaped code
/// point by code point, the gap pattern between each two.
std::string tolerantPattern(const std::vector<std::string>& characters);

/// Each match's groups as (begin, end) byte pairs, the whole match first: what a matcher and the
/// engine are compared by.
using GroupRanges = std::vector<std::vector<std::pair<std::size_t, std::size_t>>>;
GroupRanges ranges(const std::vector<RegexMatch>& matches);

} // namespace TestSupport

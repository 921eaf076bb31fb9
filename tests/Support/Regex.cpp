/*
 * Wraps an ICU compiled pattern behind a shared pointer, so copies of a Regex share one pattern,
 * and matches it over UTF-8 through UText, so every offset reported is a byte offset into the
 * caller's text. Each matching call makes a fresh matcher from the pattern, resets it onto the
 * text and lifts the backtracking stack limit; currentMatch turns the matcher's state into a
 * RegexMatch of group ranges. matches and replacingMatches build on forEachMatch, while firstMatch
 * runs its own search. The free helpers apply located replacements, build tolerant patterns and
 * flatten matches into byte pairs for comparison.
 */
#include "Support/Regex.hpp"

#include "Annotations/TolerantSearch.hpp"
#include "Text/LocatedMatches.hpp"
#include "Platform/Text.hpp"

#include <cstdio>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace TestSupport {

// Owns the compiled pattern and keeps the ICU type out of the header, which only declares this
// struct.
struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> icu;
};

namespace {

// Opens a UText over the string's bytes in place, so the string must outlive the holder; on an
// open error `ut` stays null and every caller checks it.
struct UTextHolder {
    UText* ut = nullptr;
    explicit UTextHolder(std::string_view s) {
        UErrorCode st = U_ZERO_ERROR;
        ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &st);
        if (U_FAILURE(st)) ut = nullptr;
    }
    ~UTextHolder() { utext_close(ut); }
    UTextHolder(const UTextHolder&) = delete;
    UTextHolder& operator=(const UTextHolder&) = delete;
};

// Slot 0 is the whole match. A group that did not take part reports a negative start, so its slot
// keeps its default-constructed range; the status is cleared after each group so one error does
// not spoil the later ones.
RegexMatch currentMatch(icu::RegexMatcher& m) {
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = m.groupCount();
    std::vector<ByteRange> groups(static_cast<std::size_t>(n) + 1);
    for (int32_t g = 0; g <= n; ++g) {
        int64_t b = m.start64(g, st), e = m.end64(g, st);
        if (U_SUCCESS(st) && b >= 0 && e >= b)
            groups[static_cast<std::size_t>(g)] = {static_cast<std::size_t>(b), static_cast<std::size_t>(e)};
        st = U_ZERO_ERROR;
    }
    return RegexMatch(std::move(groups));
}

} // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, Options options) {
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    UTextHolder pat(pattern);
    if (!pat.ut) return std::nullopt;
    // Only dotMatchesLineSeparators maps to an ICU flag; any other Options value compiles with
    // none.
    uint32_t flags = options == Options::dotMatchesLineSeparators ? UREGEX_DOTALL : 0;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(pat.ut, flags, pe, st));
    if (U_FAILURE(st) || !p) return std::nullopt;
    auto holder = std::make_shared<Pattern>();
    holder->icu = std::move(p);
    return Regex(std::move(holder));
}

// The matcher is made only to ask the count; when it cannot be made the count is 0.
std::size_t Regex::groupCount() const noexcept {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->icu->matcher(st));
    return U_SUCCESS(st) && m ? static_cast<std::size_t>(m->groupCount()) : 0;
}

void Regex::forEachMatch(std::string_view text, const std::function<bool(const RegexMatch&)>& onMatch) const {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->icu->matcher(st));
    if (U_FAILURE(st) || !m) return;
    UTextHolder subject(text); // the matcher reads it in place: keep it alive while matching
    if (!subject.ut) return;
    m->reset(subject.ut);
    // Long lazy spans need a deep backtracking stack; let it grow on the heap as needed rather
    // than stop matching part way through a large document.
    m->setStackLimit(0, st);
    // Any error from setStackLimit is dropped so that find starts from a clean status.
    st = U_ZERO_ERROR;
    // Each find resumes after the previous match; the loop ends when no match is left, on an ICU
    // error, or when onMatch returns false.
    while (m->find(st) && U_SUCCESS(st)) {
        if (!onMatch(currentMatch(*m))) break;
    }
}

std::vector<RegexMatch> Regex::matches(std::string_view text) const {
    std::vector<RegexMatch> out;
    forEachMatch(text, [&](const RegexMatch& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::size_t from) const {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->icu->matcher(st));
    if (U_FAILURE(st) || !m) return std::nullopt;
    UTextHolder subject(text);
    if (!subject.ut) return std::nullopt;
    m->reset(subject.ut);
    m->setStackLimit(0, st);
    st = U_ZERO_ERROR;
    // An offset past the end gives no match; an offset equal to the size is still searched, so a
    // pattern that matches empty can match at the very end.
    if (from > text.size()) return std::nullopt;
    if (!m->find(static_cast<int64_t>(from), st) || U_FAILURE(st)) return std::nullopt;
    return currentMatch(*m);
}

bool Regex::matchesSomewhere(std::string_view text) const { return firstMatch(text).has_value(); }

std::string Regex::replacingMatches(std::string_view text, std::string_view templ) const {
    // Counted once, so the "$n" parsing below knows the highest group number.
    const std::size_t groups = groupCount();
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    forEachMatch(text, [&](const RegexMatch& m) {
        // Copies the text between the previous match's end and this match's start.
        out.append(text.data() + last, m.whole().begin - last);
        for (std::size_t i = 0; i < templ.size(); ++i) {
            char c = templ[i];
            // A backslash that ends the template has nothing to escape and falls to the last
            // branch, copied as itself.
            if (c == '\\' && i + 1 < templ.size()) {
                out += templ[++i];
            } else if (c == '$' && i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
                // Take digits while the number still names a group.
                std::size_t g = static_cast<std::size_t>(templ[++i] - '0');
                // Example: with 12 groups, "$123" takes 1, then 12, then stops because 123 > 12,
                // so group 12 is written and "3" is copied as text.
                while (i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
                    std::size_t more = g * 10 + static_cast<std::size_t>(templ[i + 1] - '0');
                    if (more > groups) break;
                    g = more;
                    ++i;
                }
                // A number above the count, such as "$5" with 2 groups, writes nothing: the "$5"
                // simply disappears.
                if (g <= groups) out.append(m[g].in(text));
            } else {
                out += c;
            }
        }
        last = m.whole().end;
        return true;
    });
    // Appends what follows the last match, or the whole text when nothing matched.
    out.append(text.data() + last, text.size() - last);
    return out;
}

std::string replaceEachMatch(std::string_view text, const Regex& regex, std::vector<int> groupsRead,
                             const std::function<void(std::string& out, const RegexMatch&)>& write) {
    // A negative group number becomes one that no match has, so the match cannot be located.
    std::vector<std::size_t> groups;
    // For example -1 becomes the largest size_t.
    for (int g : groupsRead) groups.push_back(static_cast<std::size_t>(g));
    std::string out;
    // When replaceLocated reports failure, the output is the input unchanged, whatever had been
    // written.
    if (!QuenfoldKit::replaceLocated(text, regex.matches(text), groups, out, write)) out.assign(text);
    return out;
}

std::string tolerantPattern(const std::vector<std::string>& characters) {
    std::string pattern;
    for (std::size_t k = 0; k < characters.size(); ++k) {
        // The gap goes only between characters, never before the first or after the last.
        if (k > 0) pattern += QuenfoldKit::CriticMarkup::detail::tolerantGap;
        const std::string& ch = characters[k];
        for (std::size_t i = 0; i < ch.size();) {
            char buf[16];
            // decodeUTF8 is the only thing that moves `i`, past one code point each time; each is
            // written as ICU's \x{hex} escape, so "é" becomes \x{E9}.
            std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(Platform::Text::decodeUTF8(ch, i)));
            pattern += buf;
        }
    }
    return pattern;
}

GroupRanges ranges(const std::vector<RegexMatch>& matches) {
    GroupRanges out;
    out.reserve(matches.size());
    for (const auto& m : matches) {
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        // Every index from 0 is taken, so the pairs line up with a matcher's groups; a group that
        // did not take part gives its default range.
        for (std::size_t i = 0; i < m.size(); ++i) groups.emplace_back(m[i].begin, m[i].end);
        out.push_back(std::move(groups));
    }
    return out;
}

} // namespace TestSupport

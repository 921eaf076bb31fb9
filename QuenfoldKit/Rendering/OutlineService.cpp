// The heading outline: a line scanner over the Markdown text, without the parser.

#include <QuenfoldKit/OutlineService.hpp>

#include "CharacterPrefix.hpp"

#include <Platform/Text.hpp>

#include <optional>

namespace QuenfoldKit {

namespace {

// Outline trimming takes the space separators (general category Zs) and the tab, nothing else:
// carriage returns stay with their line.
bool isTrimmed(char32_t c) noexcept { return Platform::Text::isWhitespace(c); }

template <class Pred>
std::string_view trimLeading(std::string_view s, Pred pred) noexcept {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        if (!pred(Platform::Text::decodeUTF8(s, next))) break;
        pos = next;
    }
    return s.substr(pos);
}

template <class Pred>
std::string_view trimTrailing(std::string_view s, Pred pred) noexcept {
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t start = Platform::Text::previousCodePointStart(s, end);
        std::size_t at = start;
        if (!pred(Platform::Text::decodeUTF8(s, at))) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) noexcept { return trimTrailing(trimLeading(s, isTrimmed), isTrimmed); }

// "\s" of the regular-expression engine.
bool isRegexSpace(char32_t c) noexcept { return Platform::Text::isUnicodeWhiteSpace(c); }

// Where the regular expression "\s+#+\s*$" first matches in `s`, or npos. A match has to run to
// the end (every line terminator that "$" may stand before is white space that "\s*" takes), so
// it is the last run of number signs with nothing but white space after it and at least one
// white-space character before it; the match starts where that white space starts. Reading from
// the end keeps this linear where the pattern itself backtracks over long blank runs.
std::size_t closingSequenceStart(std::string_view s) noexcept {
    const std::string_view beforeTrailingSpace = trimTrailing(s, isRegexSpace);
    const std::string_view beforeSigns = trimTrailing(beforeTrailingSpace, [](char32_t c) { return c == U'#'; });
    if (beforeSigns.size() == beforeTrailingSpace.size()) return std::string_view::npos;
    const std::string_view beforeSpace = trimTrailing(beforeSigns, isRegexSpace);
    if (beforeSpace.size() == beforeSigns.size()) return std::string_view::npos;
    return beforeSpace.size();
}

// The item for an already trimmed line when it is a number-sign heading.
std::optional<OutlineItem> parseATXHeading(std::string_view line, std::int64_t lineNumber) {
    std::size_t level = 0;
    while (level < line.size() && line[level] == '#') ++level;
    if (level == 0 || level > 6) return std::nullopt;
    // Signs and the blank after them count as characters: when the last sign is the start of a
    // longer character (a keycap "#\uFE0F\u20E3"), a sign, not a blank, comes next; a blank that
    // carries a combining mark is no blank.
    if (!beginsWithCharacters(line, line.substr(0, level))) return std::nullopt;
    std::string_view rest = line.substr(level);
    if (!beginsWithCharacters(rest, " ") && !beginsWithCharacters(rest, "\t")) return std::nullopt;
    rest = trim(rest.substr(1));
    if (std::size_t cut = closingSequenceStart(rest); cut != std::string_view::npos) rest = rest.substr(0, cut);
    rest = trim(rest);
    if (rest.empty()) return std::nullopt;
    return OutlineItem(Platform::UUID(), static_cast<int>(level), std::string(rest), lineNumber);
}

// Lines of the text split at every line feed; a final line feed leaves a last, empty line.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) noexcept : text_(text) {}
    bool atEnd() const noexcept { return done_; }
    std::string_view next() noexcept {
        const std::size_t lf = text_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            done_ = true;
            return text_.substr(pos_);
        }
        std::string_view line = text_.substr(pos_, lf - pos_);
        pos_ = lf + 1;
        return line;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

} // namespace

std::vector<OutlineItem> OutlineService::parse(std::string_view markdown) {
    const Platform::Text::ValidUTF8 valid(markdown);
    std::vector<OutlineItem> items;
    LineCursor lines(valid.view());
    bool inFence = false;

    // Each line is trimmed once: the look-ahead of one step is the current line of the next.
    std::string_view current = trim(lines.next());
    for (std::int64_t index = 0;; ++index) {
        const bool hasNext = !lines.atEnd();
        const std::string_view following = hasNext ? trim(lines.next()) : std::string_view{};
        const std::string_view t = current;

        if (!t.empty()) {
            if (beginsWithCharacters(t, "```")) {
                inFence = !inFence;
            } else if (!inFence) {
                if (auto item = parseATXHeading(t, index)) {
                    items.push_back(std::move(*item));
                } else if (hasNext) {
                    if (beginsWithCharacters(following, "===")) {
                        items.emplace_back(Platform::UUID(), 1, std::string(t), index);
                    } else if (beginsWithCharacters(following, "---") && !beginsWithCharacters(t, "#")) {
                        items.emplace_back(Platform::UUID(), 2, std::string(t), index);
                    }
                }
            }
        }
        if (!hasNext) break;
        current = following;
    }
    return items;
}

} // namespace QuenfoldKit

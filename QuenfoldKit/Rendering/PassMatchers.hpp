#pragma once
// The matches of each render pass's pattern over a whole text (library-internal). Each function
// gives exactly the matches, with the same group ranges, that its pattern in Patterns finds.

#include "Platform/TextMatch.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace QuenfoldKit::MarkdownHTMLService::Matchers {

std::optional<Platform::RegexMatch> frontMatter(std::string_view text);
std::vector<Platform::RegexMatch> fencedCode(std::string_view text);
std::vector<Platform::RegexMatch> inlineCode(std::string_view text);
std::vector<Platform::RegexMatch> displayMath(std::string_view text);
std::vector<Platform::RegexMatch> inlineMath(std::string_view text);
std::vector<Platform::RegexMatch> footnoteDefinitions(std::string_view text);
std::vector<Platform::RegexMatch> footnoteReferences(std::string_view text);
std::vector<Platform::RegexMatch> highlights(std::string_view text);
std::vector<Platform::RegexMatch> superscripts(std::string_view text);
std::vector<Platform::RegexMatch> subscripts(std::string_view text);

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

namespace QuenfoldKit::MarkdownHTMLService {

/// The patterns the matchers stand for, in the regular-expression engine's syntax. Nothing in the
/// library compiles them; the tests check each matcher against its pattern.
///
/// A delimiter behind an odd run of backslashes is no delimiter (the parser shows it as written):
/// `(?<!(?<!\\)\\(?:\\\\){0,32})` says so before each, exact for runs of up to 65 backslashes,
/// which the matchers count in full. Neither kind of math nor a highlight crosses a blank line:
/// `(?:\r?\n|\r(?!\n))[ \t]*[\r\n]` may begin at none of the body's characters.
namespace Patterns {
inline constexpr std::string_view frontMatter = R"(^---\s*\n[\s\S]*?\n---\s*\n)";
inline constexpr std::string_view fencedCode = R"((?m)(^`{3,}|^~{3,})[^\n]*\n[\s\S]*?\1[ \t]*$)";
inline constexpr std::string_view inlineCode = R"((?<!`)(`+)(?!`)(.*?)(?<!`)(\1)(?!`))"; // dot matches line separators
inline constexpr std::string_view displayMath =
    R"((?<!(?<!\\)\\(?:\\\\){0,32})\$\$((?:(?!(?:\r?\n|\r(?!\n))[ \t]*[\r\n])[\s\S])+?)(?<!(?<!\\)\\(?:\\\\){0,32})\$\$)";
inline constexpr std::string_view inlineMath = // dot matches line separators
    R"((?<!\$)(?<!(?<!\\)\\(?:\\\\){0,32})\$(?!\s)((?:(?!(?:\r?\n|\r(?!\n))[ \t]*[\r\n]).)+?)(?<!\s)(?<!(?<!\\)\\(?:\\\\){0,32})\$(?!\$))";
inline constexpr std::string_view footnoteDefinition = R"((?m)^\[\^([^\]]+)\]:\s+(.+)$)";
inline constexpr std::string_view footnoteReference = R"((?<!(?<!\\)\\(?:\\\\){0,32})\[\^([^\]]+)\])";
// A "==" inside a longer run of "=" is no delimiter either.
inline constexpr std::string_view highlight =
    R"((?<!=)(?<!(?<!\\)\\(?:\\\\){0,32})==((?:(?!(?:\r?\n|\r(?!\n))[ \t]*[\r\n])[^=])+)(?<!(?<!\\)\\(?:\\\\){0,32})==(?!=))";
inline constexpr std::string_view superscript =
    R"((?<!\^)(?<!(?<!\\)\\(?:\\\\){0,32})\^(?!\s)([^\s\^]+?)(?<!\s)(?<!(?<!\\)\\(?:\\\\){0,32})\^(?!\^))";
inline constexpr std::string_view subscript =
    R"((?<!~)(?<!(?<!\\)\\(?:\\\\){0,32})~(?!\s)([^\s~]+?)(?<!\s)(?<!(?<!\\)\\(?:\\\\){0,32})~(?!~))";
} // namespace Patterns

} // namespace QuenfoldKit::MarkdownHTMLService

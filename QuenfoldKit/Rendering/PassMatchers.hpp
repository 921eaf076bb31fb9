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
namespace Patterns {
inline constexpr std::string_view frontMatter = R"(^---\s*\n[\s\S]*?\n---\s*\n)";
inline constexpr std::string_view fencedCode = R"((?m)(^`{3,}|^~{3,})[^\n]*\n[\s\S]*?\1[ \t]*$)";
inline constexpr std::string_view inlineCode = R"((?<!`)(`+)(?!`)(.*?)(?<!`)(\1)(?!`))"; // dot matches line separators
inline constexpr std::string_view displayMath = R"(\$\$([\s\S]+?)\$\$)";
inline constexpr std::string_view inlineMath = R"((?<!\$)\$(?!\s)(.+?)(?<!\s)\$(?!\$))"; // dot matches line separators
inline constexpr std::string_view footnoteDefinition = R"((?m)^\[\^([^\]]+)\]:\s+(.+)$)";
inline constexpr std::string_view footnoteReference = R"(\[\^([^\]]+)\])";
// A "==" inside a longer run of "=" is no delimiter, and a highlight does not cross a blank line.
inline constexpr std::string_view highlight = R"((?<!=)==((?:(?!(?:\r?\n|\r(?!\n))[ \t]*[\r\n])[^=])+)==(?!=))";
inline constexpr std::string_view superscript = R"((?<!\^)\^(?!\s)([^\s\^]+?)(?<!\s)\^(?!\^))";
inline constexpr std::string_view subscript = R"((?<!~)~(?!\s)([^\s~]+?)(?<!\s)~(?!~))";
} // namespace Patterns

} // namespace QuenfoldKit::MarkdownHTMLService

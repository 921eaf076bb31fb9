#pragma once
// The matches of each render pass's pattern over a whole text (library-internal). Each function
// gives exactly the matches, with the same group ranges, that its pattern in Patterns finds.

#include "Platform/Regex.hpp"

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

/// The matches of `pattern` found by the regular-expression engine; none when it does not
/// compile. The reference for every matcher above.
std::vector<Platform::RegexMatch> engineMatches(std::string_view text, std::string_view pattern,
                                                Platform::Regex::Options options = Platform::Regex::Options::none);

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

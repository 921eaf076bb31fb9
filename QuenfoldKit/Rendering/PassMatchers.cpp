#include "PassMatchers.hpp"

#include "RenderPasses.hpp"

namespace QuenfoldKit::MarkdownHTMLService::Matchers {

using Platform::Regex;
using Platform::RegexMatch;

std::vector<RegexMatch> engineMatches(std::string_view text, std::string_view pattern, Regex::Options options) {
    auto regex = Regex::compile(pattern, options);
    if (!regex) return {};
    return regex->matches(text);
}

namespace {
constexpr auto dotAll = Regex::Options::dotMatchesLineSeparators;
}

std::optional<RegexMatch> frontMatter(std::string_view text) {
    auto regex = Regex::compile(Patterns::frontMatter);
    if (!regex) return std::nullopt;
    return regex->firstMatch(text);
}

std::vector<RegexMatch> fencedCode(std::string_view text) { return engineMatches(text, Patterns::fencedCode); }
std::vector<RegexMatch> inlineCode(std::string_view text) { return engineMatches(text, Patterns::inlineCode, dotAll); }
std::vector<RegexMatch> displayMath(std::string_view text) { return engineMatches(text, Patterns::displayMath); }
std::vector<RegexMatch> inlineMath(std::string_view text) { return engineMatches(text, Patterns::inlineMath, dotAll); }
std::vector<RegexMatch> footnoteDefinitions(std::string_view text) {
    return engineMatches(text, Patterns::footnoteDefinition);
}
std::vector<RegexMatch> footnoteReferences(std::string_view text) {
    return engineMatches(text, Patterns::footnoteReference);
}
std::vector<RegexMatch> highlights(std::string_view text) { return engineMatches(text, Patterns::highlight); }
std::vector<RegexMatch> superscripts(std::string_view text) { return engineMatches(text, Patterns::superscript); }
std::vector<RegexMatch> subscripts(std::string_view text) { return engineMatches(text, Patterns::subscript); }

} // namespace QuenfoldKit::MarkdownHTMLService::Matchers

#pragma once
// The built-in theme catalogue: 20 dark and 13 light presets, built once and never changed.

#include "QuenfoldKit/ThemeDefinition.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace QuenfoldKit::PresetThemes {

/// The 20 dark presets, "pelko-dark" first.
const std::vector<ThemeDefinition>& darkThemes();
/// The 13 light presets, "pelko-light" first.
const std::vector<ThemeDefinition>& lightThemes();
/// darkThemes() followed by lightThemes().
const std::vector<ThemeDefinition>& allThemes();

/// The first preset whose id equals `id` (canonical equivalence, case-sensitive); none otherwise.
std::optional<ThemeDefinition> themeById(std::string_view id);
/// darkThemes() for dark, lightThemes() for light.
const std::vector<ThemeDefinition>& themesByType(ThemeType type);
/// The first theme of that type's list: "pelko-dark" or "pelko-light".
ThemeDefinition defaultTheme(ThemeType type);

} // namespace QuenfoldKit::PresetThemes

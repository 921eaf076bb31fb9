#pragma once
// Themes and styling: theme records and their coding, the preset catalogue, the page colour set
// with its CSS, and user overrides. Colours themselves are Platform::Color (Platform/Color.hpp).

#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"
#include "QuenfoldKit/ThemeCustomOverrides.hpp"
#include "QuenfoldKit/ThemeDefinition.hpp"

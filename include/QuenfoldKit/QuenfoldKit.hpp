#pragma once
// Everything the library offers a host application.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/CriticMarkupEditing.hpp"
#include "QuenfoldKit/CriticMarkupFragments.hpp"
#include "QuenfoldKit/DisplayMode.hpp"
#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldKit/ImageTypes.hpp"
#include "QuenfoldKit/L10n.hpp"
#include "QuenfoldKit/Language.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/OutlineService.hpp"
#include "QuenfoldKit/PageBuilders.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"
#include "QuenfoldKit/ThemeCustomOverrides.hpp"
#include "QuenfoldKit/ThemeDefinition.hpp"
#include "QuenfoldKit/Themes.hpp"

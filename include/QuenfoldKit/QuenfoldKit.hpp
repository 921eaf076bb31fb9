#pragma once
// Everything the library offers a host application.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/DisplayMode.hpp"
#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldKit/ImageTypes.hpp"
#include "QuenfoldKit/L10n.hpp"
#include "QuenfoldKit/Language.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/OutlineService.hpp"
#include "QuenfoldKit/PageBuilders.hpp"

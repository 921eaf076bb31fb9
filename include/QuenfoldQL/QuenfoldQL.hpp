#pragma once
// The preview extension: its principal class, navigation delegate, resource handler and errors.

#include "QuenfoldQL/Errors.hpp"
#include "QuenfoldQL/MarkdownQLPreviewProvider.hpp"
#include "QuenfoldQL/QLNavigationDelegate.hpp"
#include "QuenfoldQL/QLSchemeHandler.hpp"

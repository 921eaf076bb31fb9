#pragma once
// The preview extension: its principal class and its errors. Its navigation delegate and
// resource handler are its own business (headers in QuenfoldQL/).

#include "QuenfoldQL/Errors.hpp"
#include "QuenfoldQL/MarkdownQLPreviewProvider.hpp"

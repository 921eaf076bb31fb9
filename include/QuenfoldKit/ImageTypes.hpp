#pragma once
// MIME types of the image files that a render inlines.

#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// The MIME type for a file-name extension, compared lower-cased: "png", "jpg"/"jpeg", "gif",
/// "svg", "webp", "ico", "bmp", "tiff"/"tif"; anything else, "" included, is
/// "application/octet-stream".
std::string imageMIMEType(std::string_view forExtension);

} // namespace QuenfoldKit::MarkdownHTMLService

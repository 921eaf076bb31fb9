#pragma once
// Inline-image lookup used by the HTML writer when a render inlines images (library-internal).

#include "Platform/Log.hpp"
#include "Platform/URL.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace QuenfoldKit::MarkdownHTMLService {

/// The largest image file that is inlined. Photos and screenshots lie well below it; a larger
/// file keeps its address, as an unreadable one does, and the page loads it itself.
inline constexpr std::size_t inlineImageFileLimit = std::size_t{16} << 20;
/// The bytes of image files one render inlines at most, all images together; an image that would
/// pass it keeps its address too. The page holds the bytes in Base64 (four thirds), and on its
/// way into the web view the page exists in several copies at once: the preview process grows by
/// about eight times the bytes inlined, so this keeps it near 400 MB in all.
inline constexpr std::size_t inlineImageRenderBudget = std::size_t{32} << 20;

/// What is left of a render's budget for inlined images.
struct InlineImageBudget {
    std::size_t remaining = inlineImageRenderBudget;
};

/// The "data:" address of the image file named by `source` (as the document tree gives it, not
/// escaped), looked up absolutely or in `baseURL`, its bytes taken from `budget`; the source
/// unchanged when it is not a local image, cannot be read, is larger than `inlineImageFileLimit`
/// or than what is left of the budget.
std::string inlineImageData(std::string_view source, const std::optional<Platform::URL>& baseURL,
                            InlineImageBudget& budget);
/// The same with a whole budget of its own.
inline std::string inlineImageData(std::string_view source, const std::optional<Platform::URL>& baseURL) {
    InlineImageBudget budget;
    return inlineImageData(source, baseURL, budget);
}

/// The HTML service's logger (category "MarkdownHTMLService"), made on first use.
const Platform::Logger& htmlServiceLogger();

} // namespace QuenfoldKit::MarkdownHTMLService

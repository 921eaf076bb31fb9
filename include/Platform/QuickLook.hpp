#pragma once
// The preview request a Quick Look host sends to a previewing view controller.

#include "Platform/Error.hpp"
#include "Platform/URL.hpp"
#include "Platform/View.hpp"

#include <functional>
#include <optional>

namespace Platform {

class PreviewingController : public NSViewController {
public:
    /// Called exactly once per request: without an error when the preview is shown.
    using CompletionHandler = std::function<void(std::optional<Error>)>;
    /// Prepares the preview of `url`; any thread.
    virtual void preparePreviewOfFileAtURL(const URL& url, CompletionHandler completionHandler) = 0;
};

} // namespace Platform

#pragma once
// The "qf" resource handler of the preview's web view: a requested path is served from the file
// with that absolute path when one exists, else from the first resource folder that holds it.
// Private to the extension: the controller registers it on its web view's configuration.

#include "Platform/URL.hpp"
#include "Platform/URLSchemeTask.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QuenfoldQL {

class QLSchemeHandler final : public Platform::URLSchemeHandler {
public:
    /// `resourceSearchPaths`: the folders searched for a relative path, in order.
    explicit QLSchemeHandler(std::vector<Platform::URL> resourceSearchPaths);
    QLSchemeHandler() = delete;

    const std::vector<Platform::URL>& resourceSearchPaths() const noexcept { return resourceSearchPaths_; }

    /// Answers the task completely before returning: 200 with the file, 404, or a failure with
    /// the read error or "Invalid scheme". Main thread only.
    void startURLSchemeTask(Platform::WebView& webView, const std::shared_ptr<Platform::URLSchemeTask>& task) override;
    /// Nothing is ever in progress to stop. Main thread only.
    void stopURLSchemeTask(Platform::WebView& webView, const std::shared_ptr<Platform::URLSchemeTask>& task) override;

    /// The file for `relativePath` (without its leading "/"): "/" + relativePath when it exists,
    /// else the first folder of the list that holds it; none when nothing exists. A folder counts.
    std::optional<Platform::URL> resolveFileURL(const std::string& relativePath) const;

private:
    const std::vector<Platform::URL> resourceSearchPaths_;
};

} // namespace QuenfoldQL

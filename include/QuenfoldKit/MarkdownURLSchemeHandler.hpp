#pragma once
// The "qf" scheme handler for the host application's web views.
//
// Pages built by MarkdownHTMLService load their style sheets, scripts and fonts through
// "qf:///css/...", "qf:///js/..." addresses, and relative links and images become "qf:///" followed
// by an absolute path. Registered on a web-view configuration for "qf", this handler serves them:
// the file at the absolute path, else the same path inside the document's folder, else inside
// each resource folder in order.

#include "Platform/URL.hpp"
#include "Platform/URLSchemeTask.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuenfoldKit {

class MarkdownURLSchemeHandler final : public Platform::URLSchemeHandler {
public:
    /// A handler serves one document folder: it cannot be made without one (which may be none).
    MarkdownURLSchemeHandler() = delete;

    /// `baseURL`: the folder of the document shown, searched right after the absolute path; none
    /// skips that step. `resourceSearchPaths`: the resource folders, searched in order; none means
    /// the application's default folders (looked up anew for every request), an empty list means
    /// no resource folder at all. Nothing is checked here: a missing folder simply finds nothing.
    /// Main thread.
    MarkdownURLSchemeHandler(std::optional<Platform::URL> baseURL,
                             std::optional<std::vector<Platform::URL>> resourceSearchPaths);

    const std::optional<Platform::URL>& baseURL() const noexcept { return baseURL_; }
    const std::optional<std::vector<Platform::URL>>& resourceSearchPaths() const noexcept {
        return resourceSearchPaths_;
    }

    /// Answers `task` completely before returning: 200 with the whole file and its
    /// "Content-Type", 404 without header fields or body when no file exists, the read error when
    /// the path found cannot be read (a folder, say), and the bad-URL error with empty user
    /// information when the request has no address or is not of the "qf" scheme. Main thread.
    void startURLSchemeTask(Platform::WebView& webView, const std::shared_ptr<Platform::URLSchemeTask>& task) override;
    /// Nothing to do: no task outlives startURLSchemeTask. Main thread.
    void stopURLSchemeTask(Platform::WebView& webView, const std::shared_ptr<Platform::URLSchemeTask>& task) override;

private:
    /// The first existing candidate for `relativePath`: "/" + the path, then inside `baseURL`,
    /// then inside each resource folder (the default folders when `resourceSearchPaths` is none).
    static std::optional<Platform::URL> resolveFileURL(const std::string& relativePath,
                                                       const std::optional<Platform::URL>& baseURL,
                                                       const std::optional<std::vector<Platform::URL>>& resourceSearchPaths);
    /// The resource folders used when none were given: inside the main bundle's resources folder
    /// R, "Ovelline_Ovelline.bundle/Resources", "Ovelline_Ovelline.bundle/Contents/Resources/Resources",
    /// "Resources", then R itself; empty when the bundle has no resources folder.
    static std::vector<Platform::URL> defaultResourceSearchPaths();
    /// The content type for a file extension, lower-cased here.
    static std::string mimeType(std::string_view forExtension);

    std::optional<Platform::URL> baseURL_;
    std::optional<std::vector<Platform::URL>> resourceSearchPaths_;
};

} // namespace QuenfoldKit

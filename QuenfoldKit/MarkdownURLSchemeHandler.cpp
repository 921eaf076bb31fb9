/*
 * Answers web view requests on a custom scheme with local files. Each started task is answered by
 * the shared resource helper, which turns the request into a relative path, resolves it against
 * the optional base URL and the search folders, and types the answer by file extension. When no
 * search folders were given, the folders are derived from the main bundle's resources on every
 * request. Starting and stopping must run on the main thread, and stopping does nothing beyond
 * that check.
 */
#include "QuenfoldKit/MarkdownURLSchemeHandler.hpp"

#include "Platform/Bundle.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/URLError.hpp"

#include <utility>

namespace QuenfoldKit {

MarkdownURLSchemeHandler::MarkdownURLSchemeHandler(std::optional<Platform::URL> baseURL,
                                                   std::optional<std::vector<Platform::URL>> resourceSearchPaths)
    : baseURL_(std::move(baseURL)), resourceSearchPaths_(std::move(resourceSearchPaths)) {}

// A null task is ignored; the resolver captures this and reads baseURL_ and resourceSearchPaths_
// as set at construction.
void MarkdownURLSchemeHandler::startURLSchemeTask(Platform::WebView&, const std::shared_ptr<Platform::URLSchemeTask>& task) {
    Platform::assertMainThread("MarkdownURLSchemeHandler.webView(_:start:)");
    if (!task) return;
    // Unlike the extension's handler, a wrong address fails with the platform's own bad-URL error,
    // which carries no description and no failing address.
    Platform::ResourceAnswer::answer(
        *task, Platform::makeURLError(Platform::badURL),
        [this](const std::string& relativePath) { return resolveFileURL(relativePath, baseURL_, resourceSearchPaths_); },
        &MarkdownURLSchemeHandler::mimeType);
}

void MarkdownURLSchemeHandler::stopURLSchemeTask(Platform::WebView&, const std::shared_ptr<Platform::URLSchemeTask>&) {
    Platform::assertMainThread("MarkdownURLSchemeHandler.webView(_:stop:)");
}

std::optional<Platform::URL> MarkdownURLSchemeHandler::resolveFileURL(
    const std::string& relativePath, const std::optional<Platform::URL>& baseURL,
    const std::optional<std::vector<Platform::URL>>& resourceSearchPaths) {
    // A given list is used even when empty, which then finds nothing rather than falling back to
    // the bundle's folders.
    if (resourceSearchPaths) return Platform::ResourceAnswer::findFile(relativePath, baseURL, *resourceSearchPaths);
    // The default folders are looked up for each request: the bundle may be replaced meanwhile.
    return Platform::ResourceAnswer::findFile(relativePath, baseURL, defaultResourceSearchPaths());
}

// Searched in this order: the two bundled resource folders, then "Resources" under the resource
// folder, then the resource folder itself; no resource URL gives an empty list.
std::vector<Platform::URL> MarkdownURLSchemeHandler::defaultResourceSearchPaths() {
    const std::optional<Platform::URL> resources = Platform::Bundle::mainBundle().resourceURL();
    if (!resources) return {};
    const auto [bundleResources, bundleContentsResources] = Platform::ResourceAnswer::bundledResourceFolders(*resources);
    return {bundleResources, bundleContentsResources, resources->appendingPathComponent("Resources"), *resources};
}

std::string MarkdownURLSchemeHandler::mimeType(std::string_view forExtension) {
    // The table lower-cases the extension itself.
    return std::string(Platform::ResourceAnswer::contentTypeForExtension(forExtension));
}

} // namespace QuenfoldKit

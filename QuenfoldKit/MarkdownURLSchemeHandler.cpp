#include "QuenfoldKit/MarkdownURLSchemeHandler.hpp"

#include "Platform/Bundle.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "Platform/URLError.hpp"

#include <utility>

namespace QuenfoldKit {

namespace {
constexpr const char* resourceBundleName = "Ovelline_Ovelline.bundle";
} // namespace

MarkdownURLSchemeHandler::MarkdownURLSchemeHandler(std::optional<Platform::URL> baseURL,
                                                   std::optional<std::vector<Platform::URL>> resourceSearchPaths)
    : baseURL_(std::move(baseURL)), resourceSearchPaths_(std::move(resourceSearchPaths)) {}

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
    auto exists = [](const Platform::URL& url) { return Platform::FileSystem::fileExists(url.path()); };

    Platform::URL absolute = Platform::URL::fileURL("/" + relativePath);
    if (exists(absolute)) return absolute;

    if (baseURL) {
        Platform::URL inDocumentFolder = baseURL->appendingPathComponent(relativePath);
        if (exists(inDocumentFolder)) return inDocumentFolder;
    }

    // The default folders are looked up for each request: the bundle may be replaced meanwhile.
    const std::vector<Platform::URL> folders =
        resourceSearchPaths ? *resourceSearchPaths : defaultResourceSearchPaths();
    for (const Platform::URL& folder : folders) {
        Platform::URL candidate = folder.appendingPathComponent(relativePath);
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<Platform::URL> MarkdownURLSchemeHandler::defaultResourceSearchPaths() {
    const std::optional<Platform::URL> resources = Platform::Bundle::mainBundle().resourceURL();
    if (!resources) return {};
    return {
        resources->appendingPathComponent(resourceBundleName).appendingPathComponent("Resources"),
        resources->appendingPathComponent(resourceBundleName).appendingPathComponent("Contents/Resources/Resources"),
        resources->appendingPathComponent("Resources"),
        *resources,
    };
}

std::string MarkdownURLSchemeHandler::mimeType(std::string_view forExtension) {
    std::string lower(forExtension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string(Platform::ResourceAnswer::contentTypeForExtension(lower));
}

} // namespace QuenfoldKit

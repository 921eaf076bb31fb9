/*
 * Answers the preview web view's resource requests from files, finishing each task in one call on
 * the main thread. The folder list given at construction never changes after that, and every
 * lookup reads it. Stopping a task has nothing to undo.
 */
#include "QLSchemeHandler.hpp"

#include "Platform/MainQueue.hpp"
#include "Platform/ResourceAnswer.hpp"
#include "QuenfoldQL/Errors.hpp"

namespace QuenfoldQL {

QLSchemeHandler::QLSchemeHandler(std::vector<Platform::URL> resourceSearchPaths)
    : resourceSearchPaths_(std::move(resourceSearchPaths)) {}

void QLSchemeHandler::startURLSchemeTask(Platform::WebView&, const std::shared_ptr<Platform::URLSchemeTask>& task) {
    Platform::assertMainThread("QLSchemeHandler::startURLSchemeTask");
    if (!task) return;
    // Each path the answer asks about is looked up through resolveFileURL against the fixed folder
    // list.
    Platform::ResourceAnswer::answer(*task, makeError(ErrorCode::invalidScheme),
                                     [this](const std::string& relativePath) { return resolveFileURL(relativePath); });
}

void QLSchemeHandler::stopURLSchemeTask(Platform::WebView&, const std::shared_ptr<Platform::URLSchemeTask>&) {
    Platform::assertMainThread("QLSchemeHandler::stopURLSchemeTask");
}

std::optional<Platform::URL> QLSchemeHandler::resolveFileURL(const std::string& relativePath) const {
    return Platform::ResourceAnswer::findFile(relativePath, std::nullopt, resourceSearchPaths_);
}

} // namespace QuenfoldQL

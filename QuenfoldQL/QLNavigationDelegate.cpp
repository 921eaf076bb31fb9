#include "QLNavigationDelegate.hpp"

#include "Platform/MainQueue.hpp"
#include "QuenfoldQL/Errors.hpp"

#include <new>
#include <utility>

namespace QuenfoldQL {

namespace {

// The completion matters more than its log entry: without memory for the entry, the handler is
// still called.
template <class Write>
void logUnlessOutOfMemory(Write write) {
    try {
        write();
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

QLNavigationDelegate::QLNavigationDelegate(CompletionHandler completionHandler)
    : completionHandler_(std::move(completionHandler)) {
    Platform::assertMainThread("QLNavigationDelegate");
}

void QLNavigationDelegate::finishOnce(Platform::LogFormat<> message) {
    if (handled_) return;
    // Marked before logging and calling: whatever the handler sets off finds the request done.
    handled_ = true;
    logUnlessOutOfMemory([&] { previewLogger().info(message); });
    if (completionHandler_) completionHandler_(std::nullopt);
}

void QLNavigationDelegate::failOnce(Platform::Error error, Platform::LogFormat<Platform::Error> message) {
    if (handled_) return;
    handled_ = true;
    logUnlessOutOfMemory([&] { previewLogger().error(message, error); });
    if (completionHandler_) completionHandler_(std::move(error));
}

void QLNavigationDelegate::didFinishNavigation(Platform::WebView&) {
    Platform::assertMainThread("QLNavigationDelegate::didFinishNavigation");
    finishOnce("WebView didFinish navigation");
}

void QLNavigationDelegate::didFailNavigation(Platform::WebView&, const Platform::Error& error) {
    Platform::assertMainThread("QLNavigationDelegate::didFailNavigation");
    failOnce(error, "WebView didFail: %@");
}

void QLNavigationDelegate::didFailProvisionalNavigation(Platform::WebView&, const Platform::Error& error) {
    Platform::assertMainThread("QLNavigationDelegate::didFailProvisionalNavigation");
    failOnce(error, "WebView didFailProvisionalNavigation: %@");
}

} // namespace QuenfoldQL

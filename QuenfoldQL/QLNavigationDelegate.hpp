#pragma once
// The navigation delegate of one page load: turns the first outcome of the load (finished,
// failed, timed out, replaced by a newer load) into the single call of the request's completion.
// Private to the extension: only the controller makes one and completes a request through it.

#include "Platform/Error.hpp"
#include "Platform/Log.hpp"
#include "Platform/QuickLook.hpp"
#include "Platform/WebView.hpp"

namespace QuenfoldQL {

class QLNavigationDelegate final : public Platform::NavigationDelegate {
public:
    using CompletionHandler = Platform::PreviewingController::CompletionHandler;

    /// Main thread only.
    explicit QLNavigationDelegate(CompletionHandler completionHandler);
    QLNavigationDelegate() = delete;

    /// When not yet handled: marks it handled, logs `message` (info) and calls the handler
    /// without an error. Otherwise nothing at all.
    void finishOnce(Platform::LogFormat<> message);
    /// When not yet handled: marks it handled, logs `message` (error) with `error` and hands the
    /// error to the handler unchanged. Otherwise nothing at all. Taken by value and moved on, so
    /// that an error copied beforehand reaches the handler without needing memory.
    void failOnce(Platform::Error error, Platform::LogFormat<Platform::Error> message);

    /// True once the handler has been called.
    bool handled() const noexcept { return handled_; }

    void didFinishNavigation(Platform::WebView& webView) override;
    void didFailNavigation(Platform::WebView& webView, const Platform::Error& error) override;
    void didFailProvisionalNavigation(Platform::WebView& webView, const Platform::Error& error) override;

private:
    // Kept after the call too: the delegate holds it until it goes away.
    CompletionHandler completionHandler_;
    bool handled_ = false;
};

} // namespace QuenfoldQL

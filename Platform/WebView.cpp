/*
 * Keeps a configuration's URL scheme handlers by scheme, passes navigation outcomes to a weakly
 * held delegate, and builds web views through one process-wide factory guarded by a mutex.
 * setWebViewFactory installs the factory. makeWebView copies it under the lock and calls the copy,
 * ending the program fatally when no factory is installed or it returns no view.
 */
#include "Platform/WebView.hpp"

#include "Platform/Fatal.hpp"

#include <mutex>

namespace Platform {

void WebViewConfiguration::setURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, std::string scheme) {
    // A null handler erases the scheme's entry rather than storing null, so a later lookup of that
    // scheme gives nullptr either way.
    if (handler) handlers_[std::move(scheme)] = std::move(handler);
    else handlers_.erase(scheme);
}

std::shared_ptr<URLSchemeHandler> WebViewConfiguration::urlSchemeHandlerForURLScheme(std::string_view scheme) const {
    auto it = handlers_.find(scheme);
    return it == handlers_.end() ? nullptr : it->second;
}

void NavigationDelegate::didFinishNavigation(WebView&) {}
void NavigationDelegate::didFailNavigation(WebView&, const Error&) {}
void NavigationDelegate::didFailProvisionalNavigation(WebView&, const Error&) {}

// The delegate is locked for the call, so a delegate that replaces itself from its own callback
// lives until that callback has returned.
void WebView::notifyDidFinish() {
    if (auto d = delegate_.lock()) d->didFinishNavigation(*this);
}
void WebView::notifyDidFail(const Error& error) {
    if (auto d = delegate_.lock()) d->didFailNavigation(*this, error);
}
void WebView::notifyDidFailProvisional(const Error& error) {
    if (auto d = delegate_.lock()) d->didFailProvisionalNavigation(*this, error);
}

namespace {

std::mutex factoryMutex;
WebViewFactory& installedFactory() {
    static WebViewFactory factory;
    return factory;
}

} // namespace

void setWebViewFactory(WebViewFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

std::shared_ptr<WebView> makeWebView(Rect frame, WebViewConfiguration configuration) {
    WebViewFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Only the copy is taken under the lock; the factory runs after the lock is released, so a
        // factory that calls setWebViewFactory does not block on the non-recursive mutex, and a
        // replacement installed meanwhile does not affect this call.
        factory = installedFactory();
    }
    if (!factory) fatalError("no web-view factory is installed");
    auto view = factory(frame, std::move(configuration));
    if (!view) fatalError("the web-view factory made no web view");
    return view;
}

} // namespace Platform

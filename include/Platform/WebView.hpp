#pragma once
// The web view: a configuration with a data store and scheme handlers, HTML loads with a base
// URL, a navigation delegate and an under-page colour. Main thread only.
//
// Web views are made through the installed factory: the WebKitGTK backend in the program, a
// Testing::FakeWebView in unit tests.

#include "Platform/Color.hpp"
#include "Platform/Error.hpp"
#include "Platform/URL.hpp"
#include "Platform/URLSchemeTask.hpp"
#include "Platform/View.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class WebsiteDataStore {
public:
    WebsiteDataStore() = delete;
    /// Keeps cookies, caches and storage in memory only, for the life of the web view.
    static WebsiteDataStore nonPersistentDataStore() { return WebsiteDataStore(false); }
    static WebsiteDataStore defaultDataStore() { return WebsiteDataStore(true); }
    bool isPersistent() const noexcept { return persistent_; }

private:
    explicit WebsiteDataStore(bool persistent) : persistent_(persistent) {}
    bool persistent_;
};

class WebViewConfiguration {
public:
    const WebsiteDataStore& websiteDataStore() const noexcept { return dataStore_; }
    void setWebsiteDataStore(WebsiteDataStore store) { dataStore_ = store; }

    /// Registers `handler` (kept by the configuration) for `scheme`, replacing an earlier one.
    void setURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, std::string scheme);
    std::shared_ptr<URLSchemeHandler> urlSchemeHandlerForURLScheme(std::string_view scheme) const;
    const std::map<std::string, std::shared_ptr<URLSchemeHandler>, std::less<>>& urlSchemeHandlers() const noexcept {
        return handlers_;
    }

private:
    WebsiteDataStore dataStore_ = WebsiteDataStore::defaultDataStore();
    std::map<std::string, std::shared_ptr<URLSchemeHandler>, std::less<>> handlers_;
};

/// Receives the outcome of the web view's navigations. Every method defaults to doing nothing.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    virtual void didFinishNavigation(WebView& webView);
    /// The navigation failed after its content had begun to arrive.
    virtual void didFailNavigation(WebView& webView, const Error& error);
    /// The navigation failed before any content arrived.
    virtual void didFailProvisionalNavigation(WebView& webView, const Error& error);
};

class WebView : public NSView {
public:
    explicit WebView(Rect frame, WebViewConfiguration configuration)
        : NSView(frame), configuration_(std::move(configuration)) {}

    const WebViewConfiguration& configuration() const noexcept { return configuration_; }

    /// The delegate is referred to, not kept: its owner keeps it alive. A delegate that has gone
    /// away is told nothing.
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return delegate_.lock(); }

    /// The colour shown around and under the page; none until set.
    const std::optional<NSColor>& underPageBackgroundColor() const noexcept { return underPageColor_; }
    virtual void setUnderPageBackgroundColor(NSColor color) { underPageColor_ = color; }

    /// Starts loading `html`, whose relative addresses resolve against `baseURL`.
    virtual void loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) = 0;

    /// Runs `script` in the page and hands over its result as JSON text, or the script's error.
    using JavaScriptCompletion = std::function<void(Result<std::string>)>;
    virtual void evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) = 0;
    /// An image of the visible page as PNG bytes.
    using SnapshotCompletion = std::function<void(Result<std::string>)>;
    virtual void takeSnapshot(SnapshotCompletion completion) = 0;

protected:
    /// For backends: tell the current delegate, if it is still there.
    void notifyDidFinish();
    void notifyDidFail(const Error& error);
    void notifyDidFailProvisional(const Error& error);

private:
    WebViewConfiguration configuration_;
    std::weak_ptr<NavigationDelegate> delegate_;
    std::optional<NSColor> underPageColor_;
};

using WebViewFactory = std::function<std::shared_ptr<WebView>(Rect frame, WebViewConfiguration configuration)>;
/// Installs the factory `makeWebView` uses; an empty function uninstalls it.
void setWebViewFactory(WebViewFactory factory);
/// A new web view from the installed factory. Stops the process when none is installed.
std::shared_ptr<WebView> makeWebView(Rect frame, WebViewConfiguration configuration);

} // namespace Platform

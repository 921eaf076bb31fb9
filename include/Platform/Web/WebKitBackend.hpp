#pragma once
// The real web backend: WebKitGTK 4.1 web views, GLib's main context as the main queue, GTK's
// dark-theme preference as the system appearance, and windows that host a view controller's view.
// No GTK type appears here; link the PlatformWeb library.
//
// Every web view of this backend is fenced in: its page, scripts, frames, style sheets and
// redirects load only "file", "data", "blob" and "about" addresses and those of the view's own
// scheme handlers; anything else fails like an unreachable address, and navigations to another
// scheme are refused. The main frame shows only the pages loaded with loadHTMLString and those a
// person opens with a click on a link: navigations that the page starts by itself are refused
// there, while its frames may move within the fence. No window opens and nothing is written:
// downloads are cancelled, printing is refused, alerts are dismissed, confirmations declined,
// prompts answered with an empty text, and every permission (camera, microphone, location,
// notifications and the rest) is denied. A "file" base URL whose path is not UTF-8 cannot be
// loaded and ends in a provisional failure.

#include "Platform/MainQueue.hpp"
#include "Platform/View.hpp"
#include "Platform/WebView.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Platform::Web {

/// Starts GTK on the main thread and installs the backend: the GLib main queue, the WebKitGTK
/// web-view factory and the GTK appearance source. False (and nothing installed) when no display
/// can be opened. Calling it again does nothing and gives the first answer.
bool initialize();

/// Runs the main loop until `done()` holds (tested after each event) or `timeout` has passed;
/// gives `done()`. Main thread only.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
/// Runs the main loop until `quitMainLoop` is called. Main thread only.
void runMainLoop();
void quitMainLoop();

/// The main queue over GLib's default main context: `async` is an idle source at default
/// priority, `asyncAfter` a timeout source. Items run when the main loop runs.
class GLibMainQueue final : public MainQueue {
public:
    void async(WorkItem work) override;
    void asyncAfter(std::chrono::nanoseconds delay, WorkItem work) override;
};

/// Whether `webView` (which must come from this backend) shows the page of its newest
/// loadHTMLString: false until that page has been committed, and once another has replaced it.
bool showsLoadedPage(const WebView& webView);

/// What became of one resource load of a page.
struct ResourceLoad {
    std::string uri;
    /// The HTTP status (0 when the load failed without a response).
    int statusCode = 0;
    bool failed = false;
    std::string errorMessage;
};
/// Reports every resource load of `webView` (which must come from this backend) once it has
/// finished or failed, the page's main resource included.
void observeResourceLoads(WebView& webView, std::function<void(const ResourceLoad&)> observer);

/// A window showing a view controller's root view. Subviews that the root view pins to its four
/// edges fill the window; the first of them is the window's content, later ones lie above it.
class HostWindow {
public:
    enum class Kind {
        /// A top-level window on the screen.
        window,
        /// Rendered but never shown, for snapshots without a screen.
        offscreen,
    };
    HostWindow(Kind kind, std::shared_ptr<NSView> rootView, int width, int height, const std::string& title = {});
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void show();
    /// Called when the user closes a top-level window.
    void onClose(std::function<void()> handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform::Web

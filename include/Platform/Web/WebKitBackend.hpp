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
//
// The backend lends a page no authority: the only script it runs itself goes to a view's first,
// empty document in a world of its own, and what a page has to tell its host it tells by marks
// on its root element, which the backend reports from its own world (`observePageMarks`), or by
// message (`observePageMessages`). The processes of the backend are held to `memoryLimit()`
// together; a view whose web process ends or stops answering, for whatever reason, reports it
// (`observeViewEnd`). A page's "file" loads reach regular files (and folders) only; its requests
// to the view's scheme handlers are bounded in number and size.

#include "Platform/MainQueue.hpp"
#include "Platform/View.hpp"
#include "Platform/WebView.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Web {

/// Starts GTK on the main thread and installs the backend: the GLib main queue, the WebKitGTK
/// web-view factory and the GTK appearance source. False (and nothing installed) when no display
/// can be opened. Calling it again does nothing and gives the first answer.
/// Call it before any thread exists: it may change TMPDIR in the environment (when that names no
/// usable folder), which is safe only while no other thread can read the environment.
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

/// Whether the load of `webView`'s newest loadHTMLString page has ended: finished, failed or
/// stopped, whole or cut short by the page itself, or left behind for a navigation of its own.
bool pageLoadEnded(const WebView& webView);

/// Whether the parse of `webView`'s newest loadHTMLString page has ended (DOMContentLoaded): at
/// the page's end, or where the page cut it short (see `pageLoadCompleted`).
bool pageParsed(const WebView& webView);

/// Whether `webView`'s newest loadHTMLString page has fired its load event: parsed to its end,
/// with everything it asked for until then arrived or failed. A page cut short or stopped while
/// it is parsed, or replaced, never does.
bool pageLoadCompleted(const WebView& webView);

/// Calls `observer` with each of `attributes` the first time the root element of `webView`'s
/// page carries it, once per page, main thread. The backend watches for them from its own world
/// and tells them itself: a page may set such a mark, but this way it cannot say anything else,
/// nor any name more than once. Applies to the pages loaded from then on.
void observePageMarks(WebView& webView, std::vector<std::string> attributes, std::function<void(const std::string& attribute)> observer);

/// Calls `observer` with the JSON text of every message that `webView`'s pages post with
/// `window.webkit.messageHandlers[name].postMessage(value)`, main thread. Such a message carries
/// no gesture either way, and anything in the page may post one, as many and as large as it
/// likes: what the host needs to be sure of had better come by mark.
void observePageMessages(WebView& webView, const std::string& name, std::function<void(const std::string& json)> observer);

/// Why a view no longer shows its page, by no doing of its owner.
struct ViewEnd {
    enum class Cause {
        /// The document moved the main frame to a page that the view cannot refuse in advance,
        /// or replaced its page with another document.
        pageLeft,
        /// The backend's processes went above `memoryLimit()` together, and the web process
        /// was stopped.
        memoryLimit,
        /// The web process crashed or was killed.
        webProcessCrashed,
        /// The web process stopped answering and was stopped.
        webProcessUnresponsive,
        /// The web process was terminated on request.
        webProcessTerminated,
    };
    Cause cause;
    /// A sentence that names what happened, for a person.
    std::string description;
};
/// Calls `observer` once, the first time `webView` stops showing its page by no doing of its
/// owner (see `ViewEnd`); from then on `showsLoadedPage` is false.
void observeViewEnd(WebView& webView, std::function<void(const ViewEnd&)> observer);

/// The most memory (resident, in bytes) that this process and the web and network processes it
/// started may hold together: 8 GiB, or half the machine's memory when that is less. Measured
/// from a thread of its own; above it, those WebKit processes are stopped. Builds with tests
/// take a lower bound from QF_TEST_MEMORY_LIMIT_MB.
std::size_t memoryLimit();

/// How long a web process may leave the view's questions unanswered (its page keeps it busy)
/// before it is stopped: 30 s. Builds with tests take a shorter one from
/// QF_TEST_UNANSWERED_SECONDS.
std::chrono::milliseconds unansweredLimit();

/// The requests that the pages of one view may make to its scheme handlers, from one page of the
/// main frame to the next: at most this many, answered with at most `schemeAnswerBudget` bytes
/// together; beyond either a request fails unanswered.
inline constexpr std::size_t schemeRequestBudget = 4096;
inline constexpr std::size_t schemeAnswerBudget = std::size_t{256} << 20;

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

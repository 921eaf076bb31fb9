// The WebKitGTK backend's entry points: the main queue and loop over GLib, start-up, the
// appearance source and host windows. The web view itself lives in WebViewImpl.cpp, the fence in
// Fence.cpp, where the view may go in NavigationPolicy.cpp, what it refuses outright in
// NoWindows.cpp, the scheme handlers' requests in SchemeTask.cpp and the memory bound of the
// backend's processes in MemoryWatch.cpp.
#include "Platform/Web/WebKitBackend.hpp"

#include "Fence.hpp"
#include "Support.hpp"
#include "WebViewImpl.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Fatal.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

namespace Platform::Web {

namespace {

// Runs the queued item once and ends its source; freeing the item is left to deleteWorkItem, which
// GLib calls when the source goes.
gboolean runWorkItem(gpointer data) {
    (*static_cast<MainQueue::WorkItem*>(data))();
    return G_SOURCE_REMOVE;
}

// The destroy notify given with every source that async and asyncAfter add, so each heap copy of a
// work item is deleted exactly when its source is removed.
void deleteWorkItem(gpointer data) { delete static_cast<MainQueue::WorkItem*>(data); }

// ---------------------------------------------------------------------------------------------
// Appearance

std::string gtkAppearance() {
    GtkSettings* settings = gtk_settings_get_default();
    // Without default GTK settings, for instance with no display, the light appearance is
    // reported.
    if (!settings) return appearanceNameAqua;
    gboolean preferDark = FALSE;
    g_autofree gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    bool dark = preferDark;
    if (theme) {
        std::string_view name(theme);
        // Either signal makes it dark: a theme named "Adwaita-dark" gives DarkAqua even when
        // prefer-dark is FALSE.
        dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
    }
    return dark ? appearanceNameDarkAqua : appearanceNameAqua;
}

// The loop that the innermost runMainLoop is running, or null when none runs; quitMainLoop stops
// only this one.
GMainLoop*& currentLoop() {
    static GMainLoop* loop = nullptr;
    return loop;
}

template <class Impl, class View>
Impl& backendView(View& webView, const char* operation) {
    // A web view made by any other backend fails the cast, and the fatal error names the operation
    // that was asked for.
    auto* impl = dynamic_cast<Impl*>(&webView);
    if (!impl) fatalError(std::string(operation) + " needs a web view of the WebKitGTK backend");
    return *impl;
}

} // namespace

void GLibMainQueue::async(WorkItem work) {
    // The work item moves to the heap, and GLib owns that copy until deleteWorkItem frees it.
    g_idle_add_full(G_PRIORITY_DEFAULT, &runWorkItem, new WorkItem(std::move(work)), &deleteWorkItem);
}

void GLibMainQueue::asyncAfter(std::chrono::nanoseconds delay, WorkItem work) {
    // Rounded up, so an item never runs before its time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay < std::chrono::nanoseconds::zero()
                                                                      ? std::chrono::nanoseconds::zero()
                                                                      : delay);
    // A negative delay is clamped to zero, and 1.5 ms rounds up to 2 ms.
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms.count()), &runWorkItem, new WorkItem(std::move(work)),
                       &deleteWorkItem);
}

bool initialize() {
    // The static runs start-up once: later calls return the first result, so a failed
    // gtk_init_check is never tried again.
    static const bool started = [] {
        assertMainThread("Platform::Web::initialize");
        settleTemporaryFolder(); // before GLib reads it once for all
        if (!gtk_init_check(nullptr, nullptr)) return false;
        // The queue, the view factory and the appearance source are installed only after GTK has
        // started.
        setMainQueue(std::make_shared<GLibMainQueue>());
        setWebViewFactory([](Rect frame, WebViewConfiguration configuration) -> std::shared_ptr<WebView> {
            assertMainThread("WebView");
            return std::make_shared<WebKitWebViewImpl>(frame, std::move(configuration));
        });
        Appearance::setSystemAppearanceSource(&gtkAppearance);
        return true;
    }();
    return started;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    assertMainThread("Platform::Web::runUntil");
    // g_get_monotonic_time counts microseconds, so a 250 ms timeout puts the deadline 250000 µs
    // ahead.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout.count()) * 1000;
    bool expired = false;
    // A timeout source wakes the loop at the deadline even when nothing else happens.
    guint timer = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>(timeout.count()),
                                     [](gpointer flag) -> gboolean {
                                         *static_cast<bool*>(flag) = true;
                                         return G_SOURCE_REMOVE;
                                     },
                                     &expired, nullptr);
    while (!done() && !expired && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    // A fired timer has already removed itself, so only a pending one is removed; otherwise it
    // would later write to the stack variable `expired` of a call that has returned.
    if (!expired) g_source_remove(timer);
    // done is asked again, so a condition met during the last iteration still counts as success.
    return done();
}

void runMainLoop() {
    assertMainThread("Platform::Web::runMainLoop");
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    // Nested runs each save the loop they replace and restore it afterwards, so quitMainLoop
    // always stops the innermost one.
    GMainLoop* outer = std::exchange(currentLoop(), loop);
    g_main_loop_run(loop);
    currentLoop() = outer;
}

void quitMainLoop() {
    // With no loop running this does nothing.
    if (GMainLoop* loop = currentLoop()) g_main_loop_quit(loop);
}

bool showsLoadedPage(const WebView& webView) {
    // Each of these forwarders reaches the WebKitGTK view through backendView, so a view from
    // another backend stops with a fatal error.
    return backendView<const WebKitWebViewImpl>(webView, "showsLoadedPage").showsLoadedPage();
}

bool pageLoadEnded(const WebView& webView) {
    return backendView<const WebKitWebViewImpl>(webView, "pageLoadEnded").pageLoadEnded();
}

bool pageParsed(const WebView& webView) { return backendView<const WebKitWebViewImpl>(webView, "pageParsed").pageParsed(); }

bool pageLoadCompleted(const WebView& webView) {
    return backendView<const WebKitWebViewImpl>(webView, "pageLoadCompleted").pageLoadCompleted();
}

void observePageMarks(WebView& webView, std::vector<std::string> attributes, std::function<void(const std::string&)> observer) {
    backendView<WebKitWebViewImpl>(webView, "observePageMarks").observePageMarks(std::move(attributes), std::move(observer));
}

std::chrono::milliseconds unansweredLimit() {
    static const std::chrono::milliseconds limit = [] {
        // The test setting is read in seconds and read only once: 5 gives 5000 ms, and without it
        // the limit is 30 s.
        if (const auto test = testSetting("QF_TEST_UNANSWERED_SECONDS")) return std::chrono::milliseconds(*test * 1000);
        return std::chrono::milliseconds(30000);
    }();
    return limit;
}

void observeResourceLoads(WebView& webView, std::function<void(const ResourceLoad&)> observer) {
    backendView<WebKitWebViewImpl>(webView, "observeResourceLoads").setResourceObserver(std::move(observer));
}

void observePageMessages(WebView& webView, const std::string& name, std::function<void(const std::string& json)> observer) {
    backendView<WebKitWebViewImpl>(webView, "observePageMessages").observePageMessages(name, std::move(observer));
}

void observeViewEnd(WebView& webView, std::function<void(const ViewEnd&)> observer) {
    backendView<WebKitWebViewImpl>(webView, "observeViewEnd").setEndObserver(std::move(observer));
}

// -------------------------------------------------------------------------------------------------
// Host windows

struct HostWindow::Impl {
    std::shared_ptr<NSView> root;
    std::function<void()> onClose;
    // The id of the delete-event handler, kept so the destructor can disconnect it.
    gulong destroyHandler = 0;
    GObjectPtr<GtkWidget> window; // our own reference besides GTK's; last, so it goes first

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // An Impl whose window was never made has nothing to take down.
        if (!window) return;
        // Disconnected first, so no later delete-event can reach this Impl while it is being
        // destroyed.
        if (destroyHandler) g_signal_handler_disconnect(window.get(), destroyHandler);
        // The web views belong to their view objects: take them out before the window goes.
        if (GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window.get()))) {
            // The list is a copy that g_autoptr frees, so removing children does not disturb the
            // walk.
            g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(overlay));
            for (GList* c = children; c; c = c->next) gtk_container_remove(GTK_CONTAINER(overlay), GTK_WIDGET(c->data));
        }
        gtk_widget_destroy(window.get());
    }
};

HostWindow::HostWindow(Kind kind, std::shared_ptr<NSView> rootView, int width, int height, const std::string& title)
    : impl_(std::make_unique<Impl>()) {
    assertMainThread("HostWindow");
    impl_->root = std::move(rootView);
    // The window is offscreen or toplevel according to kind.
    impl_->window = retainObject(kind == Kind::offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* window = impl_->window.get();
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    // The size request also makes this size the window's minimum.
    gtk_widget_set_size_request(window, width, height);
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    // The root takes the window's size, and each pinned web view below is given the root's frame.
    impl_->root->setFrame(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});

    GtkWidget* overlay = gtk_overlay_new();
    bool first = true;
    for (const auto& subview : impl_->root->subviews()) {
        auto* web = dynamic_cast<WebKitWebViewImpl*>(subview.get());
        // Only web views pinned to the root's edges are placed in the window.
        if (!web || !impl_->root->pinsToEdges(*subview)) continue; // nothing else has a widget to lay out
        subview->setFrame(impl_->root->frame());
        GtkWidget* widget = web->widget();
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        // The first such view becomes the overlay's main child, which sets the overlay's size;
        // later ones are stacked above it.
        if (first) gtk_container_add(GTK_CONTAINER(overlay), widget);
        else gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
        first = false;
    }
    gtk_container_add(GTK_CONTAINER(window), overlay);
    // The handler gets the raw Impl pointer; it stays valid because Impl lives as long as the
    // HostWindow and disconnects the handler when it goes.
    impl_->destroyHandler = g_signal_connect(window, "delete-event",
                                             G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                                 auto* impl = static_cast<Impl*>(data);
                                                 if (impl->onClose) impl->onClose();
                                                 return TRUE; // the owner decides when the window goes
                                             }),
                                             impl_.get());
}

HostWindow::~HostWindow() = default; // the window goes with its Impl

// show_all also shows the overlay and the web widgets inside it.
void HostWindow::show() { gtk_widget_show_all(impl_->window.get()); }

// Replaces any earlier handler; it runs on every close request, and the window stays until its
// owner destroys the HostWindow.
void HostWindow::onClose(std::function<void()> handler) { impl_->onClose = std::move(handler); }

} // namespace Platform::Web

#include "Platform/Web/WebKitBackend.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Fatal.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <string_view>

namespace Platform::Web {

namespace {

// ---------------------------------------------------------------------------------------------
// Main queue

gboolean runWorkItem(gpointer data) {
    (*static_cast<MainQueue::WorkItem*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteWorkItem(gpointer data) { delete static_cast<MainQueue::WorkItem*>(data); }

// ---------------------------------------------------------------------------------------------
// Errors

Error toError(const GError* error, const char* failingURI = nullptr) {
    Error e{g_quark_to_string(error->domain), error->code, {{localizedDescriptionKey, error->message ? error->message : ""}}};
    if (failingURI) e.userInfo["NSErrorFailingURLStringKey"] = failingURI;
    return e;
}

GError* toGError(const Error& error) {
    return g_error_new_literal(g_quark_from_string(error.domain.c_str()), static_cast<gint>(error.code),
                               error.localizedDescription().c_str());
}

// ---------------------------------------------------------------------------------------------
// Scheme tasks

class WebKitWebViewImpl;
constexpr const char* implKey = "qf-platform-web-view";

/// One request to a registered scheme. WebKit wants the whole answer at once, so the response
/// and the data are gathered and handed over when the task finishes.
class SchemeTask final : public URLSchemeTask {
public:
    explicit SchemeTask(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (uri) url_.url = URL::parse(uri);
    }
    ~SchemeTask() override {
        if (!done_) fail(Error{"Platform.Web", 1, {{localizedDescriptionKey, "The scheme handler left the request unanswered"}}});
        g_object_unref(request_);
    }

    const URLRequest& request() const override { return url_; }
    void didReceiveResponse(const HTTPURLResponse& response) override {
        if (!done_) response_ = response;
    }
    void didReceiveData(std::string_view data) override {
        if (!done_) body_.append(data);
    }
    void didFinish() override {
        if (done_) return;
        if (!response_) {
            fail(Error{"Platform.Web", 2, {{localizedDescriptionKey, "The scheme handler finished without a response"}}});
            return;
        }
        done_ = true;
        GBytes* bytes = g_bytes_new(body_.data(), body_.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body_.size()));
        const int status = response_->statusCode();
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                              soup_status_get_phrase(static_cast<guint>(status)));
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (const auto& fields = response_->headerFields()) {
            for (const auto& [name, value] : *fields) {
                soup_message_headers_append(headers, name.c_str(), value.c_str());
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                    webkit_uri_scheme_response_set_content_type(response, value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }
    void didFailWithError(const Error& error) override {
        if (!done_) fail(error);
    }

private:
    void fail(const Error& error) {
        done_ = true;
        GError* gerror = toGError(error);
        webkit_uri_scheme_request_finish_error(request_, gerror);
        g_error_free(gerror);
    }

    WebKitURISchemeRequest* request_;
    URLRequest url_;
    std::optional<HTTPURLResponse> response_;
    std::string body_;
    bool done_ = false;
};

// ---------------------------------------------------------------------------------------------
// Web view

class WebKitWebViewImpl final : public WebView {
public:
    WebKitWebViewImpl(Rect frame, WebViewConfiguration configuration) : WebView(frame, std::move(configuration)) {
        context_ = this->configuration().websiteDataStore().isPersistent() ? webkit_web_context_new()
                                                                            : webkit_web_context_new_ephemeral();
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        for (const auto& entry : this->configuration().urlSchemeHandlers()) {
            const char* scheme = entry.first.c_str();
            // Pages loaded from a file base must be able to load and fetch these resources.
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
            webkit_security_manager_register_uri_scheme_as_local(security, scheme);
            webkit_web_context_register_uri_scheme(context_, scheme, &WebKitWebViewImpl::onSchemeRequest,
                                                   g_strdup(scheme), g_free);
        }
        widget_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context_)));
        WebKitSettings* settings = webkit_web_view_get_settings(widget_);
        // Software rendering works on every display, Xvfb and offscreen windows included.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        g_object_set_data(G_OBJECT(widget_), implKey, this);
        g_signal_connect(widget_, "load-changed", G_CALLBACK(&WebKitWebViewImpl::onLoadChanged), this);
        g_signal_connect(widget_, "load-failed", G_CALLBACK(&WebKitWebViewImpl::onLoadFailed), this);
        g_signal_connect(widget_, "resource-load-started", G_CALLBACK(&WebKitWebViewImpl::onResourceLoadStarted), this);
        if (frame.width > 0 && frame.height > 0)
            gtk_widget_set_size_request(GTK_WIDGET(widget_), static_cast<int>(frame.width), static_cast<int>(frame.height));
    }

    ~WebKitWebViewImpl() override {
        g_signal_handlers_disconnect_by_data(widget_, this);
        g_object_set_data(G_OBJECT(widget_), implKey, nullptr);
        gtk_widget_destroy(GTK_WIDGET(widget_));
        g_object_unref(widget_);
        g_object_unref(context_);
    }

    GtkWidget* widget() const noexcept { return GTK_WIDGET(widget_); }

    void setUnderPageBackgroundColor(NSColor color) override {
        WebView::setUnderPageBackgroundColor(color);
        const GdkRGBA rgba{color.redComponent(), color.greenComponent(), color.blueComponent(), color.alphaComponent()};
        webkit_web_view_set_background_color(widget_, &rgba);
    }

    void loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) override {
        ++requestedLoads_;
        const std::string text(html); // load_html wants a terminated text
        webkit_web_view_load_html(widget_, text.c_str(), baseURL ? baseURL->absoluteString().c_str() : nullptr);
    }

    void evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) override {
        auto* call = new PendingCall<JavaScriptCompletion>{std::move(completion), WEBKIT_WEB_VIEW(g_object_ref(widget_))};
        webkit_web_view_evaluate_javascript(widget_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, &WebKitWebViewImpl::onJavaScriptDone, call);
    }

    void takeSnapshot(SnapshotCompletion completion) override {
        auto* call = new PendingCall<SnapshotCompletion>{std::move(completion), WEBKIT_WEB_VIEW(g_object_ref(widget_))};
        webkit_web_view_get_snapshot(widget_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     &WebKitWebViewImpl::onSnapshotDone, call);
    }

    void setResourceObserver(std::function<void(const ResourceLoad&)> observer) { resourceObserver_ = std::move(observer); }

private:
    template <class Completion>
    struct PendingCall {
        Completion completion;
        WebKitWebView* view; // kept alive until the answer arrives
    };

    // Reports about a load that a newer load of ours replaced concern no navigation a delegate
    // waits for, so they are dropped: WebKit starts only the newest of several loads asked for
    // together, and one replaced after it started ends with a cancellation before the next starts.
    bool superseded() const noexcept { return startedLoads_ < requestedLoads_; }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->startedLoads_ = self->requestedLoads_;
            self->committed_ = false;
            self->failed_ = false;
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->committed_ = true;
            break;
        case WEBKIT_LOAD_FINISHED:
            // A failed load also ends with FINISHED; its failure has been reported instead.
            if (!self->failed_ && !self->superseded()) self->notifyDidFinish();
            break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        self->failed_ = true;
        // Nothing but a newer navigation cancels a load here; the newer one reports for itself.
        const bool cancelled = error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
        if (!cancelled && !self->superseded()) {
            const Error e = toError(error, failingURI);
            if (self->committed_) self->notifyDidFail(e);
            else self->notifyDidFailProvisional(e);
        }
        return TRUE; // no built-in error page: the view keeps what WebKit left
    }

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
        const char* scheme = static_cast<const char*>(data);
        auto task = std::make_shared<SchemeTask>(request);
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        auto* self = view ? static_cast<WebKitWebViewImpl*>(g_object_get_data(G_OBJECT(view), implKey)) : nullptr;
        std::shared_ptr<URLSchemeHandler> handler = self ? self->configuration().urlSchemeHandlerForURLScheme(scheme) : nullptr;
        if (!handler) {
            task->didFailWithError(Error{"Platform.Web", 3, {{localizedDescriptionKey, "No handler for this request"}}});
            return;
        }
        handler->startURLSchemeTask(*self, task);
    }

    struct ResourceWatch {
        WebKitWebViewImpl* owner;
        bool reported = false;
    };

    static void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        if (!self->resourceObserver_) return;
        auto* watch = new ResourceWatch{self};
        g_object_set_data_full(G_OBJECT(resource), "qf-watch", watch, [](gpointer p) { delete static_cast<ResourceWatch*>(p); });
        g_signal_connect(resource, "finished", G_CALLBACK(&WebKitWebViewImpl::onResourceFinished), self);
        g_signal_connect(resource, "failed", G_CALLBACK(&WebKitWebViewImpl::onResourceFailed), self);
    }

    static void onResourceFailed(WebKitWebResource* resource, GError* error, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        auto* watch = static_cast<ResourceWatch*>(g_object_get_data(G_OBJECT(resource), "qf-watch"));
        if (!watch || watch->reported || !self->resourceObserver_) return;
        watch->reported = true;
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        self->resourceObserver_(ResourceLoad{webkit_web_resource_get_uri(resource),
                                             response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0,
                                             true, error && error->message ? error->message : ""});
    }

    static void onResourceFinished(WebKitWebResource* resource, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        auto* watch = static_cast<ResourceWatch*>(g_object_get_data(G_OBJECT(resource), "qf-watch"));
        if (!watch || watch->reported || !self->resourceObserver_) return;
        watch->reported = true;
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        self->resourceObserver_(ResourceLoad{webkit_web_resource_get_uri(resource),
                                             response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0,
                                             false, ""});
    }

    static void onJavaScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall<JavaScriptCompletion>> call(static_cast<PendingCall<JavaScriptCompletion>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_object_unref(call->view);
        if (!value) {
            Error e = error ? toError(error) : Error{"Platform.Web", 4, {}};
            if (error) g_error_free(error);
            call->completion(e);
            return;
        }
        char* json = jsc_value_to_json(value, 0);
        std::string text = json ? json : "null"; // undefined has no JSON form
        g_free(json);
        g_object_unref(value);
        call->completion(text);
    }

    static cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }

    static void onSnapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall<SnapshotCompletion>> call(static_cast<PendingCall<SnapshotCompletion>*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_object_unref(call->view);
        if (!surface) {
            Error e = error ? toError(error) : Error{"Platform.Web", 5, {}};
            if (error) g_error_free(error);
            call->completion(e);
            return;
        }
        std::string png;
        const cairo_status_t status = cairo_surface_write_to_png_stream(surface, &WebKitWebViewImpl::appendPNG, &png);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            call->completion(Error{"Platform.Web", 6, {{localizedDescriptionKey, cairo_status_to_string(status)}}});
        else
            call->completion(std::move(png));
    }

    WebKitWebContext* context_ = nullptr;
    WebKitWebView* widget_ = nullptr;
    std::function<void(const ResourceLoad&)> resourceObserver_;
    unsigned long long requestedLoads_ = 0, startedLoads_ = 0;
    bool committed_ = false, failed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Appearance

std::string gtkAppearance() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return appearanceNameAqua;
    gboolean preferDark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    bool dark = preferDark;
    if (theme) {
        std::string_view name(theme);
        dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
        g_free(theme);
    }
    return dark ? appearanceNameDarkAqua : appearanceNameAqua;
}

GMainLoop*& currentLoop() {
    static GMainLoop* loop = nullptr;
    return loop;
}

} // namespace

void GLibMainQueue::async(WorkItem work) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &runWorkItem, new WorkItem(std::move(work)), &deleteWorkItem);
}

void GLibMainQueue::asyncAfter(std::chrono::nanoseconds delay, WorkItem work) {
    // Rounded up, so an item never runs before its time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay < std::chrono::nanoseconds::zero()
                                                                      ? std::chrono::nanoseconds::zero()
                                                                      : delay);
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms.count()), &runWorkItem, new WorkItem(std::move(work)),
                       &deleteWorkItem);
}

bool initialize() {
    static const bool started = [] {
        assertMainThread("Platform::Web::initialize");
        if (!gtk_init_check(nullptr, nullptr)) return false;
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
    if (!expired) g_source_remove(timer);
    return done();
}

void runMainLoop() {
    assertMainThread("Platform::Web::runMainLoop");
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(currentLoop(), loop);
    g_main_loop_run(loop);
    currentLoop() = outer;
    g_main_loop_unref(loop);
}

void quitMainLoop() {
    if (GMainLoop* loop = currentLoop()) g_main_loop_quit(loop);
}

void observeResourceLoads(WebView& webView, std::function<void(const ResourceLoad&)> observer) {
    auto* impl = dynamic_cast<WebKitWebViewImpl*>(&webView);
    if (!impl) fatalError("observeResourceLoads needs a web view of the WebKitGTK backend");
    impl->setResourceObserver(std::move(observer));
}

// -------------------------------------------------------------------------------------------------
// Host windows

struct HostWindow::Impl {
    GtkWidget* window = nullptr;
    std::shared_ptr<NSView> root;
    std::function<void()> onClose;
    gulong destroyHandler = 0;
};

HostWindow::HostWindow(Kind kind, std::shared_ptr<NSView> rootView, int width, int height, const std::string& title)
    : impl_(std::make_unique<Impl>()) {
    assertMainThread("HostWindow");
    impl_->root = std::move(rootView);
    impl_->window = kind == Kind::offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(impl_->window);
    gtk_window_set_default_size(GTK_WINDOW(impl_->window), width, height);
    gtk_widget_set_size_request(impl_->window, width, height);
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str());
    impl_->root->setFrame(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});

    GtkWidget* overlay = gtk_overlay_new();
    bool first = true;
    for (const auto& subview : impl_->root->subviews()) {
        auto* web = dynamic_cast<WebKitWebViewImpl*>(subview.get());
        if (!web || !impl_->root->pinsToEdges(*subview)) continue; // nothing else has a widget to lay out
        subview->setFrame(impl_->root->frame());
        GtkWidget* widget = web->widget();
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        if (first) gtk_container_add(GTK_CONTAINER(overlay), widget);
        else gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
        first = false;
    }
    gtk_container_add(GTK_CONTAINER(impl_->window), overlay);
    impl_->destroyHandler = g_signal_connect(impl_->window, "delete-event",
                                             G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                                 auto* impl = static_cast<Impl*>(data);
                                                 if (impl->onClose) impl->onClose();
                                                 return TRUE; // the owner decides when the window goes
                                             }),
                                             impl_.get());
}

HostWindow::~HostWindow() {
    g_signal_handler_disconnect(impl_->window, impl_->destroyHandler);
    // The web views belong to their view objects: take them out before the window goes.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(impl_->window));
    if (overlay) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
        for (GList* c = children; c; c = c->next) gtk_container_remove(GTK_CONTAINER(overlay), GTK_WIDGET(c->data));
        g_list_free(children);
    }
    gtk_widget_destroy(impl_->window);
    g_object_unref(impl_->window);
}

void HostWindow::show() { gtk_widget_show_all(impl_->window); }

void HostWindow::onClose(std::function<void()> handler) { impl_->onClose = std::move(handler); }

} // namespace Platform::Web

#include "Platform/Web/WebKitBackend.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Fatal.hpp"
#include "Platform/Text.hpp"

#include <cairo.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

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
// Ownership of GLib objects

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

/// One reference to a GObject, dropped with the pointer. Locals use g_autoptr; this is for
/// members and records that outlive a scope.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// A reference of our own to `object`: sinks a floating one, else adds one.
template <class T>
GObjectPtr<T> retainObject(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

/// Takes over the reference that a constructor returned.
template <class T>
GObjectPtr<T> adoptObject(T* object) {
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};

// ---------------------------------------------------------------------------------------------
// Errors

constexpr const char* errorDomain = "Platform.Web";

/// This backend's own failures, in `errorDomain`.
enum class ErrorCode : std::int64_t {
    requestUnanswered = 1,
    finishedWithoutResponse = 2,
    noHandler = 3,
    javaScriptFailed = 4,
    snapshotFailed = 5,
    pngEncodingFailed = 6,
    fenceUnavailable = 7,
    baseFolderNotUTF8 = 8,
    answersWaiting = 9,
};

Error makeError(ErrorCode code, std::map<std::string, std::string> userInfo = {}) {
    return Error{errorDomain, static_cast<std::int64_t>(code), std::move(userInfo)};
}

Error makeError(ErrorCode code, const char* description) {
    return makeError(code, {{localizedDescriptionKey, description}});
}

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
// The fence around a page: what it may load and where it may go

// Schemes that never reach the network; every other one is refused, for the page's own loads and
// for navigations alike. The schemes of the view's own handlers are allowed as well.
constexpr std::string_view localSchemes[] = {"file", "data", "blob", "about"};

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

bool isAllowedScheme(std::string_view scheme, const WebViewConfiguration& configuration) {
    for (std::string_view local : localSchemes)
        if (equalIgnoringASCIICase(scheme, local)) return true;
    for (const auto& entry : configuration.urlSchemeHandlers())
        if (equalIgnoringASCIICase(scheme, entry.first)) return true;
    return false;
}

bool isAllowedURI(const char* uri, const WebViewConfiguration& configuration) {
    if (!uri) return false;
    const char* scheme = g_uri_peek_scheme(uri); // lower-cased, interned; null for no scheme
    return scheme && isAllowedScheme(scheme, configuration);
}

/// Content-blocker rules that block every load, then let the allowed schemes through again.
std::string fenceRules(const std::vector<std::string>& handlerSchemes) {
    std::string rules = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}})";
    auto allow = [&](std::string_view scheme) {
        std::string pattern = "^";
        for (char c : scheme) {
            if (!g_ascii_isalnum(c)) pattern += "\\\\"; // a JSON-escaped backslash: "+", "." and "-" match themselves
            pattern += c;
        }
        rules += R"(,{"trigger":{"url-filter":")" + pattern + R"(:"},"action":{"type":"ignore-previous-rules"}})";
    };
    for (std::string_view scheme : localSchemes) allow(scheme);
    for (const auto& scheme : handlerSchemes) allow(scheme);
    return rules + "]";
}

/// The name of the compiled rules for one set of handler schemes. Each scheme is written with
/// its length before it ("-2qf-1x" for "qf" and "x", "-4qf-x" for "qf-x"): a scheme begins with a
/// letter, so where the digits end the name begins, and no two sets share a name.
std::string fenceIdentifier(const std::vector<std::string>& handlerSchemes) {
    std::string identifier = "quenfold-page-fence";
    for (const auto& scheme : handlerSchemes) identifier += "-" + std::to_string(scheme.size()) + scheme;
    return identifier;
}

class WebKitWebViewImpl;

/// The compiled rules for one set of handler schemes. Compiling is asynchronous, so the views
/// that ask before it is done wait; each view loads nothing until its rules are in place.
struct FenceFilter {
    WebKitUserContentFilter* filter = nullptr; // kept for the life of the process
    std::optional<Error> error;
    std::vector<WebKitWebViewImpl*> waiting;
    bool done() const noexcept { return filter || error; }
};

std::map<std::string, FenceFilter>& fenceFilters() {
    static std::map<std::string, FenceFilter> filters; // main thread only
    return filters;
}

void compileFence(const std::string& identifier, const std::vector<std::string>& handlerSchemes);

/// How long an ending process waits for a compilation still running (it takes milliseconds).
constexpr std::chrono::milliseconds compileWaitAtExit{2000};

/// The names in a folder (none when it cannot be read).
std::vector<std::string> folderEntries(const gchar* folder) {
    std::vector<std::string> names;
    g_autoptr(GDir) dir = g_dir_open(folder, 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) names.emplace_back(name);
    return names;
}

/// Removes a folder that holds files only. A file that arrives meanwhile goes too: the folder is
/// emptied again while it is not empty, a few times.
void removeFolder(const gchar* folder) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const auto& name : folderEntries(folder)) {
            g_autofree gchar* path = g_build_filename(folder, name.c_str(), nullptr);
            g_remove(path);
        }
        if (g_rmdir(folder) == 0 || errno != ENOTEMPTY) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Nothing past the page: no file, no window, no device
//
// Left to WebKit, a page would save downloads into the user's folders, open the print dialog or a
// script dialog (each waiting in a nested main loop, the print dialog asking the print service
// meanwhile), a file or colour chooser or a context menu, and reach cameras, microphones and the
// like. The view answers each at once, as a person who says no would.

/// Every download is cancelled as it starts, and at the latest when it would be given a file.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* started, gchar*, gpointer) -> gboolean {
                         webkit_download_cancel(started);
                         return TRUE; // and no destination
                     }),
                     nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_cancel(download);
}

gboolean refusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

/// An alert is dismissed, a confirmation declined and a prompt answered with an empty text; a
/// page may always be left.
gboolean answerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        webkit_script_dialog_prompt_set_text(dialog, "");
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    }
    return TRUE;
}

gboolean denyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean answerPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

gboolean cancelFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean cancelColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

gboolean noContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean noNotification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

GtkWidget* noNewView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void answerWithoutWindows(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(&refusePrint), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&answerScriptDialog), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(&denyPermission), nullptr);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(&answerPermissionQuery), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(&cancelFileChooser), nullptr);
    g_signal_connect(view, "run-color-chooser", G_CALLBACK(&cancelColorChooser), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(&noContextMenu), nullptr);
    g_signal_connect(view, "show-notification", G_CALLBACK(&noNotification), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(&noNewView), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Scheme tasks

constexpr const char* implKey = "qf-platform-web-view";

// The bytes of answers handed to WebKit that it has not let go of yet. WebKit reads an answer's
// stream at its own pace, so a page that asks for many large files at once would otherwise have
// all of them held here together; past this bound a further answer fails instead.
constexpr std::size_t answersInFlightLimit = std::size_t{128} << 20;
std::atomic<std::size_t> answersInFlight{0};

/// One request to a registered scheme. WebKit wants the whole answer at once, so the response
/// and the data are gathered and handed over when the task finishes.
class SchemeTask final : public URLSchemeTask {
public:
    explicit SchemeTask(WebKitURISchemeRequest* request) : request_(retainObject(request)) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (uri) url_.url = URL::parse(uri);
    }
    ~SchemeTask() override {
        if (!done_) fail(makeError(ErrorCode::requestUnanswered, "The scheme handler left the request unanswered"));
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
            fail(makeError(ErrorCode::finishedWithoutResponse, "The scheme handler finished without a response"));
            return;
        }
        const std::size_t size = body_.size();
        if (answersInFlight.load() + size > answersInFlightLimit) {
            fail(makeError(ErrorCode::answersWaiting, "Too many answers are still waiting for the web view"));
            return;
        }
        done_ = true;
        // The stream owns the body itself, so the answer is not copied once more.
        auto* held = new std::string(std::move(body_));
        answersInFlight += size;
        g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(held->data(), size, &releaseAnswer, held);
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
        g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        const int status = response_->statusCode();
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                              soup_status_get_phrase(static_cast<guint>(status)));
        g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (const auto& fields = response_->headerFields()) {
            for (const auto& [name, value] : *fields) {
                soup_message_headers_append(headers, name.c_str(), value.c_str());
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                    webkit_uri_scheme_response_set_content_type(response, value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response, g_steal_pointer(&headers)); // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_.get(), response);
    }
    void didFailWithError(const Error& error) override {
        if (!done_) fail(error);
    }

private:
    static void releaseAnswer(gpointer body) {
        auto* held = static_cast<std::string*>(body);
        answersInFlight -= held->size();
        delete held;
    }

    void fail(const Error& error) {
        done_ = true;
        g_autoptr(GError) gerror = toGError(error);
        webkit_uri_scheme_request_finish_error(request_.get(), gerror);
    }

    GObjectPtr<WebKitURISchemeRequest> request_;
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
        context_ = adoptObject(this->configuration().websiteDataStore().isPersistent() ? webkit_web_context_new()
                                                                                        : webkit_web_context_new_ephemeral());
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        for (const auto& entry : this->configuration().urlSchemeHandlers()) {
            const char* scheme = entry.first.c_str();
            // Pages loaded from a file base must be able to load and fetch these resources.
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
            webkit_security_manager_register_uri_scheme_as_local(security, scheme);
            webkit_web_context_register_uri_scheme(context_.get(), scheme, &WebKitWebViewImpl::onSchemeRequest,
                                                   g_strdup(scheme), g_free);
        }
        fenceNetwork();
        g_signal_connect(context_.get(), "download-started", G_CALLBACK(&onDownloadStarted), nullptr);
        g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
        widget_ = retainObject(WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content, nullptr)));
        WebKitSettings* settings = webkit_web_view_get_settings(widget_.get());
        // Software rendering works on every display, Xvfb and offscreen windows included.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // No cameras or microphones: without this, asking for one looks for the devices (and the
        // sound server) before any permission is asked, and may never answer.
        webkit_settings_set_enable_media_stream(settings, FALSE);
        g_object_set_data(G_OBJECT(widget_.get()), implKey, this);
        g_signal_connect(widget_.get(), "load-changed", G_CALLBACK(&WebKitWebViewImpl::onLoadChanged), this);
        g_signal_connect(widget_.get(), "load-failed", G_CALLBACK(&WebKitWebViewImpl::onLoadFailed), this);
        g_signal_connect(widget_.get(), "resource-load-started", G_CALLBACK(&WebKitWebViewImpl::onResourceLoadStarted),
                         this);
        g_signal_connect(widget_.get(), "decide-policy", G_CALLBACK(&WebKitWebViewImpl::onDecidePolicy), this);
        answerWithoutWindows(widget_.get());
        startWebProcess();
        installFenceFilter();
        if (frame.width > 0 && frame.height > 0)
            gtk_widget_set_size_request(widget(), static_cast<int>(frame.width), static_cast<int>(frame.height));
    }

    ~WebKitWebViewImpl() override {
        if (!fenced_) std::erase(fenceFilters()[fenceIdentifier_].waiting, this);
        for (guint source : refusals_) g_source_remove(source);
        g_signal_handlers_disconnect_by_data(widget_.get(), this);
        g_object_set_data(G_OBJECT(widget_.get()), implKey, nullptr);
        gtk_widget_destroy(widget());
    }

    GtkWidget* widget() const noexcept { return GTK_WIDGET(widget_.get()); }

    void setUnderPageBackgroundColor(NSColor color) override {
        WebView::setUnderPageBackgroundColor(color);
        const GdkRGBA rgba{color.redComponent(), color.greenComponent(), color.blueComponent(), color.alphaComponent()};
        webkit_web_view_set_background_color(widget_.get(), &rgba);
    }

    void loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) override {
        ++requestedLoads_;
        if (fenceError_) {
            refuseLoad(*fenceError_); // without its fence a page is not shown at all
            return;
        }
        if (baseURL && baseURL->isFileURL() && !Text::isValidUTF8(baseURL->path())) {
            // WebKitGTK drops such a load without any report, which would leave the page blank
            // and the navigation delegate waiting; a failure is said instead.
            refuseLoad(makeError(ErrorCode::baseFolderNotUTF8,
                                 {{localizedDescriptionKey, "The page's base folder is not a UTF-8 path"},
                                  {"NSErrorFailingURLStringKey", baseURL->absoluteString()}}));
            return;
        }
        if (!fenced_) {
            // Only the newest of the loads asked for before the fence stood is started, as WebKit
            // does with several loads asked for together.
            pendingLoad_ = PendingLoad{std::string(html), baseURL};
            return;
        }
        startLoad(std::string(html), baseURL);
    }

    /// The rules of this view's fence are compiled (or failed to compile).
    void fenceDone(const FenceFilter& fence) {
        if (fence.filter) {
            webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(widget_.get()), fence.filter);
            fenced_ = true;
        } else {
            fenceError_ = fence.error;
        }
        if (auto load = std::exchange(pendingLoad_, std::nullopt)) {
            --requestedLoads_; // asked for once, counted once
            loadHTMLString(load->html, load->baseURL);
        }
    }

    void evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) override {
        auto* call = new PendingCall<JavaScriptCompletion>{std::move(completion), retainObject(widget_.get())};
        webkit_web_view_evaluate_javascript(widget_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, &WebKitWebViewImpl::onJavaScriptDone, call);
    }

    void takeSnapshot(SnapshotCompletion completion) override {
        auto* call = new PendingCall<SnapshotCompletion>{std::move(completion), retainObject(widget_.get())};
        webkit_web_view_get_snapshot(widget_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     &WebKitWebViewImpl::onSnapshotDone, call);
    }

    void setResourceObserver(std::function<void(const ResourceLoad&)> observer) { resourceObserver_ = std::move(observer); }

    bool showsLoadedPage() const noexcept { return showsLoadedPage_; }

private:
    struct PendingLoad {
        std::string html;
        std::optional<URL> baseURL;
    };

    struct Refusal {
        WebKitWebViewImpl* self;
        Error error;
        unsigned long long load;
    };

    /// WebKit starts a view's web process only when the view first needs one, and starting it takes
    /// a good part of a second. A script run in the view's initial empty page (which loads nothing)
    /// starts it now, while the first page is still being made; that page then goes to the same
    /// process.
    void startWebProcess() {
        webkit_web_view_evaluate_javascript(widget_.get(), "0", 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    /// Reports the provisional failure of the load just asked for from the main loop, as WebKit
    /// reports its own, unless a newer load has been asked for by then.
    void refuseLoad(Error error) {
        pendingLoad_.reset();
        auto* refusal = new Refusal{this, std::move(error), requestedLoads_};
        refusals_.push_back(g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* refusal = static_cast<Refusal*>(data);
                WebKitWebViewImpl* self = refusal->self;
                std::erase(self->refusals_, g_source_get_id(g_main_current_source()));
                if (refusal->load == self->requestedLoads_) self->notifyDidFailProvisional(refusal->error);
                return G_SOURCE_REMOVE;
            },
            refusal, [](gpointer data) { delete static_cast<Refusal*>(data); }));
    }

    void startLoad(const std::string& html, const std::optional<URL>& baseURL) {
        askedLoads_ = requestedLoads_;
        ownNavigation_ = baseURL ? baseURL->absoluteString() : "about:blank";
        webkit_web_view_load_html(widget_.get(), html.c_str(), baseURL ? baseURL->absoluteString().c_str() : nullptr);
    }

    /// A second fence behind the content rules: the view's network session sends everything
    /// through a proxy that cannot be reached (nothing ever listens on port 0).
    void fenceNetwork() {
        WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_.get());
        const char* const noExceptions[] = {nullptr};
        g_autoptr(WebKitNetworkProxySettings) proxy = webkit_network_proxy_settings_new("http://127.0.0.1:0", noExceptions);
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    }

    void installFenceFilter() {
        std::vector<std::string> schemes;
        for (const auto& entry : configuration().urlSchemeHandlers()) schemes.push_back(entry.first);
        fenceIdentifier_ = fenceIdentifier(schemes);
        auto [it, fresh] = fenceFilters().try_emplace(fenceIdentifier_);
        if (it->second.done()) {
            fenceDone(it->second);
            return;
        }
        it->second.waiting.push_back(this);
        if (fresh) compileFence(fenceIdentifier_, schemes);
    }

    // What the view shows. Navigations of the view and of its frames to a scheme outside the fence
    // are refused before anything starts, so no load of the page fails because of them, and new
    // windows are never opened. The main frame shows only the pages asked for with
    // loadHTMLString and those that a person opens with a click; whatever the document starts by
    // itself there (a script, a refresh, a form, its history) is refused, and the page stays.
    // Frames move inside themselves as they like. WebKit does not say which frame a navigation is
    // for until its response, so the main frame's moves are refused then; only what is shown
    // without a response (an "about" address, the history) is refused at once, for frames too.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            if (self->mayNavigate(
                    webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision))))
                return FALSE;
            break;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            break;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            if (self->mayShow(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
            break;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    bool mayNavigate(WebKitNavigationAction* action) {
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!isAllowedURI(uri, configuration())) return false;
        if (ownNavigation_ == uri) {
            ownNavigation_.reset();
            return true;
        }
        const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
        // A person's click on a link; a script that runs on some other click of theirs is still
        // the document's own doing.
        if (kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && webkit_navigation_action_is_user_gesture(action)) {
            personNavigation_ = uri;
            return true;
        }
        if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return false;
        return !equalIgnoringASCIICase(g_uri_peek_scheme(uri), "about") || std::string_view(uri) == "about:srcdoc";
    }

    /// Whether the response may be shown: one the view can display, and in the main frame only
    /// for the navigation a person started.
    bool mayShow(WebKitResponsePolicyDecision* decision) {
        if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false; // else a download
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const bool person = uri && personNavigation_ == uri;
        const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
        if (person || mainFrame) personNavigation_.reset();
        return person || !mainFrame;
    }

    template <class Completion>
    struct PendingCall {
        Completion completion;
        GObjectPtr<WebKitWebView> view; // kept alive until the answer arrives
    };

    // Reports about a load that a newer load of ours replaced concern no navigation a delegate
    // waits for, so they are dropped: WebKit starts only the newest of several loads asked for
    // together, and one replaced after it started ends with a cancellation before the next starts.
    // A refused load replaces the one before it too, though it never reaches WebKit.
    bool superseded() const noexcept { return startedLoads_ < requestedLoads_; }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // The first start after a load of ours was handed to WebKit is that load's; any other
            // is a navigation of the page's (a click, or one refused when its response comes).
            self->ownNavigationStarted_ = self->startedLoads_ != self->askedLoads_;
            self->startedLoads_ = self->askedLoads_;
            self->committed_ = false;
            self->failed_ = false;
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->committed_ = true;
            self->showsLoadedPage_ = self->ownNavigationStarted_ && !self->superseded();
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
        // A navigation that the view refused at its response (or turned from a download) was not
        // asked for by anyone waiting.
        const bool refused =
            error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
        if (!cancelled && !refused && !self->superseded()) {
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
            task->didFailWithError(makeError(ErrorCode::noHandler, "No handler for this request"));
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
        onResourceDone(resource, true, error && error->message ? error->message : "", data);
    }

    static void onResourceFinished(WebKitWebResource* resource, gpointer data) { onResourceDone(resource, false, "", data); }

    /// Reports a watched resource once, on whichever of "finished" and "failed" comes first.
    static void onResourceDone(WebKitWebResource* resource, bool failed, const char* message, gpointer data) {
        auto* self = static_cast<WebKitWebViewImpl*>(data);
        auto* watch = static_cast<ResourceWatch*>(g_object_get_data(G_OBJECT(resource), "qf-watch"));
        if (!watch || watch->reported || !self->resourceObserver_) return;
        watch->reported = true;
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        self->resourceObserver_(ResourceLoad{webkit_web_resource_get_uri(resource),
                                             response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0,
                                             failed, message});
    }

    static void onJavaScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall<JavaScriptCompletion>> call(static_cast<PendingCall<JavaScriptCompletion>*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        call->view.reset(); // answered: the view need not be kept for this call any longer
        if (!value) {
            call->completion(error ? toError(error) : makeError(ErrorCode::javaScriptFailed));
            return;
        }
        g_autofree char* json = jsc_value_to_json(value, 0);
        std::string text = json ? json : "null"; // undefined has no JSON form
        call->completion(text);
    }

    static cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }

    static void onSnapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall<SnapshotCompletion>> call(static_cast<PendingCall<SnapshotCompletion>*>(data));
        g_autoptr(GError) error = nullptr;
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error), &cairo_surface_destroy);
        call->view.reset(); // answered: the view need not be kept for this call any longer
        if (!surface) {
            call->completion(error ? toError(error) : makeError(ErrorCode::snapshotFailed));
            return;
        }
        std::string png;
        const cairo_status_t status =
            cairo_surface_write_to_png_stream(surface.get(), &WebKitWebViewImpl::appendPNG, &png);
        surface.reset();
        if (status != CAIRO_STATUS_SUCCESS)
            call->completion(makeError(ErrorCode::pngEncodingFailed, cairo_status_to_string(status)));
        else
            call->completion(std::move(png));
    }

    std::function<void(const ResourceLoad&)> resourceObserver_;
    /// Loads counted as asked for by loadHTMLString (refused ones too); the count when the newest
    /// was handed to WebKit; the count when WebKit last started one of ours.
    unsigned long long requestedLoads_ = 0, askedLoads_ = 0, startedLoads_ = 0;
    bool committed_ = false, failed_ = false;
    bool ownNavigationStarted_ = false, showsLoadedPage_ = false;
    /// The address of the load of ours whose navigation WebKit has yet to ask about, and the one
    /// a person's click is going to, until its response.
    std::optional<std::string> ownNavigation_, personNavigation_;
    std::string fenceIdentifier_;
    bool fenced_ = false;
    std::optional<Error> fenceError_;
    std::optional<PendingLoad> pendingLoad_;
    std::vector<guint> refusals_;
    // Last, so they go first, while the rest is still in place: the view, then its context.
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebView> widget_;
};

/// The folders of compilations still running. A process that ends before they finish removes them
/// on its way out, so no run leaves one behind. A compilation writes its result into WebKit's own
/// temporary file and moves it into the folder from a thread of WebKit's, which runs on until the
/// process is gone; the exit waits briefly for that move, so that neither file stays behind.
std::vector<std::string>& compileFolders() {
    static auto* folders = [] {
        auto* list = new std::vector<std::string>; // main thread only; still there when exit handlers run
        std::atexit([] {
            const gint64 deadline = g_get_monotonic_time() + compileWaitAtExit.count() * 1000;
            for (const auto& folder : compileFolders()) {
                while (folderEntries(folder.c_str()).empty() && g_get_monotonic_time() < deadline) g_usleep(5000);
                removeFolder(folder.c_str());
            }
        });
        return list;
    }();
    return *folders;
}

bool isUsableFolder(const char* folder) {
    return folder && *folder && g_file_test(folder, G_FILE_TEST_IS_DIR) && g_access(folder, W_OK | X_OK) == 0;
}

/// WebKit keeps its temporary files, the content rules it compiles among them, in GLib's folder for
/// temporary files, which is TMPDIR. When TMPDIR names no usable folder, the next usable place of
/// /tmp, /var/tmp and the user's runtime folder takes its place, for this process and the web
/// processes it starts; when none is usable, TMPDIR stays and the fence fails closed.
void settleTemporaryFolder() {
    const char* configured = g_getenv("TMPDIR");
    if (!configured || isUsableFolder(configured)) return;
    for (const char* place : {"/tmp", "/var/tmp", g_getenv("XDG_RUNTIME_DIR")}) {
        if (!isUsableFolder(place)) continue;
        g_setenv("TMPDIR", place, TRUE);
        return;
    }
}

void compileFence(const std::string& identifier, const std::vector<std::string>& handlerSchemes) {
    // The store wants a folder; the compiled rules stay mapped (and open) once loaded, so the
    // folder is removed as soon as they are.
    std::unique_ptr<gchar, GFree> folder(g_dir_make_tmp("quenfold-fence-XXXXXX", nullptr));
    if (!folder) {
        auto& fence = fenceFilters()[identifier];
        fence.error = makeError(ErrorCode::fenceUnavailable, "No folder for the page's content rules");
        for (auto* view : std::exchange(fence.waiting, {})) view->fenceDone(fence);
        return;
    }
    compileFolders().emplace_back(folder.get());
    /// What the store needs until it has compiled the rules.
    struct Compilation {
        std::string identifier;
        std::unique_ptr<gchar, GFree> folder;
        GObjectPtr<WebKitUserContentFilterStore> store;
    };
    auto store = adoptObject(webkit_user_content_filter_store_new(folder.get()));
    auto compilation = std::make_unique<Compilation>(Compilation{identifier, std::move(folder), std::move(store)});
    const std::string rules = fenceRules(handlerSchemes);
    g_autoptr(GBytes) source = g_bytes_new(rules.data(), rules.size());
    WebKitUserContentFilterStore* saving = compilation->store.get();
    webkit_user_content_filter_store_save(
        saving, identifier.c_str(), source, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
            g_autoptr(GError) gerror = nullptr;
            auto& fence = fenceFilters()[compilation->identifier];
            fence.filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result,
                                                                        &gerror);
            if (!fence.filter) fence.error = gerror ? toError(gerror) : makeError(ErrorCode::fenceUnavailable);
            // Whatever the store wrote is no longer read from the folder.
            removeFolder(compilation->folder.get());
            std::erase(compileFolders(), std::string(compilation->folder.get()));
            compilation.reset(); // the folder's name and the store are done with
            for (auto* view : std::exchange(fence.waiting, {})) view->fenceDone(fence);
        },
        compilation.release());
}

// ---------------------------------------------------------------------------------------------
// Appearance

std::string gtkAppearance() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return appearanceNameAqua;
    gboolean preferDark = FALSE;
    g_autofree gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    bool dark = preferDark;
    if (theme) {
        std::string_view name(theme);
        dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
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
        settleTemporaryFolder(); // before GLib reads it once for all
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
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(currentLoop(), loop);
    g_main_loop_run(loop);
    currentLoop() = outer;
}

void quitMainLoop() {
    if (GMainLoop* loop = currentLoop()) g_main_loop_quit(loop);
}

bool showsLoadedPage(const WebView& webView) {
    auto* impl = dynamic_cast<const WebKitWebViewImpl*>(&webView);
    if (!impl) fatalError("showsLoadedPage needs a web view of the WebKitGTK backend");
    return impl->showsLoadedPage();
}

void observeResourceLoads(WebView& webView, std::function<void(const ResourceLoad&)> observer) {
    auto* impl = dynamic_cast<WebKitWebViewImpl*>(&webView);
    if (!impl) fatalError("observeResourceLoads needs a web view of the WebKitGTK backend");
    impl->setResourceObserver(std::move(observer));
}

// -------------------------------------------------------------------------------------------------
// Host windows

struct HostWindow::Impl {
    std::shared_ptr<NSView> root;
    std::function<void()> onClose;
    gulong destroyHandler = 0;
    GObjectPtr<GtkWidget> window; // our own reference besides GTK's; last, so it goes first

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (!window) return;
        if (destroyHandler) g_signal_handler_disconnect(window.get(), destroyHandler);
        // The web views belong to their view objects: take them out before the window goes.
        if (GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window.get()))) {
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
    impl_->window = retainObject(kind == Kind::offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* window = impl_->window.get();
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_set_size_request(window, width, height);
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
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
    gtk_container_add(GTK_CONTAINER(window), overlay);
    impl_->destroyHandler = g_signal_connect(window, "delete-event",
                                             G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                                 auto* impl = static_cast<Impl*>(data);
                                                 if (impl->onClose) impl->onClose();
                                                 return TRUE; // the owner decides when the window goes
                                             }),
                                             impl_.get());
}

HostWindow::~HostWindow() = default; // the window goes with its Impl

void HostWindow::show() { gtk_widget_show_all(impl_->window.get()); }

void HostWindow::onClose(std::function<void()> handler) { impl_->onClose = std::move(handler); }

} // namespace Platform::Web

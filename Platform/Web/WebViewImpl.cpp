#include "WebViewImpl.hpp"

#include "MemoryWatch.hpp"
#include "NoWindows.hpp"
#include "SchemeTask.hpp"

#include "Platform/Text.hpp"

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace Platform::Web {

namespace {

constexpr const char* implKey = "qf-platform-web-view";

/// The world of the scripts the backend runs itself: never the page's own, so that nothing of the
/// page's runs inside them, and none of them with a gesture.
constexpr const char* backendWorld = "quenfold-backend";

/// Where the backend's watch of the page reports, in its own world: no page can post there, and
/// all it tells is one of a few fixed words.
constexpr const char* pageHandler = "quenfoldPage";

/// The backend's watch of each document of the top frame, from document start: that a document
/// began (a second one in the same page replaced the first), that its parse ended
/// (DOMContentLoaded: at its end, or where the document cut it short), that it fired its load
/// event, and that it stopped itself while parsing. A page that stops itself (window.stop())
/// while its resources are on their way stops its parser, but WebKit then never reports its load
/// as ended: a document still "loading" whose elements have not grown for three seconds, while no
/// script or style sheet of it is still on its way (the parser waits for those), has stopped. Its
/// listeners come first, before any of the page's, and the page cannot reach them.
constexpr const char* pageWatch = R"((function () {
  var host = window.webkit.messageHandlers.quenfoldPage;
  host.postMessage('document');
  document.addEventListener('DOMContentLoaded', function () { host.postMessage('parsed'); }, true);
  window.addEventListener('load', function () { host.postMessage('loaded'); }, true);
  if (document.readyState !== 'loading') return;
  var settled = new WeakSet();
  function settle(event) { settled.add(event.target); }
  document.addEventListener('load', settle, true);
  document.addEventListener('error', settle, true);
  function waiting() {
    var list = document.querySelectorAll('script[src], link[rel~="stylesheet"]');
    for (var i = 0; i < list.length; i++) if (!settled.has(list[i])) return true;
    return false;
  }
  var last = -1, still = 0;
  var timer = setInterval(function () {
    if (document.readyState !== 'loading') return clearInterval(timer);
    var count = document.getElementsByTagName('*').length;
    still = count === last ? still + 1 : 0;
    last = count;
    if (still < 3 || waiting()) return;
    clearInterval(timer);
    host.postMessage('stalled');
  }, 1000);
})();)";

/// The backend's watch of the marks on the root element (their names in a JSON array after it):
/// each is told once, the first time the root carries it.
constexpr const char* markWatch = R"((function (names) {
  var host = window.webkit.messageHandlers.quenfoldPage, told = {};
  function look() {
    var root = document.documentElement;
    if (!root) return;
    for (var i = 0; i < names.length; i++) {
      if (told[names[i]] || !root.hasAttribute(names[i])) continue;
      told[names[i]] = true;
      host.postMessage('mark ' + i);
    }
  }
  new MutationObserver(look).observe(document, {attributes: true, attributeFilter: names, subtree: true});
})()";

/// Builds the WebKit view, and nothing else: WebKit keeps some of what it makes here beyond the
/// view's end, and the sanitizer build's leak suppressions name this function for it (kept out of
/// line for them).
[[gnu::noinline]] GObjectPtr<WebKitWebView> makeWebKitView(WebKitWebContext* context, WebKitUserContentManager* content) {
    return retainObject(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr)));
}

/// How often the view asks its web process a question that the process's main thread answers,
/// and so tells whether the page keeps that thread from answering.
constexpr guint pingIntervalMs = 1000;

} // namespace

WebKitWebViewImpl::WebKitWebViewImpl(Rect frame, WebViewConfiguration configuration) : WebView(frame, std::move(configuration)) {
    context_ = adoptObject(this->configuration().websiteDataStore().isPersistent() ? webkit_web_context_new()
                                                                                    : webkit_web_context_new_ephemeral());
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    for (const auto& entry : this->configuration().urlSchemeHandlers()) {
        const char* scheme = entry.first.c_str();
        // Pages loaded from a file base must be able to load and fetch these resources.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        webkit_security_manager_register_uri_scheme_as_local(security, scheme);
        webkit_web_context_register_uri_scheme(context_.get(), scheme, &WebKitWebViewImpl::onSchemeRequest, g_strdup(scheme),
                                               g_free);
    }
    fenceNetwork(context_.get());
    fenceError_ = fenceFiles(context_.get()); // without its files' fence a page is not shown at all
    refuseDownloads(context_.get());
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    watchPage(content);
    widget_ = makeWebKitView(context_.get(), content);
    WebKitSettings* settings = webkit_web_view_get_settings(widget_.get());
    // Software rendering works on every display, Xvfb and offscreen windows included.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // No cameras or microphones: without this, asking for one looks for the devices (and the
    // sound server) before any permission is asked, and may never answer.
    webkit_settings_set_enable_media_stream(settings, FALSE);
    g_object_set_data(G_OBJECT(widget_.get()), implKey, this);
    g_signal_connect(widget_.get(), "load-changed", G_CALLBACK(&WebKitWebViewImpl::onLoadChanged), this);
    g_signal_connect(widget_.get(), "load-failed", G_CALLBACK(&WebKitWebViewImpl::onLoadFailed), this);
    g_signal_connect(widget_.get(), "web-process-terminated", G_CALLBACK(&WebKitWebViewImpl::onWebProcessTerminated), this);
    g_signal_connect(widget_.get(), "resource-load-started", G_CALLBACK(&WebKitWebViewImpl::onResourceLoadStarted), this);
    g_signal_connect(widget_.get(), "user-message-received", G_CALLBACK(&WebKitWebViewImpl::onUserMessage), this);
    policy_ = std::make_unique<NavigationPolicy>(widget_.get(), this->configuration());
    answerWithoutWindows(widget_.get());
    watchMemory();
    startWebProcess();
    std::vector<std::string> schemes;
    for (const auto& entry : this->configuration().urlSchemeHandlers()) schemes.push_back(entry.first);
    fenceTicket_ = awaitFence(schemes, [this](const FenceOutcome& fence) { fenceDone(fence); });
    if (frame.width > 0 && frame.height > 0)
        gtk_widget_set_size_request(widget(), static_cast<int>(frame.width), static_cast<int>(frame.height));
}

WebKitWebViewImpl::~WebKitWebViewImpl() {
    if (!fenced_) cancelFenceWait(fenceTicket_);
    if (pingTimer_) g_source_remove(pingTimer_);
    if (ping_) ping_->self = nullptr;
    if (pingCancel_) g_cancellable_cancel(pingCancel_.get());
    for (guint source : refusals_) g_source_remove(source);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(widget_.get());
    g_signal_handlers_disconnect_by_data(content, this);
    for (const auto& [name, handler] : messageHandlers_) {
        g_signal_handlers_disconnect_by_data(content, handler.get());
        webkit_user_content_manager_unregister_script_message_handler(content, name.c_str());
    }
    policy_.reset();
    g_signal_handlers_disconnect_by_data(widget_.get(), this);
    g_object_set_data(G_OBJECT(widget_.get()), implKey, nullptr);
    gtk_widget_destroy(widget());
}

void WebKitWebViewImpl::setUnderPageBackgroundColor(NSColor color) {
    WebView::setUnderPageBackgroundColor(color);
    const GdkRGBA rgba{color.redComponent(), color.greenComponent(), color.blueComponent(), color.alphaComponent()};
    webkit_web_view_set_background_color(widget_.get(), &rgba);
}

void WebKitWebViewImpl::loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) {
    ++requestedLoads_;
    if (fenceError_) {
        refuseLoad(*fenceError_); // without its fence a page is not shown at all
        return;
    }
    if (baseURL && baseURL->isFileURL() && !Text::isValidUTF8(baseURL->path())) {
        // WebKitGTK drops such a load without any report, which would leave the page blank
        // and the navigation delegate waiting; a failure is said instead.
        refuseLoad(makeError(ErrorCode::baseFolderNotUTF8, {{localizedDescriptionKey, "The page's base folder is not a UTF-8 path"},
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
void WebKitWebViewImpl::fenceDone(const FenceOutcome& fence) {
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

void WebKitWebViewImpl::evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) {
    auto* call = new PendingCall<JavaScriptCompletion>{std::move(completion), retainObject(widget_.get())};
    webkit_web_view_evaluate_javascript(widget_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                        &WebKitWebViewImpl::onJavaScriptDone, call);
}

void WebKitWebViewImpl::takeSnapshot(SnapshotCompletion completion) {
    auto* call = new PendingCall<SnapshotCompletion>{std::move(completion), retainObject(widget_.get())};
    webkit_web_view_get_snapshot(widget_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &WebKitWebViewImpl::onSnapshotDone, call);
}

void WebKitWebViewImpl::observePageMessages(const std::string& name, std::function<void(const std::string&)> observer) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(widget_.get());
    auto& handler = messageHandlers_[name];
    if (!handler) {
        handler = std::make_unique<MessageHandler>();
        webkit_user_content_manager_register_script_message_handler(content, name.c_str());
        const std::string signal = "script-message-received::" + name;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(&WebKitWebViewImpl::onScriptMessage), handler.get());
    }
    handler->observer = std::move(observer);
}

void WebKitWebViewImpl::observePageMarks(std::vector<std::string> attributes, std::function<void(const std::string&)> observer) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(widget_.get());
    if (markWatch_) webkit_user_content_manager_remove_script(content, markWatch_.get());
    std::string names = "[";
    for (const auto& name : attributes) {
        g_autofree char* quoted = g_strescape(name.c_str(), nullptr);
        names += (names.size() > 1 ? ",\"" : "\"") + std::string(quoted) + "\"";
    }
    const std::string script = std::string(markWatch) + names + "]);";
    markWatch_.reset(webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, backendWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, markWatch_.get());
    marksTold_.assign(attributes.size(), false);
    markNames_ = std::move(attributes);
    markObserver_ = std::move(observer);
}

void WebKitWebViewImpl::watchPage(WebKitUserContentManager* content) {
    g_autoptr(WebKitUserScript) watch = webkit_user_script_new_for_world(pageWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                           backendWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watch);
    webkit_user_content_manager_register_script_message_handler_in_world(content, pageHandler, backendWorld);
    const std::string signal = std::string("script-message-received::") + pageHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                         JSCValue* value = webkit_javascript_result_get_js_value(result);
                         g_autofree char* report = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
                         if (report) static_cast<WebKitWebViewImpl*>(data)->onPageReport(report);
                     }),
                     this);
}

/// What the backend's watch tells of the page shown now; a page that is not ours (the first,
/// empty one, or one the view no longer shows) is not listened to.
void WebKitWebViewImpl::onPageReport(std::string_view report) {
    if (!showsLoadedPage_) return;
    if (report == "document") {
        if (++documentsBegun_ < 2) return;
        // A page that puts another document in its own place ("javascript:" addresses do) is not
        // the page any longer, though nothing was loaded.
        showsLoadedPage_ = false;
        reportEnd({ViewEnd::Cause::pageLeft, "the document replaced its page with another"});
    } else if (report == "parsed") {
        pageParsed_ = true;
    } else if (report == "loaded") {
        pageLoadCompleted_ = true;
    } else if (report == "stalled") {
        pageLoadEnded_ = true;
    } else if (report.starts_with("mark ")) {
        const auto index = static_cast<std::size_t>(std::strtoul(std::string(report.substr(5)).c_str(), nullptr, 10));
        // Told once per page, whatever the watch says.
        if (index >= marksTold_.size() || marksTold_[index]) return;
        marksTold_[index] = true;
        if (markObserver_) markObserver_(markNames_[index]);
    }
}

/// A page of ours, or one a person opened, is now shown: what is known of the page starts anew.
void WebKitWebViewImpl::newPageShown() {
    documentsBegun_ = 0;
    pageParsed_ = pageLoadCompleted_ = false;
    marksTold_.assign(markNames_.size(), false);
    schemeBudget_ = std::make_shared<SchemeBudget>();
}

/// Asks the web process a question that the backend's module answers on its main thread, every
/// second while no answer is owed; one owed while that thread has worked for longer than
/// `unansweredLimit()` means the page keeps it from ever answering, and the web process is
/// stopped. The question reaches nothing of the page's (no event, no layout) and lends it no
/// gesture. The thread's own processor time is what counts, not the clock's: a long layout on a
/// busy machine waits for its turn, while an endless script works whenever it runs.
void WebKitWebViewImpl::askWebProcess() {
    if (pingTimer_) return;
    pingCancel_ = adoptObject(g_cancellable_new());
    pingTimer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, pingIntervalMs,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<WebKitWebViewImpl*>(data);
            if (self->ended_) {
                self->pingTimer_ = 0;
                return G_SOURCE_REMOVE;
            }
            if (self->ping_) {
                if (self->owedFor() > unansweredLimit() && !self->stoppedUnanswering_) {
                    self->stoppedUnanswering_ = true;
                    webkit_web_view_terminate_web_process(self->widget_.get());
                }
                return G_SOURCE_CONTINUE;
            }
            self->ping_ = new Ping{self};
            self->pingSince_ = g_get_monotonic_time();
            self->pingProcessorTime_ = self->webProcess_ ? mainThreadProcessorTime(self->webProcess_) : std::nullopt;
            webkit_web_view_send_message_to_page(self->widget_.get(), webkit_user_message_new("quenfold.ping", nullptr),
                                                 self->pingCancel_.get(), &WebKitWebViewImpl::onWebProcessAnswered, self->ping_);
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
}

/// How long the question asked last has been owed: in the web process's main-thread time when the
/// process is known, else by the clock.
std::chrono::milliseconds WebKitWebViewImpl::owedFor() const {
    if (pingProcessorTime_)
        if (const auto now = mainThreadProcessorTime(webProcess_)) return *now - *pingProcessorTime_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(g_get_monotonic_time() - pingSince_));
}

gboolean WebKitWebViewImpl::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), "quenfold.web-process") != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_INT32))
        static_cast<WebKitWebViewImpl*>(data)->webProcess_ = static_cast<pid_t>(g_variant_get_int32(parameters));
    return TRUE;
}

void WebKitWebViewImpl::onWebProcessAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage) reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (ping->self) ping->self->ping_ = nullptr;
}

/// WebKit starts a view's web process only when the view first needs one, and starting it takes
/// a good part of a second. A script run in the view's initial empty page (which loads nothing)
/// starts it now, while the first page is still being made; that page then goes to the same
/// process. It runs in a world of its own, apart from any page's scripts.
void WebKitWebViewImpl::startWebProcess() {
    webkit_web_view_evaluate_javascript(widget_.get(), "0", 1, backendWorld, nullptr, nullptr, nullptr, nullptr);
}

/// Reports the provisional failure of the load just asked for from the main loop, as WebKit
/// reports its own, unless a newer load has been asked for by then.
void WebKitWebViewImpl::refuseLoad(Error error) {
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

void WebKitWebViewImpl::startLoad(const std::string& html, const std::optional<URL>& baseURL) {
    askedLoads_ = requestedLoads_;
    pageLoadEnded_ = pageParsed_ = pageLoadCompleted_ = false;
    askWebProcess();
    policy_->expectOwnLoad(baseURL ? baseURL->absoluteString() : "about:blank");
    webkit_web_view_load_html(widget_.get(), html.c_str(), baseURL ? baseURL->absoluteString().c_str() : nullptr);
}

void WebKitWebViewImpl::reportEnd(const ViewEnd& end) {
    if (ended_) return;
    ended_ = true;
    if (endObserver_) endObserver_(end);
}

// Reports about a load that a newer load of ours replaced concern no navigation a delegate
// waits for, so they are dropped: WebKit starts only the newest of several loads asked for
// together, and one replaced after it started ends with a cancellation before the next starts.
// A refused load replaces the one before it too, though it never reaches WebKit.
void WebKitWebViewImpl::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWebViewImpl*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // The first start after a load of ours was handed to WebKit is that load's; any other
        // is a navigation of the page's (a click, or one refused when its response comes). The
        // page shown goes on to that one: its own load is over, whole or not.
        self->ownNavigationStarted_ = self->startedLoads_ != self->askedLoads_;
        self->startedLoads_ = self->askedLoads_;
        if (!self->ownNavigationStarted_ && self->showsLoadedPage_) self->pageLoadEnded_ = true;
        self->committed_ = false;
        self->failed_ = false;
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    case WEBKIT_LOAD_COMMITTED: {
        self->committed_ = true;
        const bool wasShowing = self->showsLoadedPage_;
        self->showsLoadedPage_ = self->ownNavigationStarted_ && !self->superseded();
        // Only a person's click or a load of ours may replace the page. A move of the main frame
        // that WebKit shows without asking about a response ("about:srcdoc", which frames need
        // and whose navigation does not say which frame it is for) ends the view's page.
        const bool person = self->policy_->takePersonCommit(webkit_web_view_get_uri(self->widget_.get()));
        if (wasShowing && !self->showsLoadedPage_ && !self->ownNavigationStarted_ && !person)
            self->reportEnd({ViewEnd::Cause::pageLeft, "the document moved the view to another page"});
        if (self->ownNavigationStarted_ || person) self->newPageShown();
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        if (self->ownNavigationStarted_ && !self->superseded()) self->pageLoadEnded_ = true;
        // A failed load also ends with FINISHED; its failure has been reported instead.
        if (!self->failed_ && !self->superseded()) self->notifyDidFinish();
        break;
    }
}

gboolean WebKitWebViewImpl::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data) {
    auto* self = static_cast<WebKitWebViewImpl*>(data);
    self->failed_ = true;
    // Nothing but a newer navigation cancels a load here; the newer one reports for itself.
    const bool cancelled = error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
    // A navigation that the view refused at its response (or turned from a download) was not
    // asked for by anyone waiting, and one that the page started itself (to a file that is not
    // there, say) is the page's affair: only a load of ours fails for the delegate.
    const bool refused =
        error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
    if (!cancelled && !refused && !self->superseded() && self->ownNavigationStarted_) {
        const Error e = toError(error, failingURI);
        if (self->committed_) self->notifyDidFail(e);
        else self->notifyDidFailProvisional(e);
    }
    return TRUE; // no built-in error page: the view keeps what WebKit left
}

void WebKitWebViewImpl::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebKitWebViewImpl*>(data);
    self->showsLoadedPage_ = false;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->stoppedUnanswering_) {
        const std::string limit = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(unansweredLimit()).count());
        self->reportEnd({ViewEnd::Cause::webProcessUnresponsive,
                         "the web process stopped answering (its page kept it busy for " + limit + " s of processor time) and was stopped"});
    } else if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || (reason == WEBKIT_WEB_PROCESS_CRASHED && stoppedForMemoryLately())) {
        const std::string limit = std::to_string(memoryLimit() >> 20);
        self->reportEnd({ViewEnd::Cause::memoryLimit, "the preview's processes used more than their memory limit of " + limit +
                                                          " MiB together, and the web process was stopped"});
    } else if (reason == WEBKIT_WEB_PROCESS_CRASHED) {
        self->reportEnd({ViewEnd::Cause::webProcessCrashed, "the web process ended unexpectedly (it crashed or was killed)"});
    } else {
        self->reportEnd({ViewEnd::Cause::webProcessTerminated, "the web process was terminated"});
    }
}

void WebKitWebViewImpl::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const char* scheme = static_cast<const char*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* self = view ? static_cast<WebKitWebViewImpl*>(g_object_get_data(G_OBJECT(view), implKey)) : nullptr;
    auto task = std::make_shared<SchemeTask>(request, self ? self->schemeBudget_ : nullptr);
    std::shared_ptr<URLSchemeHandler> handler = self ? self->configuration().urlSchemeHandlerForURLScheme(scheme) : nullptr;
    if (!handler) {
        task->didFailWithError(makeError(ErrorCode::noHandler, "No handler for this request"));
        return;
    }
    // Counted before anything is read: a page that asks without end, or has had as much as a page
    // may take, gets no further answers.
    if (++self->schemeBudget_->requests > schemeRequestBudget || self->schemeBudget_->bytes >= schemeAnswerBudget) {
        task->didFailWithError(makeError(ErrorCode::requestsBeyondBudget, "The page has asked for as much as a page may"));
        return;
    }
    handler->startURLSchemeTask(*self, task);
}

/// A message the page posted to one of the view's handlers, as the JSON text of its value.
void WebKitWebViewImpl::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* handler = static_cast<MessageHandler*>(data);
    if (!handler->observer) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    g_autofree char* json = value ? jsc_value_to_json(value, 0) : nullptr;
    handler->observer(json ? json : "null");
}

void WebKitWebViewImpl::onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
    auto* self = static_cast<WebKitWebViewImpl*>(data);
    if (!self->resourceObserver_) return;
    auto* watch = new ResourceWatch{self};
    g_object_set_data_full(G_OBJECT(resource), "qf-watch", watch, [](gpointer p) { delete static_cast<ResourceWatch*>(p); });
    g_signal_connect(resource, "finished", G_CALLBACK(&WebKitWebViewImpl::onResourceFinished), self);
    g_signal_connect(resource, "failed", G_CALLBACK(&WebKitWebViewImpl::onResourceFailed), self);
}

void WebKitWebViewImpl::onResourceFailed(WebKitWebResource* resource, GError* error, gpointer data) {
    onResourceDone(resource, true, error && error->message ? error->message : "", data);
}

void WebKitWebViewImpl::onResourceFinished(WebKitWebResource* resource, gpointer data) { onResourceDone(resource, false, "", data); }

/// Reports a watched resource once, on whichever of "finished" and "failed" comes first.
void WebKitWebViewImpl::onResourceDone(WebKitWebResource* resource, bool failed, const char* message, gpointer data) {
    auto* self = static_cast<WebKitWebViewImpl*>(data);
    auto* watch = static_cast<ResourceWatch*>(g_object_get_data(G_OBJECT(resource), "qf-watch"));
    if (!watch || watch->reported || !self->resourceObserver_) return;
    watch->reported = true;
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    self->resourceObserver_(ResourceLoad{webkit_web_resource_get_uri(resource),
                                         response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0,
                                         failed, message});
}

void WebKitWebViewImpl::onJavaScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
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

cairo_status_t WebKitWebViewImpl::appendPNG(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void WebKitWebViewImpl::onSnapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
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

} // namespace Platform::Web

#pragma once
// The WebKitGTK web view behind Platform::WebView. Private to the backend.

#include "Fence.hpp"
#include "NavigationPolicy.hpp"
#include "SchemeTask.hpp"
#include "Support.hpp"

#include "Platform/Web/WebKitBackend.hpp"
#include "Platform/WebView.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Web {

class WebKitWebViewImpl final : public WebView {
public:
    WebKitWebViewImpl(Rect frame, WebViewConfiguration configuration);
    ~WebKitWebViewImpl() override;

    GtkWidget* widget() const noexcept { return GTK_WIDGET(widget_.get()); }

    void setUnderPageBackgroundColor(NSColor color) override;
    void loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) override;
    void evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) override;
    void takeSnapshot(SnapshotCompletion completion) override;

    void setResourceObserver(std::function<void(const ResourceLoad&)> observer) { resourceObserver_ = std::move(observer); }
    void observePageMessages(const std::string& name, std::function<void(const std::string&)> observer);
    void observePageMarks(std::vector<std::string> attributes, std::function<void(const std::string&)> observer);
    void setEndObserver(std::function<void(const ViewEnd&)> observer) { endObserver_ = std::move(observer); }

    bool showsLoadedPage() const noexcept { return showsLoadedPage_; }
    bool pageLoadEnded() const noexcept { return pageLoadEnded_; }
    bool pageParsed() const noexcept { return pageParsed_; }
    bool pageLoadCompleted() const noexcept { return pageLoadCompleted_; }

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

    struct MessageHandler {
        std::function<void(const std::string&)> observer;
    };

    template <class Completion>
    struct PendingCall {
        Completion completion;
        GObjectPtr<WebKitWebView> view; // kept alive until the answer arrives
    };

    struct ResourceWatch {
        WebKitWebViewImpl* owner;
        bool reported = false;
    };

    /// A question to the web process whose answer is still to come; forgotten by the view that
    /// goes first.
    struct Ping {
        WebKitWebViewImpl* self;
    };

    void fenceDone(const FenceOutcome& fence);
    void startWebProcess();
    void watchPage(WebKitUserContentManager* content);
    void onPageReport(std::string_view report);
    void newPageShown();
    void askWebProcess();
    void refuseLoad(Error error);
    void startLoad(const std::string& html, const std::optional<URL>& baseURL);
    bool superseded() const noexcept { return startedLoads_ < requestedLoads_; }
    void reportEnd(const ViewEnd& end);

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static void onWebProcessAnswered(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data);
    std::chrono::milliseconds owedFor() const;
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data);
    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data);
    static void onResourceFailed(WebKitWebResource* resource, GError* error, gpointer data);
    static void onResourceFinished(WebKitWebResource* resource, gpointer data);
    static void onResourceDone(WebKitWebResource* resource, bool failed, const char* message, gpointer data);
    static void onJavaScriptDone(GObject* source, GAsyncResult* result, gpointer data);
    static cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length);
    static void onSnapshotDone(GObject* source, GAsyncResult* result, gpointer data);

    std::function<void(const ResourceLoad&)> resourceObserver_;
    std::function<void(const ViewEnd&)> endObserver_;
    std::function<void(const std::string&)> markObserver_;
    std::map<std::string, std::unique_ptr<MessageHandler>> messageHandlers_;
    std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> markWatch_{nullptr, &webkit_user_script_unref};
    /// Loads counted as asked for by loadHTMLString (refused ones too); the count when the newest
    /// was handed to WebKit; the count when WebKit last started one of ours.
    unsigned long long requestedLoads_ = 0, askedLoads_ = 0, startedLoads_ = 0;
    bool committed_ = false, failed_ = false;
    bool ownNavigationStarted_ = false, showsLoadedPage_ = false, pageLoadEnded_ = false, pageParsed_ = false,
         pageLoadCompleted_ = false;
    bool ended_ = false;
    /// Of the page shown now: the documents its main frame has begun (a second one replaced the
    /// first), the marks told, and what its requests to the scheme handlers have taken so far.
    unsigned documentsBegun_ = 0;
    std::vector<std::string> markNames_;
    std::vector<bool> marksTold_;
    std::shared_ptr<SchemeBudget> schemeBudget_ = std::make_shared<SchemeBudget>();
    /// The question to the web process still unanswered, and since when; whether the view
    /// stopped the web process for leaving it unanswered.
    Ping* ping_ = nullptr;
    gint64 pingSince_ = 0;
    std::optional<std::chrono::milliseconds> pingProcessorTime_;
    /// The view's web process, as it told the view itself (0 until then).
    pid_t webProcess_ = 0;
    guint pingTimer_ = 0;
    bool stoppedUnanswering_ = false;
    GObjectPtr<GCancellable> pingCancel_;
    unsigned long long fenceTicket_ = 0;
    bool fenced_ = false;
    std::optional<Error> fenceError_;
    std::optional<PendingLoad> pendingLoad_;
    std::vector<guint> refusals_;
    // Last, so they go first, while the rest is still in place: the policy, the view, then its context.
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebView> widget_;
    std::unique_ptr<NavigationPolicy> policy_;
};

} // namespace Platform::Web

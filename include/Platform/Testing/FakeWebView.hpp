#pragma once
// An in-process web view for unit tests: records what it is asked and lets the test report
// navigation outcomes and send scheme requests through the registered handlers.

#include "Platform/Testing/RecordingURLSchemeTask.hpp"
#include "Platform/WebView.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Testing {

class FakeWebView final : public WebView {
public:
    struct Load {
        std::string html;
        std::optional<URL> baseURL;
    };

    using WebView::WebView;

    void setUnderPageBackgroundColor(NSColor color) override {
        WebView::setUnderPageBackgroundColor(color);
        events_.push_back("setUnderPageBackgroundColor");
    }
    void loadHTMLString(std::string_view html, const std::optional<URL>& baseURL) override {
        loads_.push_back(Load{std::string(html), baseURL});
        events_.push_back("loadHTMLString");
    }
    /// Answers with `javaScriptResult` (JSON text), or an error when the test set none.
    void evaluateJavaScript(std::string_view script, JavaScriptCompletion completion) override {
        scripts_.emplace_back(script);
        if (javaScriptResult) completion(*javaScriptResult);
        else completion(Error{"Platform.FakeWebView", 1, {}});
    }
    void takeSnapshot(SnapshotCompletion completion) override { completion(Error{"Platform.FakeWebView", 2, {}}); }

    // What the web view was asked.
    const std::vector<Load>& loads() const noexcept { return loads_; }
    /// "setUnderPageBackgroundColor" and "loadHTMLString", in order.
    const std::vector<std::string>& events() const noexcept { return events_; }
    const std::vector<std::string>& scripts() const noexcept { return scripts_; }
    std::optional<std::string> javaScriptResult;

    // Outcomes the test reports to the current navigation delegate (if still there).
    void reportFinish() { notifyDidFinish(); }
    void reportFailure(const Error& error) { notifyDidFail(error); }
    void reportProvisionalFailure(const Error& error) { notifyDidFailProvisional(error); }

    /// Sends a request for `address` to the handler registered for `scheme` and returns the task
    /// with what the handler did; none when no handler is registered for that scheme.
    std::shared_ptr<RecordingURLSchemeTask> sendSchemeRequest(std::string_view scheme, std::optional<URL> address) {
        auto handler = configuration().urlSchemeHandlerForURLScheme(scheme);
        if (!handler) return nullptr;
        auto task = std::make_shared<RecordingURLSchemeTask>(std::move(address));
        handler->startURLSchemeTask(*this, task);
        return task;
    }
    /// A request for `address` to the handler of its own scheme (as the page would send it).
    std::shared_ptr<RecordingURLSchemeTask> sendSchemeRequest(std::string_view address) {
        auto url = URL::parse(address);
        if (!url) return nullptr;
        return sendSchemeRequest(url->scheme(), url);
    }
    /// Tells the handler of `scheme` to stop `task`.
    void stopSchemeTask(std::string_view scheme, const std::shared_ptr<URLSchemeTask>& task) {
        if (auto handler = configuration().urlSchemeHandlerForURLScheme(scheme)) handler->stopURLSchemeTask(*this, task);
    }

private:
    std::vector<Load> loads_;
    std::vector<std::string> events_;
    std::vector<std::string> scripts_;
};

/// A web-view factory that makes fake web views and keeps each one it made.
class FakeWebViewFactory {
public:
    WebViewFactory factory() {
        return [made = made_](Rect frame, WebViewConfiguration configuration) {
            auto view = std::make_shared<FakeWebView>(frame, std::move(configuration));
            made->push_back(view);
            return view;
        };
    }
    /// Installs `factory()` as the process's web-view factory.
    void install() { setWebViewFactory(factory()); }
    const std::vector<std::shared_ptr<FakeWebView>>& made() const noexcept { return *made_; }

private:
    std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> made_ =
        std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
};

} // namespace Platform::Testing

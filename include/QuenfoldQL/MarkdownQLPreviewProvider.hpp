#pragma once
// The preview extension's principal class: a view controller owning one web view, answering
// preview requests with a themed page and exactly one call of each request's completion.

#include "Platform/QuickLook.hpp"
#include "Platform/URL.hpp"
#include "Platform/WebView.hpp"

#include <memory>
#include <string>
#include <vector>

namespace QuenfoldQL {

class QLNavigationDelegate;

/// Make it with std::make_shared: a request's main-queue work item keeps the controller alive.
class MarkdownQLPreviewProvider final : public Platform::PreviewingController,
                                        public std::enable_shared_from_this<MarkdownQLPreviewProvider> {
public:
    /// Both fields empty. Main thread only.
    MarkdownQLPreviewProvider();

    /// A plain view with an empty frame. Main thread only.
    void loadView() override;
    /// Makes the web view (non-persistent data store, the "qf" handler over the resource
    /// folders) and pins it to the view's four edges. Main thread only.
    void viewDidLoad() override;

    /// Reads the file, builds the page and hands it to the main thread; any thread. The handler
    /// is called exactly once: here, at once, when the preview is disabled, the file cannot be
    /// read or memory runs out before the hand-over (with `Platform::outOfMemoryError()`);
    /// otherwise later, on the main thread. Only when not even a copy of that error can be had,
    /// at the start, does `std::bad_alloc` leave instead.
    void preparePreviewOfFileAtURL(const Platform::URL& url, CompletionHandler completionHandler) override;

    /// The resource folders for the "qf" handler: the first candidate holding "css/markdown.css",
    /// or all candidates in order when none does.
    static std::vector<Platform::URL> makeResourceSearchPaths();

    /// Empty until `viewDidLoad` has made it; never replaced afterwards.
    const std::shared_ptr<Platform::WebView>& webView() const noexcept { return webView_; }

private:
    // The extension's own code and its tests reach the load step and the delegate through it.
    friend struct MarkdownQLPreviewProviderInternals;

    /// The load step: puts `html` into the web view and sees the request through to its
    /// completion (finish, failure, time-out or replacement). Main thread only; called only by
    /// the hand-over of `preparePreviewOfFileAtURL`.
    void loadPreviewHTML(const std::string& html, const Platform::URL& baseURL, bool isDark, bool hasMermaid,
                         CompletionHandler completionHandler);

    /// The request's steps up to the hand-over; `handler` stays empty once handed on or called.
    void preparePreview(const Platform::URL& url, CompletionHandler& handler);

    std::shared_ptr<Platform::WebView> webView_;
    /// The delegate of the latest page load (holding that request's completion); empty until the
    /// first load.
    std::shared_ptr<QLNavigationDelegate> navigationDelegate_;
};

} // namespace QuenfoldQL

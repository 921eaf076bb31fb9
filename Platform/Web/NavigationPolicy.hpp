#pragma once
// Where a view's frames may go, decided as WebKit asks. Private to the backend.
//
// Navigations of the view and of its frames to a scheme outside the fence are refused before
// anything starts, and new windows are never opened. The main frame shows only the pages loaded
// for the view and those a person opens with their own click on a link; whatever the document
// starts by itself there (a script, a refresh, a form, its history, a click or key it forwards to a
// link) is refused, and the page stays. Frames move inside themselves as they like. WebKit does not
// say which frame a navigation is for until its response, so the main frame's moves are refused
// then; what is shown without a response (an "about" address, the history) is refused at once, for
// frames too, except "about:srcdoc", which frames need.

#include "Platform/WebView.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace Platform::Web {

class NavigationPolicy {
public:
    /// Decides for `view`'s navigations from now on, within the fence of `configuration`; both
    /// outlive the policy.
    NavigationPolicy(WebKitWebView* view, const WebViewConfiguration& configuration);
    ~NavigationPolicy();
    NavigationPolicy(const NavigationPolicy&) = delete;
    NavigationPolicy& operator=(const NavigationPolicy&) = delete;

    /// The view is about to load `uri` itself: its navigation is let through once.
    void expectOwnLoad(std::string uri) { ownNavigation_ = std::move(uri); }

    /// Whether the page just committed in the main frame, at `uri`, is one a person opened with a
    /// click: its response was let through as theirs, or (a page shown without a response) it is
    /// where their click was going. Asked once per commit.
    bool takePersonCommit(const char* uri) noexcept {
        const bool person = personShown_ || (uri && personNavigation_ == uri);
        personShown_ = false;
        personNavigation_.reset();
        return person;
    }

private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onMouseTargetChanged(WebKitWebView*, WebKitHitTestResult*, guint, gpointer);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer);

    bool mayNavigate(WebKitNavigationAction* action);
    bool mayShow(WebKitResponsePolicyDecision* decision);

    WebKitWebView* view_;
    const WebViewConfiguration& configuration_;
    /// The address of the load of ours whose navigation WebKit has yet to ask about, and the one
    /// a person's click is going to, until its response.
    std::optional<std::string> ownNavigation_, personNavigation_;
    /// The main frame's response last let through was the person's.
    bool personShown_ = false;
    /// The link under the pointer as WebKit last reported it (empty over anything else), and the
    /// button of the person's last press, until a navigation takes it.
    std::string hoveredLink_;
    std::optional<guint> pressedButton_;
};

} // namespace Platform::Web

#include "NavigationPolicy.hpp"

#include "Fence.hpp"

#include <string_view>

namespace Platform::Web {

NavigationPolicy::NavigationPolicy(WebKitWebView* view, const WebViewConfiguration& configuration)
    : view_(view), configuration_(configuration) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(&NavigationPolicy::onDecidePolicy), this);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(&NavigationPolicy::onMouseTargetChanged), this);
    // Before WebKit's own handler, which passes the press on to the page.
    g_signal_connect(view, "button-press-event", G_CALLBACK(&NavigationPolicy::onButtonPress), this);
}

NavigationPolicy::~NavigationPolicy() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean NavigationPolicy::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer data) {
    auto* self = static_cast<NavigationPolicy*>(data);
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

// WebKit reports what lies under the pointer as it moves, after the web process has looked, so a
// press may come before the report of where the pointer went: the link is compared when the
// navigation is decided, with the latest report. The page cannot make these events: they come
// from the display.
void NavigationPolicy::onMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    auto* self = static_cast<NavigationPolicy*>(data);
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    self->hoveredLink_ = link ? link : "";
}

gboolean NavigationPolicy::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<NavigationPolicy*>(data);
    if (event->type == GDK_BUTTON_PRESS) self->pressedButton_ = event->button;
    return FALSE; // the page gets the press as usual
}

bool NavigationPolicy::mayNavigate(WebKitNavigationAction* action) {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!isAllowedURI(uri, configuration_)) return false;
    if (ownNavigation_ == uri) {
        ownNavigation_.reset();
        return true;
    }
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    // A person's click on a link: the link under their pointer, with the button they pressed. A
    // script that forwards some other click or key of theirs to a link is still the document's
    // own doing, though WebKit reports it as a link clicked with a gesture.
    if (kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && webkit_navigation_action_is_user_gesture(action) && pressedButton_ &&
        !hoveredLink_.empty() && hoveredLink_ == uri && *pressedButton_ == webkit_navigation_action_get_mouse_button(action)) {
        pressedButton_.reset();
        personNavigation_ = uri;
        return true;
    }
    // Anything else clears the mark of the person's navigation: one that never gets a response
    // (a move to a fragment) must not lend it to whatever comes next.
    personNavigation_.reset();
    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return false;
    return !equalIgnoringASCIICase(g_uri_peek_scheme(uri), "about") || std::string_view(uri) == "about:srcdoc";
}

/// Whether the response may be shown: one the view can display, and in the main frame only for
/// the navigation a person started. Only the main frame's responses take or set the mark of the
/// person's navigation: a click of theirs inside a frame moves that frame and lends the main frame
/// nothing.
bool NavigationPolicy::mayShow(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false; // else a download
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return true;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    personShown_ = uri && personNavigation_ == uri;
    personNavigation_.reset();
    return personShown_;
}

} // namespace Platform::Web

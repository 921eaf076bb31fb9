/*
 * Test support around a GTK WebKit view and its helper processes. It runs scripts in a view and
 * waits for their answers by pumping the event loop, records navigation delegate calls as strings,
 * and writes single-colour PNGs with cairo. It synthesises pointer and key events and hands them
 * to the last web-view widget found among the top-level windows. Other functions read /proc to
 * find WebKit processes below a parent and report their memory and processor time, and
 * killBusyWebProcesses kills a parent's web processes once any one of them has used a second of
 * processor time.
 */
#include "Support/WebView.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <memory>

namespace TestSupport {

using namespace std::chrono_literals;

std::optional<Platform::Result<std::string>> answerOf(Platform::WebView& view, const std::string& script,
                                                      std::chrono::milliseconds timeout) {
    // Shared with the callback, which may outlive this call when the answer is late.
    auto answer = std::make_shared<std::optional<Platform::Result<std::string>>>();
    view.evaluateJavaScript(script, [answer](Platform::Result<std::string> r) { *answer = std::move(r); });
    // The wait's own result is ignored: on a timeout the answer is still empty and the caller sees
    // that.
    Platform::Web::runUntil([answer] { return answer->has_value(); }, timeout);
    return *answer;
}

// Folds the three outcomes into one string: "<no answer>" with a failed expectation on timeout,
// "<error …>" when the script failed, and otherwise the value text as the view returned it, where
// strings come back quoted.
std::string evaluate(Platform::WebView& view, const std::string& script) {
    auto answer = answerOf(view, script, 20s);
    EXPECT_TRUE(answer.has_value()) << script;
    if (!answer) return "<no answer>";
    if (!*answer) return "<error " + answer->error().localizedDescription() + ">";
    return answer->value();
}

// Each callback appends one entry, so a test can compare the whole sequence, not just the last
// call.
void NavigationOutcome::didFinishNavigation(Platform::WebView&) { calls.push_back("finish"); }

void NavigationOutcome::didFailNavigation(Platform::WebView&, const Platform::Error& error) {
    calls.push_back("fail " + error.localizedDescription());
}

void NavigationOutcome::didFailProvisionalNavigation(Platform::WebView&, const Platform::Error& error) {
    calls.push_back("provisional " + error.localizedDescription());
}

// A single colour fills the surface, so only its width and height matter to the tests.
void writePNG(const std::filesystem::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

namespace {

using namespace std::chrono_literals;

/// The last web-view widget of all windows, depth first.
GtkWidget* newestWebView() {
    // The type is 0 until WebKit has registered it; then no widget matches, only containers are
    // walked and the result is null.
    const GType type = g_type_from_name("WebKitWebView");
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        // Overwrites on each match, so the last web view in depth-first order wins.
        if (type && G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found = widget;
        if (GTK_IS_CONTAINER(widget)) {
            // The list is freed after the walk; the widgets in it are not owned.
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c; c = c->next) visit(GTK_WIDGET(c->data));
            g_list_free(children);
        }
    };
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) visit(GTK_WIDGET(w->data));
    g_list_free(windows);
    return found;
}

/// Hands `event` to GTK as if the display had sent it, with the pointer (or keyboard) of the
/// display's seat, and lets the view pass it on.
void deliver(GdkEvent* event, GtkWidget* widget, bool keyboard, bool settle = true) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    gdk_event_set_device(event, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
    // The event is dispatched synchronously; freeing it afterwards also drops the window reference
    // placed in it.
    gtk_main_do_event(event);
    gdk_event_free(event);
    // The predicate never becomes true, so settling always waits the full 150 ms.
    if (settle) Platform::Web::runUntil([] { return false; }, 150ms);
}

} // namespace

void personClicks(double x, double y, unsigned button, bool pressAtOnce) {
    GtkWidget* view = newestWebView();
    ASSERT_TRUE(view) << "no web view on screen";
    GdkWindow* window = gtk_widget_get_window(view);
    // Two moves, so that the view sees the pointer arrive and then rest there.
    for (double dx : {1.0, 0.0}) {
        GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
        motion->motion.window = GDK_WINDOW(g_object_ref(window));
        motion->motion.x = x + dx;
        motion->motion.y = y;
        motion->motion.time = GDK_CURRENT_TIME;
        deliver(motion, view, false, !pressAtOnce);
    }
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* press = gdk_event_new(type);
        press->button.window = GDK_WINDOW(g_object_ref(window));
        press->button.x = x;
        press->button.y = y;
        press->button.button = button;
        press->button.time = GDK_CURRENT_TIME;
        // A real release reports the still-held button in its state, so button 1 carries its mask.
        if (type == GDK_BUTTON_RELEASE) press->button.state = button == 1 ? GDK_BUTTON1_MASK : 0;
        // With pressAtOnce only the release settles, so moves, press and release reach the view
        // back to back.
        deliver(press, view, false, !pressAtOnce || type == GDK_BUTTON_RELEASE);
    }
}

void personTypes(unsigned keyval) {
    GtkWidget* view = newestWebView();
    ASSERT_TRUE(view) << "no web view on screen";
    gtk_widget_grab_focus(view);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first keymap entry gives the hardware keycode; when the keyval has none, 0 is sent.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(view)), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* key = gdk_event_new(type);
        // Key events go to the toplevel's window rather than the view's own.
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(view))));
        key->key.keyval = keyval;
        key->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
        key->key.time = GDK_CURRENT_TIME;
        deliver(key, view, true);
    }
    g_free(keys);
}

namespace {

/// The processes below `parent` whose names begin with `prefix`.
std::set<int> processesOf(int parent, std::string_view prefix) {
    std::map<int, std::pair<int, std::string>> processes; // pid: parent and name
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The name sits in parentheses and may itself hold ")" or spaces, so the last ")" ends it;
        // the fields start two characters later, after ") ".
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        processes[std::atoi(entry.path().filename().c_str())] = {ppid, line.substr(open + 1, close - open - 1)};
    }
    std::set<int> found;
    for (const auto& [pid, process] : processes) {
        if (!process.second.starts_with(prefix)) continue;
        // Walks up at most four ancestors, stopping at pid 1 or an unknown pid; a child of
        // `parent` is found at depth 0 and a grandchild at depth 1.
        for (int up = process.first, depth = 0; up > 1 && depth < 4; ++depth) {
            if (up == parent) {
                found.insert(pid);
                break;
            }
            auto it = processes.find(up);
            if (it == processes.end()) break;
            up = it->second.first;
        }
    }
    return found;
}

/// A size in kB from /proc/PID/status ("VmHWM:", "VmRSS:").
long statusKilobytes(int pid, std::string_view field) {
    // A line reads like "VmRSS:   1234 kB": atol skips the blanks and stops at " kB". A missing
    // field or a vanished process gives 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::atol(line.c_str() + field.size());
    return 0;
}

} // namespace

// The kernel keeps only 15 bytes of a process name, so this prefix is "WebKitWebProcess" cut to
// that length.
std::set<int> webProcessesOf(int parent) { return processesOf(parent, "WebKitWebProces"); }

std::set<int> webKitProcessesOf(int parent) { return processesOf(parent, "WebKit"); }

long residentPeakKilobytes(int pid) { return statusKilobytes(pid, "VmHWM:"); }

long residentKilobytes(int pid) { return statusKilobytes(pid, "VmRSS:"); }

double processorSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long ticks = 0;
    // From the third field on: utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::atol(field.c_str());
    // User plus system ticks over ticks per second: 250 ticks at 100 per second give 2.5 seconds.
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool killBusyWebProcesses(int parent, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) { // looked at once at least
        const auto processes = webProcessesOf(parent);
        for (int pid : processes) {
            // A process under one second is skipped; the first busy one gets every web process of
            // this pass killed, idle ones too, and the function returns true.
            if (processorSeconds(pid) < 1.0) continue;
            for (int web : processes) ::kill(web, SIGKILL);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // When the parent is this process, the event loop is pumped between looks so its own views
        // keep running; otherwise the thread simply sleeps.
        if (parent == ::getpid()) Platform::Web::runUntil([] { return false; }, 50ms);
        else std::this_thread::sleep_for(50ms);
    }
}

} // namespace TestSupport

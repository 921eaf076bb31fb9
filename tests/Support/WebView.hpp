#pragma once
// What the tests that drive a real WebKitGTK web view share: a script's answer, a navigation
// delegate that records what it is told, and a small image made on the spot. Only the web tests
// link it, so the other test programs keep no GUI dependency.

#include "Platform/Web/WebKitBackend.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

/// Runs `script` in the page and the main loop until its answer comes or `timeout` passes; none
/// when it did not come. An answer that comes later goes nowhere.
std::optional<Platform::Result<std::string>> answerOf(Platform::WebView& view, const std::string& script,
                                                      std::chrono::milliseconds timeout);

/// The JSON text of `script`'s value in the page, "<error …>" when the script failed, and
/// "<no answer>" (a test failure too) when no answer came within 20 seconds.
std::string evaluate(Platform::WebView& view, const std::string& script);

/// Records each outcome of a navigation: "finish", "fail <description>", "provisional <description>".
struct NavigationOutcome : Platform::NavigationDelegate {
    std::vector<std::string> calls;
    void didFinishNavigation(Platform::WebView&) override;
    void didFailNavigation(Platform::WebView&, const Platform::Error& error) override;
    void didFailProvisionalNavigation(Platform::WebView&, const Platform::Error& error) override;
};

/// Moves the pointer to (x, y) of the newest web view on screen and clicks `button` there, as a
/// person's hand would: the events come through GTK from the display's own pointer, not from the
/// page. Runs the main loop meanwhile, so that the view learns what lies under the pointer; with
/// `pressAtOnce` the press follows the move straight away, before the view has heard where the
/// pointer went.
void personClicks(double x, double y, unsigned button = 1, bool pressAtOnce = false);

/// Presses and releases the key `keyval` (a GDK key value) in the newest web view, as a person
/// would, with the view focused.
void personTypes(unsigned keyval);

/// The web processes below process `parent` (its children, or theirs) that still run.
std::set<int> webProcessesOf(int parent);

/// All WebKit's processes below process `parent` that still run: web, network and the rest.
std::set<int> webKitProcessesOf(int parent);

/// The largest resident size that process `pid` has had so far, in kB (0 once it has gone).
long residentPeakKilobytes(int pid);

/// The resident size of process `pid` now, in kB (0 once it has gone).
long residentKilobytes(int pid);

/// The processor time that process `pid` has used so far, in seconds (0 once it has gone).
double processorSeconds(int pid);

/// Kills the web processes below `parent` once one of them has worked for a second of processor
/// time (its page is busy then: a web process killed while it still starts makes WebKit abort
/// its host instead). True once they were killed; gives up after `timeout`.
bool killBusyWebProcesses(int parent, std::chrono::milliseconds timeout);

/// Writes a PNG file of one colour, `width` by `height` pixels, so no test carries a binary file.
void writePNG(const std::filesystem::path& path, int width, int height);

} // namespace TestSupport

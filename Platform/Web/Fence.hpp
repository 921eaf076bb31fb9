#pragma once
// The fence around a page: which addresses it may load or go to, the content rules that block
// everything else, and the unreachable proxy behind them. Private to the backend.

#include "Support.hpp"

#include "Platform/WebView.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Web {

/// Whether a page may load or go to `uri`: the schemes that never reach the network ("file",
/// "data", "blob", "about") and those of the view's own handlers.
bool isAllowedURI(const char* uri, const WebViewConfiguration& configuration);

/// Content-blocker rules that block every load, then let the allowed schemes through again.
std::string fenceRules(const std::vector<std::string>& handlerSchemes);

/// The name of the compiled rules for one set of handler schemes; no two sets share a name.
std::string fenceIdentifier(const std::vector<std::string>& handlerSchemes);

/// The compiled rules for one set of handler schemes, or why there are none.
struct FenceOutcome {
    WebKitUserContentFilter* filter = nullptr; // kept for the life of the process
    std::optional<Error> error;
};

/// A view waiting for its rules; cancelled when the view goes before they are done.
using FenceWaiter = std::function<void(const FenceOutcome&)>;

/// Calls `done` with the rules for `handlerSchemes`: at once when they are compiled already (or
/// failed to), else from the main loop once the compilation that this starts or joins is over.
/// Main thread only. Gives a ticket for `cancelFenceWait`.
unsigned long long awaitFence(const std::vector<std::string>& handlerSchemes, FenceWaiter done);
void cancelFenceWait(unsigned long long ticket);

/// The second fence behind the content rules: the context's network session sends everything
/// through a proxy that cannot be reached.
void fenceNetwork(WebKitWebContext* context);

/// The fence's part in the web process: the context's web processes load the backend's module,
/// which lets a page's "file" loads reach regular files and folders only. An error (and the
/// context left as it was) when the module is nowhere to be found: the view then shows nothing.
std::optional<Error> fenceFiles(WebKitWebContext* context);

/// WebKit keeps its temporary files, the content rules it compiles among them, in GLib's folder for
/// temporary files, which is TMPDIR. When TMPDIR names no usable folder, the next usable place of
/// /tmp, /var/tmp and the user's runtime folder takes its place, for this process and the web
/// processes it starts; when none is usable, TMPDIR stays and the fence fails closed. It changes
/// the environment, so it runs before any thread exists.
void settleTemporaryFolder();

} // namespace Platform::Web

#pragma once
// The memory bound of the web processes. WebKit's own memory-pressure handling runs on the web
// process's main thread, which a page's endless script holds, so the bound is kept from here:
// each web process of ours is measured every moment and stopped once it holds more than the limit.
// Private to the backend.

#include <cstddef>

namespace Platform::Web {

/// Starts measuring (once; later calls do nothing). Main thread only.
void watchWebProcesses();

/// Whether this watch stopped a web process for its memory within the last few seconds: the
/// view that loses it reports a crash, which is then the limit's doing.
bool stoppedForMemoryLately();

} // namespace Platform::Web

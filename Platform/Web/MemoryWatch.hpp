#pragma once
// The memory bound of the backend's processes: this one and the web and network processes WebKit
// starts for it, together. WebKit's own memory-pressure handling runs on each web process's main
// thread, which a page's endless script holds, and a page can make the network process or this
// one grow as well (files, blobs, floods of requests); so the sum is measured here, from a thread
// of its own that no busy main loop holds up, and once it is above the limit every WebKit process
// of ours is stopped. The views then lose their web process and report the limit. Private to the
// backend.

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace Platform::Web {

/// Starts measuring (once; later calls do nothing). Main thread only.
void watchMemory();

/// Whether this watch stopped the WebKit processes for their memory within the last few seconds:
/// a view that loses its web process then reports a crash, which is the limit's doing.
bool stoppedForMemoryLately();

/// The processor time that the main thread of process `pid` has used so far; none once it has
/// gone. (Read from the same records the watch reads.)
std::optional<std::chrono::milliseconds> mainThreadProcessorTime(pid_t pid);

} // namespace Platform::Web

#pragma once
// The main queue: work items run one at a time on the main thread, now or after a delay.
//
// The real program installs the GLib main-context queue of the web backend; unit tests install a
// Testing::ManualMainQueue and advance its virtual clock.

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

class MainQueue {
public:
    using WorkItem = std::function<void()>;
    virtual ~MainQueue() = default;
    /// Runs `work` on the main thread soon, after the items submitted before it. Any thread.
    virtual void async(WorkItem work) = 0;
    /// Runs `work` on the main thread once `delay` has passed. Any thread.
    virtual void asyncAfter(std::chrono::nanoseconds delay, WorkItem work) = 0;
};

/// The installed main queue. Stops the process when none is installed.
MainQueue& mainQueue();
/// Installs `queue` (an empty pointer uninstalls); the previous queue is released.
void setMainQueue(std::shared_ptr<MainQueue> queue);

/// True on the process's main thread (the thread that started the process).
bool isMainThread() noexcept;
/// Stops the process when not called on the main thread; `where` names the caller in the report.
void assertMainThread(const char* where = nullptr);

} // namespace Platform

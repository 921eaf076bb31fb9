#include "Platform/MainQueue.hpp"

#include "Platform/Fatal.hpp"

#include <mutex>
#include <utility>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

std::mutex queueMutex;
std::shared_ptr<MainQueue>& installedQueue() {
    static std::shared_ptr<MainQueue> queue;
    return queue;
}

} // namespace

MainQueue& mainQueue() {
    std::lock_guard lock(queueMutex);
    MainQueue* queue = installedQueue().get();
    if (!queue) fatalError("no main queue is installed");
    return *queue;
}

void setMainQueue(std::shared_ptr<MainQueue> queue) {
    std::shared_ptr<MainQueue> previous;
    {
        std::lock_guard lock(queueMutex);
        previous = std::exchange(installedQueue(), std::move(queue));
    }
    // `previous` is released here, outside the lock: its pending items may own anything.
}

bool isMainThread() noexcept {
    // On Linux the thread that started the process has the process's id as its thread id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void assertMainThread(const char* where) {
    if (isMainThread()) return;
    fatalError(std::string(where ? where : "this operation") + " must run on the main thread");
}

} // namespace Platform

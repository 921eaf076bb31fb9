#include "MemoryWatch.hpp"

#include "Support.hpp"

#include "Platform/Web/WebKitBackend.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace Platform::Web {

namespace {

constexpr auto measureInterval = std::chrono::milliseconds(100);
// A view hears of its web process's end on its main loop, which may be busy for a while.
constexpr std::int64_t attributionWindowNs = std::int64_t{10} * 1000 * 1000 * 1000;
// Deeper than WebKit's processes ever are (below a sandbox's own process, say).
constexpr int maxDepth = 4;
constexpr std::size_t maxProcesses = 256;

std::atomic<std::int64_t> lastStop{0};

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 * 1000 * 1000 + now.tv_nsec;
}

// The thread runs until the process ends, exit handlers included, so it touches nothing that is
// destroyed then: plain system calls and its own stack only.

/// Reads a small file whole into `buffer`; its length, or -1.
ssize_t readSmallFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t total = 0;
    while (static_cast<std::size_t>(total) + 1 < size) {
        const ssize_t n = ::read(fd, buffer + total, size - 1 - static_cast<std::size_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    ::close(fd);
    buffer[total] = '\0';
    return total;
}

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    char name[16] = {};
    std::size_t residentBytes = 0;
    /// Processor time in clock ticks, user and system.
    unsigned long long ticks = 0;
};

/// From a stat file of /proc (a process's, or one of its threads'): the name between the first "("
/// and the last ")", then the fields: the parent is the 4th, the processor times the 14th and
/// 15th, the resident size in pages the 24th.
bool readStat(const char* path, pid_t pid, Process& process) {
    char line[1024];
    if (readSmallFile(path, line, sizeof line) <= 0) return false;
    char* open = std::strchr(line, '(');
    char* close = std::strrchr(line, ')');
    if (!open || !close || close < open) return false;
    process.pid = pid;
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(close - open - 1), sizeof process.name - 1);
    std::memcpy(process.name, open + 1, length);
    process.name[length] = '\0';
    char* field = close + 1;
    for (int i = 3; i <= 24; ++i) {
        while (*field == ' ') ++field;
        if (!*field) return false;
        char* end = nullptr;
        const long long value = std::strtoll(field, &end, 10);
        if (i == 4) process.parent = static_cast<pid_t>(value);
        if (i == 14 || i == 15) process.ticks += static_cast<unsigned long long>(std::max(value, 0LL));
        if (i == 24) {
            static const long pageSize = ::sysconf(_SC_PAGESIZE);
            process.residentBytes = static_cast<std::size_t>(std::max(value, 0LL)) * static_cast<std::size_t>(pageSize);
        }
        field = end && end != field ? end : field + 1;
        while (*field && *field != ' ') ++field;
    }
    return true;
}

bool readProcess(pid_t pid, Process& process) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    return readStat(path, pid, process);
}

/// Appends the direct children of `pid` (of each of its threads) to `out`, up to `capacity`.
void childrenOf(pid_t pid, pid_t* out, std::size_t& count, std::size_t capacity) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = ::opendir(path);
    if (!tasks) return;
    while (dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        char file[320], list[4096];
        std::snprintf(file, sizeof file, "/proc/%d/task/%s/children", static_cast<int>(pid), task->d_name);
        if (readSmallFile(file, list, sizeof list) <= 0) continue;
        for (char* at = list; *at && count < capacity;) {
            char* end = nullptr;
            const long child = std::strtol(at, &end, 10);
            if (end == at) break;
            out[count++] = static_cast<pid_t>(child);
            at = end;
        }
    }
    ::closedir(tasks);
}

bool isWebKitProcess(const Process& process) {
    // WebKit names them so ("WebKitWebProcess", "WebKitNetworkProcess", cut to the kernel's 15).
    return std::strncmp(process.name, "WebKit", 6) == 0;
}

/// Stops `process` by a descriptor of the process itself, opened before it is looked at again: a
/// pid that has been reused by then names another process, which the descriptor does not.
void stop(const Process& process) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
    if (pidfd < 0) return;
    Process now;
    if (readProcess(process.pid, now) && now.parent == process.parent && std::strcmp(now.name, process.name) == 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    ::close(pidfd);
}

/// Adds up this process and every process below it; above `limit`, stops the WebKit ones.
void measure(std::size_t limit) {
    Process found[maxProcesses];
    std::size_t count = 0;
    pid_t pending[maxProcesses];
    int depths[maxProcesses];
    std::size_t waiting = 0;
    std::size_t total = 0;
    if (Process self; readProcess(::getpid(), self)) total += self.residentBytes;
    {
        pid_t children[maxProcesses];
        std::size_t n = 0;
        childrenOf(::getpid(), children, n, maxProcesses);
        for (std::size_t i = 0; i < n; ++i) {
            pending[waiting] = children[i];
            depths[waiting++] = 1;
        }
    }
    while (waiting > 0 && count < maxProcesses) {
        const pid_t pid = pending[--waiting];
        const int depth = depths[waiting];
        Process process;
        if (!readProcess(pid, process)) continue;
        total += process.residentBytes;
        found[count++] = process;
        if (depth >= maxDepth) continue;
        pid_t children[maxProcesses];
        std::size_t n = 0;
        childrenOf(pid, children, n, maxProcesses - waiting);
        for (std::size_t i = 0; i < n && waiting < maxProcesses; ++i) {
            pending[waiting] = children[i];
            depths[waiting++] = depth + 1;
        }
    }
    if (total <= limit) return;
    lastStop.store(monotonicNs());
    for (std::size_t i = 0; i < count; ++i)
        if (isWebKitProcess(found[i])) stop(found[i]);
}

} // namespace

void watchMemory() {
    static const bool started = [] {
        const std::size_t limit = memoryLimit();
        std::thread([limit] {
            while (true) {
                measure(limit);
                std::this_thread::sleep_for(measureInterval);
            }
        }).detach();
        return true;
    }();
    (void)started;
}

std::optional<std::chrono::milliseconds> mainThreadProcessorTime(pid_t pid) {
    char path[96];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", static_cast<int>(pid), static_cast<int>(pid));
    Process thread;
    if (!readStat(path, pid, thread)) return std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(static_cast<long long>(thread.ticks * 1000 / static_cast<unsigned long long>(ticksPerSecond)));
}

bool stoppedForMemoryLately() {
    const std::int64_t stop = lastStop.load();
    return stop != 0 && monotonicNs() - stop < attributionWindowNs;
}

std::size_t memoryLimit() {
    // The largest document a preview takes (64 MiB) needs about 6.5 GB in its web process; half the
    // machine's memory keeps the rest of a smaller machine usable.
    static const std::size_t limit = [] {
        constexpr std::size_t ceiling = std::size_t{8} << 30;
        std::size_t bound = ceiling;
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) bound = std::min(bound, static_cast<std::size_t>(info.totalram) * info.mem_unit / 2);
        if (const auto test = testSetting("QF_TEST_MEMORY_LIMIT_MB"))
            bound = std::min(bound, static_cast<std::size_t>(*test) << 20);
        return bound;
    }();
    return limit;
}

} // namespace Platform::Web

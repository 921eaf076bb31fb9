#include "WebProcessWatch.hpp"

#include "Platform/Web/WebKitBackend.hpp"

#include <glib.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace Platform::Web {

namespace {

constexpr guint measureIntervalMs = 100;
constexpr gint64 attributionWindowUs = 2 * G_USEC_PER_SEC;
gint64 lastStop = 0;

std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The direct children of this process (of each of its threads).
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    g_autoptr(GDir) dir = g_dir_open(tasks.c_str(), 0, nullptr);
    while (const gchar* task = dir ? g_dir_read_name(dir) : nullptr) {
        std::istringstream list(readFirstLine(tasks + "/" + task + "/children"));
        for (pid_t child; list >> child;) children.push_back(child);
    }
    return children;
}

struct ProcessState {
    std::string name;
    long residentPages = 0;
};

/// From /proc/PID/stat: the name between the first "(" and the last ")", then the fields; the
/// resident size is the 24th field of the line.
bool readState(pid_t pid, ProcessState& state) {
    const std::string line = readFirstLine("/proc/" + std::to_string(pid) + "/stat");
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    state.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 24 && rest >> field; ++i)
        if (i == 24) state.residentPages = std::atol(field.c_str());
    return true;
}

/// WebKit names its web processes so ("WebKitWebProcess", cut to the kernel's 15 characters). With
/// WebKit's sandbox they run one level further down, below the sandbox's own process.
void measure() {
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t limit = webProcessMemoryLimit();
    std::vector<std::pair<pid_t, int>> pending;
    for (pid_t child : childrenOf(::getpid())) pending.emplace_back(child, 1);
    while (!pending.empty()) {
        auto [pid, depth] = pending.back();
        pending.pop_back();
        ProcessState state;
        if (!readState(pid, state)) continue;
        if (state.name == "WebKitWebProces") {
            if (static_cast<std::size_t>(state.residentPages) * static_cast<std::size_t>(pageSize) > limit) {
                ::kill(pid, SIGKILL);
                lastStop = g_get_monotonic_time();
            }
        } else if (depth < 3) {
            for (pid_t grandchild : childrenOf(pid)) pending.emplace_back(grandchild, depth + 1);
        }
    }
}

} // namespace

void watchWebProcesses() {
    static const bool started = [] {
        g_timeout_add_full(G_PRIORITY_HIGH, measureIntervalMs,
                           [](gpointer) -> gboolean {
                               measure();
                               return G_SOURCE_CONTINUE;
                           },
                           nullptr, nullptr);
        return true;
    }();
    (void)started;
}

bool stoppedForMemoryLately() { return lastStop != 0 && g_get_monotonic_time() - lastStop < attributionWindowUs; }

std::size_t webProcessMemoryLimit() {
    // The largest document a preview takes (64 MiB) needs about 6.5 GB in its web process; half the
    // machine's memory keeps the rest of a smaller machine usable.
    static const std::size_t limit = [] {
        constexpr std::size_t ceiling = std::size_t{8} << 30;
        struct sysinfo info {};
        if (::sysinfo(&info) != 0) return ceiling;
        const std::size_t half = static_cast<std::size_t>(info.totalram) * info.mem_unit / 2;
        return std::min(ceiling, half);
    }();
    return limit;
}

} // namespace Platform::Web

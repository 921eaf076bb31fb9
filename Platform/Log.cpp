#include "Platform/Log.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace Platform {

namespace LogDetail {
void formatHasTooFewArguments() {}
void formatHasTooManyArguments() {}
void placeholderDoesNotMatchArgument() {}
void unsupportedPlaceholder() {}
} // namespace LogDetail

std::string_view logLevelName(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::debug: return "Debug";
    case LogLevel::info: return "Info";
    case LogLevel::error: return "Error";
    }
    return "Info";
}

std::string LogEntry::message(bool revealPrivate) const {
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    std::size_t next = 0, pos = 0;
    while (pos < format.size()) {
        std::size_t percent = format.find('%', pos);
        if (percent == std::string::npos) break;
        out.append(format, pos, percent - pos);
        LogDetail::Placeholder p;
        bool bad = false;
        if (!LogDetail::parsePlaceholder(format, percent, p, bad)) {
            out += '%';
        } else if (bad || next >= arguments.size()) {
            // Formats are checked when compiled; a hand-made entry just keeps its text.
            out.append(format, percent, p.end - percent);
        } else {
            const LogValue& v = arguments[next++];
            out += v.isPrivate && !revealPrivate ? std::string_view("<private>") : std::string_view(v.text);
        }
        pos = p.end;
    }
    if (pos < format.size()) out.append(format, pos, std::string::npos);
    return out;
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

namespace {

bool revealsPrivateData() {
    static const bool reveal = [] {
        const char* v = std::getenv("QF_LOG_REVEAL_PRIVATE");
        if (!v) return false;
        std::string_view s(v);
        return s == "1" || s == "true" || s == "yes";
    }();
    return reveal;
}

// The capture stack: the newest capture receives everything.
std::mutex& captureMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::shared_ptr<LogCapture::State>>& captures() {
    static std::vector<std::shared_ptr<LogCapture::State>> list;
    return list;
}

std::string_view programName() {
    static const std::string name = [] {
        const char* n = program_invocation_short_name;
        return std::string(n && *n ? n : "quenfold");
    }();
    return name;
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::error: return LOG_ERR;
    }
    return LOG_INFO;
}

// Where entries go when nothing captures them.
enum class Sink {
    journal,       // the journal's native socket
    journalStream, // stderr, which is itself a journal stream
    plainStderr,   // stderr, no journal
};

// The socket of the journal's native protocol. sd_journal_sendv reports success when the socket
// is missing, so whether it is there has to be looked at before an entry is handed over.
// QF_LOG_JOURNAL_SOCKET replaces the path for tests; delivery still goes to the journal's own.
bool journalSocketExists() {
    const char* path = std::getenv("QF_LOG_JOURNAL_SOCKET");
    struct stat st{};
    return ::stat(path && *path ? path : "/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode);
}

// systemd sets JOURNAL_STREAM to "<device>:<inode>" of the stream it connects a service's
// stdout or stderr to; it means something only while fd 2 still is that stream.
bool stderrIsJournalStream() {
    const char* value = std::getenv("JOURNAL_STREAM");
    if (!value) return false;
    unsigned long long device = 0, inode = 0;
    char end = 0;
    if (std::sscanf(value, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
    struct stat st{};
    if (::fstat(STDERR_FILENO, &st) != 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == device && static_cast<unsigned long long>(st.st_ino) == inode;
}

// Decided once, when the first entry is written.
Sink sink() {
    static const Sink chosen = [] {
        if (journalSocketExists()) return Sink::journal;
        return stderrIsJournalStream() ? Sink::journalStream : Sink::plainStderr;
    }();
    return chosen;
}

bool sendToJournal(const LogEntry& entry, const std::string& message) {
    // Once the journal has refused an entry, it is not asked again: every later entry goes to
    // stderr without paying for a failed connect.
    static std::atomic<bool> unreachable{false};
    if (unreachable.load(std::memory_order_relaxed)) return false;
    std::string fields[] = {
        "MESSAGE=" + message,
        "PRIORITY=" + std::to_string(syslogPriority(entry.level)),
        "SYSLOG_IDENTIFIER=" + std::string(programName()),
        "SUBSYSTEM=" + entry.subsystem,
        "CATEGORY=" + entry.category,
    };
    struct iovec iov[std::size(fields)];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        iov[i].iov_base = fields[i].data();
        iov[i].iov_len = fields[i].size();
    }
    int rc = sd_journal_sendv(iov, static_cast<int>(std::size(fields)));
    if (rc < 0) {
        if (rc == -ENOENT || rc == -ECONNREFUSED || rc == -ENOTCONN || rc == -EACCES)
            unreachable.store(true, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void writeToStderr(const LogEntry& entry, const std::string& message, bool journalStream) {
    char stamp[32] = "";
    struct timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm{};
    ::gmtime_r(&ts.tv_sec, &tm);
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03ldZ", ts.tv_nsec / 1000000);
    std::string text;
    text.reserve(message.size() + 96);
    text.append(stamp).append(" ").append(programName()).append("[").append(std::to_string(::getpid()));
    text.append("] <").append(logLevelName(entry.level)).append("> [").append(entry.subsystem).append(":");
    text.append(entry.category).append("] ").append(message);
    // Values come from documents and file names: escaped, none of them can act on a terminal or
    // start a line of its own.
    std::string line = journalStream
                           // A journal stream reads a leading "<N>" as the line's syslog priority.
                           ? "<" + std::to_string(syslogPriority(entry.level)) + ">" + Text::escapedForTerminal(text)
                           : Text::escapedForTerminal(text);
    line += '\n';
    // One write per entry keeps lines of concurrent threads whole.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
}

} // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string Logger::describe(const Error& error) {
    std::string out = "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
                      error.localizedDescription() + "\"";
    out += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : error.userInfo) {
        if (!first) out += ", ";
        first = false;
        out += key + "=" + value;
    }
    out += "}";
    return out;
}

void Logger::write(LogLevel level, std::string_view format, std::vector<LogValue> values) const {
    LogEntry entry{level, subsystem_, category_, std::string(format), std::move(values)};
    // The placeholder's own privacy word overrides the default of the argument's kind.
    std::size_t next = 0;
    for (std::size_t pos = format.find('%'); pos != std::string_view::npos && next < entry.arguments.size();) {
        LogDetail::Placeholder p;
        bool bad = false;
        if (LogDetail::parsePlaceholder(format, pos, p, bad)) {
            if (p.privacy != 0) entry.arguments[next].isPrivate = p.privacy > 0;
            ++next;
        }
        pos = format.find('%', p.end);
    }

    std::shared_ptr<LogCapture::State> capture;
    {
        std::lock_guard lock(captureMutex());
        if (!captures().empty()) capture = captures().back();
    }
    if (capture) {
        std::lock_guard lock(capture->mutex);
        capture->entries.push_back(std::move(entry));
        return;
    }
    const std::string message = entry.message(revealsPrivateData());
    const Sink to = sink();
    if (to == Sink::journal && sendToJournal(entry, message)) return;
    writeToStderr(entry, message, to == Sink::journalStream);
}

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    std::lock_guard lock(captureMutex());
    captures().push_back(state_);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(captureMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), state_), list.end());
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

std::vector<LogEntry> LogCapture::entries(std::string_view category) const {
    std::lock_guard lock(state_->mutex);
    std::vector<LogEntry> out;
    for (const auto& e : state_->entries)
        if (e.category == category) out.push_back(e);
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->entries.clear();
}

} // namespace Platform

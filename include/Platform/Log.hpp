#pragma once
// The system log: one logger per subsystem and category, entries at the levels debug, info and
// error, written to the systemd journal when its socket is there, else to stderr (with a "<N>"
// priority prefix when stderr is itself a journal stream, as JOURNAL_STREAM tells).
//
// Format strings use the placeholders of the platform log and are checked against the argument
// types at compile time:
//   %s       a text                          private by default
//   %@       an error object or a text       private by default
//   %ld, %d  a count (any integer but bool)  plain
//   %{bool}d a flag (bool)                   plain, written "true" or "false"
//   %%       a literal "%"
// A placeholder may carry "{public}" or "{private}" (also combined, "{public, bool}") to override
// the default privacy. Private values are written as "<private>" unless the environment variable
// QF_LOG_REVEAL_PRIVATE is "1", "true" or "yes" when the first entry is written.

#include "Platform/Error.hpp"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Platform {

enum class LogLevel { debug, info, error };

/// "Debug", "Info" or "Error".
std::string_view logLevelName(LogLevel level) noexcept;

/// One inserted value: its full text and whether the log withholds it.
struct LogValue {
    std::string text;
    bool isPrivate = false;
};

/// One entry as the log receives it.
struct LogEntry {
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string format;              ///< the format string as written
    std::vector<LogValue> arguments; ///< in placeholder order

    /// The format with its arguments inserted; private values as "<private>" unless revealed.
    std::string message(bool revealPrivate = false) const;
};

namespace LogDetail {

enum class Kind { text, object, count, flag };

template <class T>
consteval Kind kindOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return Kind::flag;
    else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, char> && !std::is_same_v<U, char8_t> &&
                       !std::is_same_v<U, char16_t> && !std::is_same_v<U, char32_t> && !std::is_same_v<U, wchar_t>)
        return Kind::count;
    else if constexpr (std::is_same_v<U, Error>)
        return Kind::object;
    else if constexpr (std::is_convertible_v<const U&, std::string_view>)
        return Kind::text;
    else
        static_assert(sizeof(U) == 0, "a log argument is a text, an integer, a bool or a Platform::Error");
}

// Not constexpr: reaching one of these during constant evaluation is the compile error, and its
// name is what the compiler reports.
void formatHasTooFewArguments();
void formatHasTooManyArguments();
void placeholderDoesNotMatchArgument();
void unsupportedPlaceholder();

/// One placeholder of a format string.
struct Placeholder {
    std::size_t begin = 0, end = 0; // byte range of the placeholder in the format
    char conversion = 0;            // 's', '@', 'd' ('i' and 'u' fold into 'd')
    bool isBool = false;
    int privacy = 0;                // -1 public, 0 default, 1 private
};

/// Reads the placeholder starting at format[pos] == '%'; false for "%%" (a literal, end set).
/// Reports a malformed placeholder through `bad`, which stays false otherwise.
constexpr bool parsePlaceholder(std::string_view format, std::size_t pos, Placeholder& p, bool& bad) {
    bad = false;
    p = Placeholder{};
    p.begin = pos;
    std::size_t i = pos + 1;
    if (i < format.size() && format[i] == '%') {
        p.end = i + 1;
        return false;
    }
    if (i < format.size() && format[i] == '{') {
        std::size_t close = format.find('}', i);
        if (close == std::string_view::npos) {
            bad = true;
            return true;
        }
        std::string_view tags = format.substr(i + 1, close - i - 1);
        while (!tags.empty()) {
            std::size_t comma = tags.find(',');
            std::string_view tag = tags.substr(0, comma);
            while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
            while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
            if (tag == "public") p.privacy = -1;
            else if (tag == "private") p.privacy = 1;
            else if (tag == "bool") p.isBool = true;
            else bad = true;
            tags = comma == std::string_view::npos ? std::string_view() : tags.substr(comma + 1);
        }
        i = close + 1;
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'z' || format[i] == 'j')) ++i;
    if (i >= format.size()) {
        bad = true;
        return true;
    }
    char c = format[i];
    if (c == 'i' || c == 'u') c = 'd';
    if (c != 's' && c != '@' && c != 'd') bad = true;
    if (p.isBool && c != 'd') bad = true;
    p.conversion = c;
    p.end = i + 1;
    return true;
}

constexpr bool accepts(const Placeholder& p, Kind k) {
    switch (p.conversion) {
    case 's': return k == Kind::text;
    case '@': return k == Kind::text || k == Kind::object;
    case 'd': return p.isBool ? k == Kind::flag : k == Kind::count;
    default: return false;
    }
}

} // namespace LogDetail

/// A format string whose placeholders match `Args`; made from a string literal at compile time.
/// A function that passes a fixed format on takes it as a parameter of this type, e.g.
/// `void failOnce(Error, LogFormat<Error> message)`, and its callers' literals are checked.
template <class... Args>
class LogFormat {
public:
    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    consteval LogFormat(const S& text) : text_(text) {
        constexpr LogDetail::Kind kinds[] = {LogDetail::kindOf<Args>()..., LogDetail::Kind::text};
        std::size_t used = 0;
        for (std::size_t pos = text_.find('%'); pos != std::string_view::npos; ) {
            LogDetail::Placeholder p;
            bool bad = false;
            if (LogDetail::parsePlaceholder(text_, pos, p, bad)) {
                if (bad) LogDetail::unsupportedPlaceholder();
                if (used == sizeof...(Args)) LogDetail::formatHasTooFewArguments();
                if (!LogDetail::accepts(p, kinds[used])) LogDetail::placeholderDoesNotMatchArgument();
                ++used;
            }
            pos = text_.find('%', p.end);
        }
        if (used != sizeof...(Args)) LogDetail::formatHasTooManyArguments();
    }
    constexpr std::string_view text() const noexcept { return text_; }

private:
    std::string_view text_;
};

/// A logger of one subsystem and category. Cheap to copy; safe to use from any thread. Callers
/// keep theirs in a function-local static, so it is made once under one-time initialisation.
class Logger {
public:
    Logger() = delete;
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    template <class... Args>
    void debug(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::debug, format, args...);
    }
    template <class... Args>
    void info(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::info, format, args...);
    }
    template <class... Args>
    void error(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::error, format, args...);
    }
    template <class... Args>
    void log(LogLevel level, LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        std::vector<LogValue> values;
        values.reserve(sizeof...(Args));
        (values.push_back(value(args)), ...);
        write(level, format.text(), std::move(values));
    }

private:
    template <class T>
    static LogValue value(const T& v) {
        constexpr auto kind = LogDetail::kindOf<T>();
        if constexpr (kind == LogDetail::Kind::flag) return {v ? "true" : "false", false};
        else if constexpr (kind == LogDetail::Kind::count) return {std::to_string(v), false};
        else if constexpr (kind == LogDetail::Kind::object) return {describe(v), true};
        else return {std::string(std::string_view(v)), true};
    }
    static std::string describe(const Error& error);
    void write(LogLevel level, std::string_view format, std::vector<LogValue> values) const;

    std::string subsystem_;
    std::string category_;
};

/// While one exists, log entries of the whole process go to it instead of the journal or stderr
/// (the newest capture wins; destroying it restores the previous destination). For tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The entries so far, in the order written.
    std::vector<LogEntry> entries() const;
    /// The entries of one category.
    std::vector<LogEntry> entries(std::string_view category) const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Platform

/*
 * Checks Base64 against known vectors and a bit-by-bit reference encoder, then the logging layer:
 * captured entries, privacy redaction of arguments, nested captures across threads, and where an
 * uncaptured entry goes. The sink is chosen once per process, so those last cases run in child
 * processes through death tests. In the child, environment variables name the journal socket path
 * and describe the stderr stream before the single entry is written.
 */
#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace Platform;

namespace {

// Straightforward bit-by-bit reference encoder.
std::string referenceBase64(std::string_view bytes) {
    // Packs each three bytes into 24 bits and emits four 6-bit indexes into this alphabet. A
    // one-byte tail yields two characters plus "==", and a two-byte tail yields three plus "=".
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each byte is cast to unsigned char first so values above 127 do not sign-extend into the
        // upper bits.
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += a[(v >> s) & 63];
    }
    // For "f" (0x66): v = 0x660000, so v >> 18 = 25 gives 'Z', (v >> 12) & 63 = 32 gives 'g', then
    // "==" follows.
    if (bytes.size() - i == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

} // namespace

// The last two cases check both non-letter symbols and that zero bytes are encoded rather than
// ending the input.
TEST(Base64, KnownVectorsAndPadding) {
    struct Case { std::string_view in, out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xfb\xff\xbf", 3), "+/+/"},
        {std::string_view("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64::encode(c.in), c.out) << c.in;
}

// Lengths 0 to 99 cover every remainder modulo 3 many times. Since the result equals the
// reference, encodedLength must be 4 × ceil(n / 3), and only alphabet characters and '=' may
// appear.
TEST(Base64, MatchesReferenceOnRandomBytesOfEveryLengthAroundTheBlockSize) {
    std::mt19937 rng(7);
    for (std::size_t len = 0; len < 100; ++len) {
        std::string bytes(len, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        const std::string got = Base64::encode(bytes);
        EXPECT_EQ(got, referenceBase64(bytes)) << len;
        EXPECT_EQ(got.size(), Base64::encodedLength(len));
        EXPECT_EQ(got.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    }
    // appendEncoded adds to the end of an existing string, here after a data-URL prefix.
    std::string prefix = "data:x;base64,";
    Base64::appendEncoded(prefix, "hi!");
    EXPECT_EQ(prefix, "data:x;base64,aGkh");
}

// Entries are collected while a LogCapture is alive. String arguments are private by default and
// show as <private> unless message(true) is requested, while integers and %{bool}d are public.
// Each entry keeps its format and the raw argument text alongside the message.
TEST(Log, EntriesKeepLevelCategoryFormatAndArguments) {
    LogCapture capture;
    const Logger log("org.example.sub", "Cat");
    log.info("File loaded, length: %ld", std::int64_t{42});
    log.error("inlineImageData: failed to read file=%s, exists=%{bool}d", std::string("/tmp/x.png"), true);
    log.debug("HTML preview: %s", std::string_view("<p>"));
    log.info("WebView didFinish navigation");

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].subsystem, "org.example.sub");
    EXPECT_EQ(entries[0].category, "Cat");
    EXPECT_EQ(entries[0].message(), "File loaded, length: 42");
    EXPECT_EQ(entries[1].level, LogLevel::error);
    EXPECT_EQ(entries[1].format, "inlineImageData: failed to read file=%s, exists=%{bool}d");
    EXPECT_EQ(entries[1].message(), "inlineImageData: failed to read file=<private>, exists=true");
    EXPECT_EQ(entries[1].message(true), "inlineImageData: failed to read file=/tmp/x.png, exists=true");
    ASSERT_EQ(entries[1].arguments.size(), 2u);
    EXPECT_EQ(entries[1].arguments[0].text, "/tmp/x.png");
    EXPECT_TRUE(entries[1].arguments[0].isPrivate);
    EXPECT_FALSE(entries[1].arguments[1].isPrivate);
    EXPECT_EQ(entries[2].level, LogLevel::debug);
    EXPECT_EQ(entries[2].message(), "HTML preview: <private>");
    EXPECT_EQ(entries[3].message(), "WebView didFinish navigation");
    // entries(category) filters by category, and nothing was logged under "Other".
    EXPECT_EQ(capture.entries("Other").size(), 0u);
}

// An error object passed with %@ is private. A privacy word inside %{...} overrides the default
// for that argument, and %% prints a single percent sign.
TEST(Log, ErrorObjectsArePrivateAndPrivacyWordsOverrideTheDefault) {
    LogCapture capture;
    const Logger log("s", "c");
    Error e{cocoaErrorDomain, fileReadNoSuchFileError, {{localizedDescriptionKey, "No such file."}}};
    log.error("Failed to read file: %@", e);
    log.info("%{public}s and %{private}ld and 100%% and %{public, bool}d", "shown", 7, false);

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message(), "Failed to read file: <private>");
    // The revealed form is the error's description: its domain, code, quoted localized text and
    // user info.
    EXPECT_EQ(entries[0].message(true),
              "Failed to read file: Error Domain=NSCocoaErrorDomain Code=260 \"No such file.\" "
              "UserInfo={NSLocalizedDescription=No such file.}");
    EXPECT_EQ(entries[1].message(), "shown and <private> and 100% and false");
}

// While the inner capture lives, it receives all 400 entries from four threads logging 100 each,
// and the outer capture receives none of them. After the inner capture ends, entries reach the
// outer one again.
TEST(Log, NestedCapturesAndConcurrentWriters) {
    LogCapture outer;
    const Logger log("s", "c");
    {
        LogCapture inner;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) log.info("n=%ld", i);
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(inner.entries().size(), 400u);
    }
    log.info("after");
    ASSERT_EQ(outer.entries().size(), 1u);
    EXPECT_EQ(outer.entries()[0].message(), "after");
}

namespace {

// A socket file standing in for the journal's: where it is, the log must take the journal to be
// reachable. Removed with its folder when the test ends.
struct FakeJournalSocket {
    // Binds a datagram Unix socket at a fresh temporary path. bound records whether bind
    // succeeded, so the test can stop early if it did not.
    std::string folder, path;
    FakeJournalSocket() {
        char name[] = "/tmp/qf-journal-XXXXXX";
        folder = ::mkdtemp(name);
        path = folder + "/socket";
        fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf truncates to the size of sun_path instead of writing past it.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Removes the socket file before the folder, because rmdir only removes an empty folder.
    ~FakeJournalSocket() {
        ::close(fd);
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
    int fd = -1;
    bool bound = false;
};

// How JOURNAL_STREAM is set in the child: not at all, to a stream other than fd 2, or to fd 2
// itself.
enum class Stream { none, other, stderrItself };

// The sink is chosen once per process, so each case runs in a fresh one.
struct FreshProcessDeathTests {
    // The threadsafe style runs each death test in a freshly started child, so no sink has been
    // chosen yet. saved is a member, so it is read before this body changes the flag, and the
    // destructor puts it back.
    FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, saved); }
    std::string saved = GTEST_FLAG_GET(death_test_style);
};

// One error entry, no capture, in a child process; `revealed` is its value, written as itself.
void logOneEntryAndExit(const char* journalSocket, Stream journalStream, const char* revealed = nullptr) {
    ::setenv("QF_LOG_JOURNAL_SOCKET", journalSocket, 1);
    ::unsetenv("JOURNAL_STREAM");
    // Revealing is turned on through QF_LOG_REVEAL_PRIVATE, and the entry then logs revealed in
    // place of "secret".
    if (revealed) ::setenv("QF_LOG_REVEAL_PRIVATE", "1", 1);
    else ::unsetenv("QF_LOG_REVEAL_PRIVATE");
    if (journalStream != Stream::none) {
        struct stat st{};
        ::fstat(STDERR_FILENO, &st);
        // "other": the device and inode of a stream that fd 2 no longer is.
        const auto inode = static_cast<unsigned long long>(st.st_ino) + (journalStream == Stream::other ? 1 : 0);
        // The value is device:inode of fd 2. For "other", the inode is raised by one so it no
        // longer matches, as when the variable is inherited from a parent.
        const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(inode);
        ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
    }
    // Exits right after the single entry, so the parent sees exit code 0 and only this entry's
    // output on stderr.
    Logger("s", "c").error("standalone %s %ld", revealed ? revealed : "secret", 3);
    std::exit(0);
}

} // namespace

// With no reachable journal, the entry goes to stderr as one line: a UTC timestamp ending in Z,
// the process name and pid, the level, subsystem:category, and then the message with strings
// redacted.
TEST(Log, WithoutAJournalEntriesReachStderrRedacted) {
    FreshProcessDeathTests fresh;
    const std::string line = R"(^[0-9-]+ [0-9:.]+Z [^ ]+\[[0-9]+\] <Error> \[s:c\] standalone <private> 3)" "\n$";
    EXPECT_EXIT(logOneEntryAndExit("/nonexistent/journal/socket", Stream::none), testing::ExitedWithCode(0),
                testing::ContainsRegex(line));
    // A path that is there but no socket is no journal either.
    EXPECT_EXIT(logOneEntryAndExit("/tmp", Stream::none), testing::ExitedWithCode(0), testing::ContainsRegex(line));
    // JOURNAL_STREAM inherited from a parent whose stderr was the journal: fd 2 is something else now.
    EXPECT_EXIT(logOneEntryAndExit("/nonexistent/journal/socket", Stream::other), testing::ExitedWithCode(0),
                testing::ContainsRegex(line));
}

// With revealing on, the name's escape bytes, newline, other non-printing characters and invalid
// byte are written as backslash escapes, so the entry stays on one line. That is why the regex
// doubles each backslash.
TEST(Log, StderrGetsOneLineWithControlCharactersEscaped) {
    FreshProcessDeathTests fresh;
    const char* name = "/tmp/evil\x1B]0;TITLE\x07\x1B[31mRED\x1B[0m\nFAKE: line\u202E\xFF.md";
    const std::string shown = R"(/tmp/evil\\x1b]0;TITLE\\x07\\x1b\[31mRED\\x1b\[0m\\nFAKE: line\\u\{202e\}\\xff\.md)";
    EXPECT_EXIT(logOneEntryAndExit("/nonexistent/journal/socket", Stream::none, name), testing::ExitedWithCode(0),
                testing::ContainsRegex("^[^\n]* <Error> \\[s:c\\] standalone " + shown + " 3\n$"));
}

// When JOURNAL_STREAM matches fd 2, the line starts with the syslog priority <3>, which stands for
// an error.
TEST(Log, StderrThatIsTheJournalStreamGetsTheSyslogPriorityPrefix) {
    FreshProcessDeathTests fresh;
    EXPECT_EXIT(logOneEntryAndExit("/nonexistent/journal/socket", Stream::stderrItself), testing::ExitedWithCode(0),
                testing::ContainsRegex(R"(^<3>[0-9-]+ [0-9:.]+Z [^ ]+\[[0-9]+\] <Error> \[s:c\] standalone <private> 3)" "\n$"));
}

// A socket at the configured path counts as the journal, so stderr must stay empty.
TEST(Log, WithAJournalSocketNothingGoesToStderr) {
    FreshProcessDeathTests fresh;
    FakeJournalSocket journal;
    ASSERT_TRUE(journal.bound) << journal.path;
    EXPECT_EXIT(logOneEntryAndExit(journal.path.c_str(), Stream::none), testing::ExitedWithCode(0), testing::IsEmpty());
}

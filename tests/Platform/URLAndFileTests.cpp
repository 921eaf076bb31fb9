/*
 * Tests URL's building and parsing of file URLs and its purely textual path edits, then
 * FileSystem's reads: the size bound, error codes and descriptions, and the refusal to open
 * anything but a regular file. On Linux, two helpers make that refusal visible. OpenWatch collects
 * inotify open events for one folder. WaitingWriter parks a thread in a write-open of a FIFO that
 * only a reader's open can release. The FIFO tests start the writer and wait until it sleeps, then
 * read. They check that no open was seen and that the writer is still blocked.
 */
#include "Platform/FileSystem.hpp"
#include "Platform/URL.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Platform;

TEST(URL, FileURLsRoundTripTheirPath) {
    // Worked case: the space becomes "%20", each é becomes "%C3%A9", and the literal "%20" becomes
    // "%2520". path() decodes all of it back to the original.
    auto u = URL::fileURL("/tmp/a b/\u00e9t\u00e9%20x.png");
    EXPECT_EQ(u.absoluteString(), "file:///tmp/a%20b/%C3%A9t%C3%A9%2520x.png");
    EXPECT_EQ(u.path(), "/tmp/a b/\u00e9t\u00e9%20x.png");
    EXPECT_EQ(u.pathExtension(), "png");
    EXPECT_EQ(u.lastPathComponent(), "\u00e9t\u00e9%20x.png");
    EXPECT_TRUE(u.isFileURL());
    // A directory URL gains a trailing slash in its string, but path() omits it.
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).path(), "/tmp/dir");
    EXPECT_EQ(URL::fileURL("/").path(), "/");
}

TEST(URL, AppendAndDeleteComponentsTextually) {
    auto base = URL::fileURL("/Users/me/notes", true);
    EXPECT_EQ(base.appendingPathComponent("img/cat.png").path(), "/Users/me/notes/img/cat.png");
    // Appending is textual: ".." is kept, not resolved.
    EXPECT_EQ(base.appendingPathComponent("../x").path(), "/Users/me/notes/../x");
    // A URL not marked as a directory still gets a separating slash on append.
    EXPECT_EQ(URL::fileURL("/Users/me/notes").appendingPathComponent("a").path(), "/Users/me/notes/a");
    EXPECT_EQ(URL::fileURL("/Users/me/notes/a.md").deletingLastPathComponent().path(), "/Users/me/notes");
    // Deleting the only component leaves the root.
    EXPECT_EQ(URL::fileURL("/a").deletingLastPathComponent().path(), "/");
}

TEST(URL, PathExtensionRule) {
    struct Case { const char* path; const char* ext; } cases[] = {
        {"/a/b.tar.gz", "gz"}, {"/a/.hidden", ""}, {"/a/noext", ""}, {"/a/dot.", ""}, {"/a/X.JPG", "JPG"},
    };
    for (const auto& c : cases) EXPECT_EQ(URL::fileURL(c.path).pathExtension(), c.ext) << c.path;
}

TEST(URL, ParseSplitsParts) {
    auto u = URL::parse("qf:///css/markdown.css?v=1#top");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "qf");
    EXPECT_EQ(u->path(), "/css/markdown.css");
    EXPECT_EQ(u->query(), "v=1");
    EXPECT_EQ(u->fragment(), "top");
    EXPECT_EQ(URL::parse("qf:////tmp/a%20b.png")->path(), "//tmp/a b.png");
    // Text without a "scheme:" prefix does not parse.
    EXPECT_FALSE(URL::parse("no scheme"));
    EXPECT_FALSE(URL::parse("/just/a/path"));
}

TEST(FileSystem, ReadsAreBoundedWhateverSizeTheFileReports) {
    auto dir = std::filesystem::temp_directory_path() / ("qf-fs-bounded-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto sparse = dir / "huge.png";
    std::ofstream(sparse).close();
    // Growing an empty file leaves it sparse, so its reported size is 1 TiB while it uses no disk.
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 40); // a terabyte that takes no disk
    const auto ten = dir / "ten.txt";
    std::ofstream(ten) << "0123456789";

    // Under the default limit, both read functions refuse the 1 TiB file. A limit of 9 refuses the
    // 10-byte file.
    for (const auto& tooLarge : {FileSystem::readFile(sparse.string()), FileSystem::readUTF8File(sparse.string()),
                                 FileSystem::readFile(ten.string(), 9)}) {
        ASSERT_FALSE(tooLarge);
        EXPECT_EQ(tooLarge.error().domain, cocoaErrorDomain);
        EXPECT_EQ(tooLarge.error().code, fileReadTooLargeError);
        // The description carries the reason, and userInfo carries the path.
        EXPECT_NE(tooLarge.error().localizedDescription().find("because it is too large"), std::string::npos);
        EXPECT_TRUE(tooLarge.error().userInfo.count(filePathErrorKey));
    }
    // The bound is inclusive: a limit of 10 reads all 10 bytes.
    EXPECT_EQ(*FileSystem::readFile(ten.string(), 10), "0123456789"); // exactly at the limit
    // A file that reports no size at all is read as far as it goes.
    ASSERT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
    auto status = FileSystem::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("VmHWM:"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(FileSystem, ReadsAndReportsReadErrors) {
    auto dir = std::filesystem::temp_directory_path() / "qf-fs-test";
    std::filesystem::create_directories(dir);
    auto file = dir / "t.txt";
    std::ofstream(file) << "h\xC3\xA9";
    EXPECT_EQ(*FileSystem::readUTF8File(file.string()), "h\xC3\xA9");

    auto missing = FileSystem::readFile((dir / "missing").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, cocoaErrorDomain);
    // A missing file maps to fileReadNoSuchFileError in the Cocoa domain.
    EXPECT_EQ(missing.error().code, fileReadNoSuchFileError);
    EXPECT_NE(missing.error().localizedDescription().find("no such file"), std::string::npos);

    bool isDir = false;
    // The optional out-parameter reports whether the path is a folder.
    EXPECT_TRUE(FileSystem::fileExists(dir.string(), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_FALSE(FileSystem::readFile(dir.string()));

    // Overwrites the file with one byte that cannot begin UTF-8, so the plain read would succeed
    // but the UTF-8 read fails with an encoding error.
    std::ofstream(file) << "\xFF";
    auto bad = FileSystem::readUTF8File(file.string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, fileReadInapplicableStringEncodingError);
    std::filesystem::remove_all(dir);
}

namespace {

// The opens of a folder and of what is in it, as the kernel reports them: an open that has no
// visible effect of its own shows here all the same.
class OpenWatch {
public:
    // Non-blocking, so opened() can drain whatever events are queued without waiting for new ones.
    explicit OpenWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // False if either the inotify instance or the watch could not be made. Tests assert on it
        // before trusting an empty result.
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return watching_; }
    /// The names opened since the last call; "" is the folder itself.
    std::vector<std::string> opened() {
        std::vector<std::string> names;
        // Aligned for inotify_event so the records can be read in place.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        // The loop ends when read returns -1, since the descriptor is non-blocking and the queue
        // is empty.
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events for the watched folder itself carry no name (len 0).
                names.emplace_back(event->len ? event->name : "");
                // Each record is a fixed header plus `len` bytes of padded name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int fd_;
    bool watching_ = false;
};

// A thread blocked opening a FIFO for writing, as a writer waits for its reader: any open of the
// FIFO for reading lets it go on.
class WaitingWriter {
public:
    // The thread starts in the initializer list. fifo_, tid_ and released_ are declared before
    // thread_, so they are ready when it runs.
    explicit WaitingWriter(std::string fifo) : fifo_(std::move(fifo)), thread_([this] {
        tid_.store(::gettid());
        // A write-only open of a FIFO blocks until some reader opens it.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
        // Set whether the open succeeded or failed, so it only means the open has returned.
        released_.store(true);
        if (fd >= 0) ::close(fd);
    }) {}
    ~WaitingWriter() {
        // Lets the writer go, whatever the test saw.
        if (!released_.load()) {
            // A non-blocking read-open counts as a reader and lets the writer's open return.
            // Without it, join would wait forever.
            const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        thread_.join();
    }
    /// True once the thread sleeps in its open.
    bool waitUntilBlocked() {
        // Polls about every millisecond, up to 2000 times.
        for (int i = 0; i < 2000; ++i) {
            if (const pid_t tid = tid_.load()) {
                std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
                std::string line;
                std::getline(stat, line);
                // The state letter follows the last ") " because the thread's name, in
                // parentheses, may itself contain ") ". "S" means asleep, here in its open.
                const std::size_t end = line.rfind(") ");
                if (end != std::string::npos && line.compare(end + 2, 1, "S") == 0) return true;
            }
            // An open that already returned means no blocked state can be seen.
            if (released_.load()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    /// Whether the writer got its reader within `grace` (it is woken when the reader opens, but
    /// runs on only when scheduled).
    bool releasedWithin(std::chrono::milliseconds grace) {
        // Waits out the whole grace period unless the writer is released first.
        const auto until = std::chrono::steady_clock::now() + grace;
        while (!released_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return released_.load();
    }

private:
    std::string fifo_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

} // namespace

TEST(FileSystem, OnlyRegularFilesAreOpened) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qf-fs-kinds-" + std::to_string(::getpid()));
    // Declared before the writer, so that the writer is let go while its FIFO is still there.
    struct Cleanup {
        const fs::path& dir;
        int socket = -1;
        ~Cleanup() {
            if (socket >= 0) ::close(socket);
            fs::remove_all(dir);
        }
    } cleanup{dir};
    // Clears leftovers from an earlier run.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "plain.txt") << "text";
    // A FIFO with an image extension, and a relative symlink to it, so neither the name nor the
    // link reveals the file kind.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("pipe.png", dir / "link-to-pipe.png");
    const int socket = cleanup.socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path too long for sun_path rather than overrunning it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket").c_str());
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(socket, 1), 0);
    std::vector<std::string> names{"pipe.png", "link-to-pipe.png", "folder", "socket"};
    // A device node of our own (the null device's numbers), where the system allows making one.
    if (::mknod((dir / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) names.push_back("device");

    WaitingWriter writer((dir / "pipe.png").string());
    ASSERT_TRUE(writer.waitUntilBlocked());
    // The watch starts after the writer's own open, so that open is never reported.
    OpenWatch watch(dir);
    ASSERT_TRUE(watch.watching());
    ASSERT_EQ(*FileSystem::readFile((dir / "plain.txt").string()), "text");
    // The watch does see an ordinary read, so an empty result later means no open took place.
    ASSERT_EQ(watch.opened(), std::vector<std::string>{"plain.txt"}); // the watch sees reads

    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back((dir / name).string());
    // System devices lie outside the watched folder. For them, only the refusal itself is checked.
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/tty"}) paths.emplace_back(device);
    for (const auto& path : paths) {
        for (const auto& refused : {FileSystem::readFile(path), FileSystem::readUTF8File(path)}) {
            ASSERT_FALSE(refused) << path;
            EXPECT_EQ(refused.error().domain, cocoaErrorDomain) << path;
            EXPECT_EQ(refused.error().code, fileReadUnknownError) << path;
            const std::string name = path.substr(path.rfind('/') + 1);
            // Refusals use a fixed message naming the last path component in curly quotes.
            EXPECT_EQ(refused.error().localizedDescription(), "The file \u201C" + name + "\u201D couldn\u2019t be opened.");
            EXPECT_EQ(refused.error().userInfo.at(filePathErrorKey), path);
        }
        // Nothing in the folder was opened, not even the FIFO, the link or the folder itself.
        EXPECT_EQ(watch.opened(), std::vector<std::string>{}) << path;
    }
    // The writer still waits, so no path, including the symlink, opened the FIFO for reading.
    EXPECT_FALSE(writer.releasedWithin(std::chrono::milliseconds(200)));
}

TEST(FileSystem, ANameSwappedForAFIFOWhileItIsReadNeverOpensTheFIFO) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qf-fs-swap-" + std::to_string(::getpid()));
    struct Cleanup {
        const fs::path& dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path name = dir / "notes.txt", other = dir / "other";
    std::ofstream(name) << "text";
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
    {
        WaitingWriter writer(other.string());
        ASSERT_TRUE(writer.waitUntilBlocked());
        // The two names trade places, atomically, as fast as they can, while the file is read.
        std::atomic<bool> stop{false};
        // RENAME_EXCHANGE swaps the two names in one step, so "notes.txt" is always either the
        // text file or the FIFO.
        std::thread swapper([&] {
            while (!stop.load()) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        });
        int read = 0, refused = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Runs until two seconds pass or both outcomes reach 2000.
        while (std::chrono::steady_clock::now() < until && (read < 2000 || refused < 2000)) {
            const auto result = FileSystem::readFile(name.string());
            // A successful read must have read the regular file. A read that met the FIFO must be
            // refused with fileReadUnknownError.
            if (result) {
                EXPECT_EQ(*result, "text");
                ++read;
            } else {
                EXPECT_EQ(result.error().code, fileReadUnknownError) << result.error().localizedDescription();
                ++refused;
            }
        }
        stop.store(true);
        swapper.join();
        // The FIFO back under its own name, where the writer's release looks for it.
        struct stat st{};
        // If the swapper stopped with the names exchanged, they are swapped back so the writer's
        // destructor opens the FIFO it is waiting on.
        if (::lstat(other.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode))
            ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        // Both outcomes occurred, so reads really ran while the name was being switched.
        EXPECT_GT(read, 0);
        EXPECT_GT(refused, 0);
        EXPECT_FALSE(writer.releasedWithin(std::chrono::milliseconds(200))) << "the FIFO was opened";
    }
}

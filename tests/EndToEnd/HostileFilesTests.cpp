// The preview program on documents that name files far too large to inline or to serve, or
// that flood it: it ends by itself, with a snapshot, and its memory, its web and network
// processes' included, stays well under a gigabyte. On pages that cannot be finished, that hold
// too much memory or that keep their web process busy: it ends soon, with a status and a message
// of its own, and leaves no file at the snapshot path. And the snapshot path itself: the whole
// PNG or nothing, never the document.

#include "Support/WebView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    bool exited = false;    ///< ended by itself, not killed after the wait below
    int status = -1;        ///< its exit status
    long peakKilobytes = 0; ///< its largest resident size and its web and network processes' added up
    std::string errors;     ///< what it wrote to stderr
    std::chrono::milliseconds took{0};
};

/// How the program is run.
struct RunAs {
    bool window = false;                  ///< in a window rather than for a snapshot
    bool killBusy = false;                ///< its web processes killed once the page keeps them busy
    std::vector<std::string> environment; ///< entries added to the program's environment
};

/// The program's processes are killed once they hold this much together: far above anything a
/// row may take, it only keeps a preview that its bounds do not hold from filling the machine.
constexpr long ceilingKilobytes = 3L * 1024 * 1024;

/// Runs the program on `document`: with a snapshot into `png`, or in a window, as `how` says.
Outcome runPreview(const fs::path& png, const fs::path& document, const RunAs& how = {}) {
    std::vector<std::string> argv{QF_PREVIEW_PROGRAM};
    if (!how.window) argv.insert(argv.end(), {"--snapshot", png.string()});
    argv.push_back(document.string());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env(how.environment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const fs::path errors = document.string() + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    const bool spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return outcome;

    // These pages report their first screen at once; the program would give up waiting for it
    // only after 120 s, so two and a half minutes mean it hangs.
    int wstatus = 0;
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + 150s;
    std::map<int, long> peaks; // the largest resident size seen of each of its WebKit processes
    bool killBusy = how.killBusy;
    pid_t ended = 0;
    while ((ended = ::wait4(pid, &wstatus, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline) {
        long now = TestSupport::residentKilobytes(pid);
        for (int child : TestSupport::webKitProcessesOf(pid)) {
            const long resident = TestSupport::residentKilobytes(child);
            now += resident;
            peaks[child] = std::max(peaks[child], TestSupport::residentPeakKilobytes(child));
        }
        if (now > ceilingKilobytes) break;
        if (killBusy && TestSupport::killBusyWebProcesses(pid, 0ms)) killBusy = false;
        std::this_thread::sleep_for(50ms);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &wstatus, 0, &usage);
        return outcome;
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    outcome.exited = WIFEXITED(wstatus);
    outcome.status = outcome.exited ? WEXITSTATUS(wstatus) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    for (const auto& [child, peak] : peaks) outcome.peakKilobytes += peak;
    std::ifstream in(errors);
    outcome.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

/// A fresh folder for one test, with `other.html` beside its documents.
fs::path folderFor(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("qf-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "other.html") << "<h1>Other</h1>";
    return dir;
}

TEST(HostileFiles, HugeFilesNamedByADocumentNeitherAbortNorExhaustMemory) {
    const fs::path dir = folderFor("hostile");
    // Sparse files that take no disk: a terabyte, 120 MB, and one just under what a handler serves.
    for (const auto& [name, size] : {std::pair{"huge.png", std::uintmax_t{1} << 40},
                                     std::pair{"big.bin", std::uintmax_t{120} << 20},
                                     std::pair{"served.bin", (std::uintmax_t{16} << 20) - 1}}) {
        std::ofstream(dir / name).close();
        fs::resize_file(dir / name, size);
    }
    std::string tenTimes;
    for (int i = 0; i < 10; ++i) tenTimes += "![b](big.bin)\n\n";
    // Forty answers that each pass the handler's bound: together they must not be held at once.
    std::string fortyServed;
    for (int i = 0; i < 40; ++i)
        fortyServed += "<img src=\"qf:///" + (dir / "served.bin").string() + "?" + std::to_string(i) + "\">\n";
    // Files that never end, named by the page itself, through a link in its folder too.
    fs::create_symlink("/dev/zero", dir / "zero.css");
    std::string endless = "<link rel=\"stylesheet\" href=\"zero.css\">\n";
    for (int i = 0; i < 8; ++i) endless += "<link rel=\"stylesheet\" href=\"file:///dev/zero?" + std::to_string(i) + "\">\n";
    // A flood of messages to the handler that the page script would use.
    const std::string messages = "<script>const big = 'A'.repeat(8 << 20);\n"
                                 "try { for (let i = 0; i < 150; i++) window.webkit.messageHandlers.quenfold.postMessage(big); } catch (e) {}</script>\n";
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"inlined.md", "![x](huge.png)\n"},
        {"served.md", "<img src=\"qf:///" + (dir / "huge.png").string() + "\">\n\ntext\n"},
        {"ten-times.md", tenTimes},
        {"forty-served.md", fortyServed},
        {"endless files.md", "# Endless\n\n" + endless + "\ntext\n"},
        {"messages.md", "# Messages\n\n" + messages + "\ntext\n"},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        std::ofstream(dir / name) << text;
        const fs::path png = dir / (name + ".png");
        const Outcome outcome = runPreview(png, dir / name);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 0);
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizers' own bookkeeping makes resident sizes meaningless.
        EXPECT_LT(outcome.peakKilobytes, 1024 * 1024) << "peak resident kB, the WebKit processes' included";
#endif
    }
    fs::remove_all(dir);
}

TEST(HostileFiles, APageThatCannotBeFinishedEndsSoonWithAStatusOfItsOwn) {
    const fs::path dir = folderFor("unfinished");
    // Code to highlight, a diagram to draw and math to typeset: loads of the page's own.
    const std::string rest = "\n\n```js\nconst code = 1;\n```\n\n```mermaid\ngraph TD; A-->B;\n```\n\n$$x^2$$\n\nThe end.\n";
    const std::string onParsed = "<script>document.addEventListener('DOMContentLoaded', () => { ";
    // The bounds that a test need not reach: the memory of the preview's processes together, and
    // the processor time a busy web process may spend without answering.
    const std::vector<std::string> lowBound{"QF_TEST_MEMORY_LIMIT_MB=1536"};
    const std::vector<std::string> shortWait{"QF_TEST_UNANSWERED_SECONDS=3"};
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* message;
        RunAs how = {};
    } cases[] = {
        // The document cuts its page short while it is parsed, or once it is parsed.
        {"cut.md", "# Cut\n\n<script>location.href = \"other.html\";</script>" + rest, 4, "cut it short"},
        {"stopped.md", "# Stopped\n\n<script>window.stop();</script>" + rest, 4, "cut it short"},
        {"stopped once parsed.md", "# Stopped\n\n" + onParsed + "window.stop(); });</script>" + rest, 4, "did not load"},
        {"replaced once parsed.md", "# Replaced\n\n" + onParsed + "location = \"javascript:'<h1>replaced</h1>'\"; });</script>" + rest,
         3, "replaced its page"},
        // Marks of the page script's set by the document itself, before the parse reached the
        // script, and a page that the script cannot finish, which then also reports ready.
        {"forged then cut.md",
         "# Forged\n\n<script>document.documentElement.setAttribute('data-qf-started', 'true'); "
         "document.documentElement.setAttribute('data-qf-ready', 'true'); location.href = 'other.html';</script>" + rest,
         4, "before the page was whole"},
        {"content gone.md", "# Gone\n\n<script>document.getElementById('qf-content').id = 'elsewhere';</script>\n\nSome text.\n", 4,
         "unfinishable"},
        // Memory: a runaway script in the web process, blobs that the network process keeps, and
        // a web process that fills up while the snapshot is being taken; in a window too.
        {"runaway.md", "# Runaway\n\n<script>const a = []; for (;;) a.push(new Float64Array(1 << 22).fill(1.5));</script>" + rest, 5,
         "memory limit", {.environment = lowBound}},
        {"runaway in a window.md", "# Runaway\n\n<script>const a = []; for (;;) a.push(new Float64Array(1 << 22).fill(1.5));</script>" + rest,
         5, "memory limit", {.window = true, .environment = lowBound}},
        {"blobs.md",
         "# Blobs\n\n<script>const buf = new Uint8Array(64 << 20).fill(65); const keep = []; "
         "for (let i = 0; i < 40; i++) keep.push(new Blob([buf])); for (;;) {}</script>" + rest,
         5, "memory limit", {.environment = lowBound}},
        {"full while drawn.md",
         "# Full\n\n<script>addEventListener('load', () => { const a = []; for (;;) a.push(new Float64Array(1 << 22).fill(1.5)); });</script>\n\nText.\n",
         5, "memory limit", {.environment = lowBound}},
        // A web process that the page keeps busy, with a script that never ends or promises that
        // never stop coming; in a window too. And one killed meanwhile.
        {"busy.md", "# Busy\n\n<script>for (;;) {}</script>" + rest, 7, "stopped answering", {.environment = shortWait}},
        {"busy in a window.md", "# Busy\n\n<script>for (;;) {}</script>" + rest, 7, "stopped answering",
         {.window = true, .environment = shortWait}},
        {"microtasks.md", "# Busy\n\n<script>(function again() { Promise.resolve().then(again); })();</script>" + rest, 7,
         "stopped answering", {.environment = shortWait}},
        {"killed.md", "# Busy\n\n<script>for (;;) {}</script>" + rest, 5, "the web process ended unexpectedly", {.killBusy = true}},
        {"killed in a window.md", "# Busy\n\n<script>for (;;) {}</script>" + rest, 5, "the web process ended unexpectedly",
         {.window = true, .killBusy = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name) << c.text;
        // A file from before at the snapshot path: an end without a snapshot leaves none there.
        const fs::path png = dir / (std::string(c.name) + ".png");
        std::ofstream(png) << "an older snapshot";
        const Outcome outcome = runPreview(png, dir / c.name, c.how);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
        EXPECT_EQ(fs::exists(png), c.how.window) << "a window leaves the file alone";
        EXPECT_LT(outcome.took, 30s);
    }
    fs::remove_all(dir);
}

// A navigation that the document starts is the document's affair, not the preview's error: a move
// to a file that is not there fails by itself. The page it left is whole, or (when the
// navigation's start stopped loads of the page's own that were still on their way) told as cut.
TEST(HostileFiles, ANavigationOfTheDocumentsIsNoErrorOfThePreview) {
    const fs::path dir = folderFor("navigation");
    std::ofstream(dir / "missing.md") << "# Missing\n\n<script>document.addEventListener('DOMContentLoaded', () => { "
                                         "location.href = 'missing-file.html'; });</script>\n\n```js\nconst code = 1;\n```\n\n$$x^2$$\n";
    const fs::path png = dir / "missing.png";
    const Outcome outcome = runPreview(png, dir / "missing.md");
    EXPECT_TRUE(outcome.exited);
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 4) << outcome.status << " " << outcome.errors;
    EXPECT_EQ(outcome.errors.find("quenfold-preview: error"), std::string::npos) << outcome.errors;
    EXPECT_EQ(fs::exists(png), outcome.status == 0);
    fs::remove_all(dir);
}

// The program lends the page no activation while it waits for it: a document that watches for
// the person's activation, through every DOM method the program could call or a timer, would
// use it to move the view (which ends the snapshot with status 3).
TEST(HostileFiles, ThePageNeverHoldsThePersonsActivation) {
    const fs::path dir = folderFor("activation");
    const std::string useIt = "setInterval(() => { if (active) location.href = 'about:srcdoc'; }, 5);";
    const std::pair<const char*, std::string> documents[] = {
        {"getAttribute hook.md", "<script>\nlet active = false;\n"
                                 "for (const type of [Element, Document, Node]) for (const name of Object.getOwnPropertyNames(type.prototype)) {\n"
                                 "  const d = Object.getOwnPropertyDescriptor(type.prototype, name);\n"
                                 "  if (typeof d.value !== 'function' || name === 'constructor') continue;\n"
                                 "  const f = d.value;\n"
                                 "  type.prototype[name] = function (...a) { active = active || navigator.userActivation.isActive; return f.apply(this, a); };\n"
                                 "}\n" + useIt + "\n</script>"},
        {"timer reading userActivation.md",
         "<script>\nlet active = false;\nsetInterval(() => { active = active || navigator.userActivation.isActive || "
         "navigator.userActivation.hasBeenActive; }, 5);\n" + useIt + "\n</script>"},
    };
    for (const auto& [name, script] : documents) {
        SCOPED_TRACE(name);
        std::ofstream(dir / name) << "# Watching\n\n" << script << "\n\n```js\nconst code = 1;\n```\n\n$$x^2$$\n";
        const fs::path png = dir / (std::string(name) + ".png");
        const Outcome outcome = runPreview(png, dir / name);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_TRUE(fs::exists(png));
    }
    fs::remove_all(dir);
}

// The snapshot path holds the whole PNG or nothing new, and never the document: a path that names
// the document (or another name of it) or something that is no file is refused and left as it
// was; the PNG is written beside the path and renamed into place.
TEST(HostileFiles, TheSnapshotPathHoldsTheWholePNGOrNothing) {
    const fs::path dir = folderFor("snapshot path");
    const std::string text = "# Notes\n\nText.\n";
    std::ofstream(dir / "notes.md") << text;
    fs::create_hard_link(dir / "notes.md", dir / "another name.md");
    fs::create_symlink("notes.md", dir / "link.png");
    fs::create_directories(dir / "folder.png");
    // A special file of the test's own: a system device must never be the program's output.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    for (const fs::path& path : {dir / "notes.md", dir / "another name.md", dir / "link.png", dir / "pipe.png", dir / "folder.png"}) {
        SCOPED_TRACE(path.string());
        const Outcome outcome = runPreview(path, dir / "notes.md");
        EXPECT_EQ(outcome.status, 2) << outcome.errors;
        std::ifstream in(dir / "notes.md");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));

    // A folder that is not there: nothing can be written.
    EXPECT_EQ(runPreview(dir / "no such folder" / "notes.png", dir / "notes.md").status, 2);
    // Written beside the path and renamed into place: a file that was there is replaced by the
    // whole PNG, and nothing else is left behind.
    std::ofstream(dir / "notes.png") << "an older snapshot";
    const Outcome outcome = runPreview(dir / "notes.png", dir / "notes.md");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::ifstream png(dir / "notes.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(png), {}).substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"another name.md", "folder.png", "link.png", "notes.md", "notes.md.stderr",
                                              "notes.png", "other.html", "pipe.png"}));
    fs::remove_all(dir);
}

} // namespace

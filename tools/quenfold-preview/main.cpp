// quenfold-preview: stands in for the extension runtime and the Quick Look host. It makes the
// extension's principal class, loads its view, sends one preview request for the file named on
// the command line and reports the request's single completion.
//
//   quenfold-preview FILE.md                   shows the preview in a window
//   quenfold-preview --snapshot OUT.png FILE.md  renders offscreen and writes a PNG
//
// Exit status: 0 when the completion came without an error (and, for a snapshot, the page was
// whole and its script had finished the first screen); 1 when it came with one (its domain, code
// and message go to stderr); 2 when the program itself could not do its part (usage, no display,
// a snapshot path that names the document, no snapshot); 3 when the view no longer showed the
// previewed page; 4 when the page could not be finished (the document cut it short or stopped
// its loads, or the page's script found it unfinishable); 5 when the web process ended (the
// memory limit of the preview's processes, a crash, a kill); 6 when the page did not report its
// first screen in time (the snapshot shows the page as it stood); 7 when the web process stopped
// answering. A snapshot is written beside OUT.png and renamed into place; whatever was at OUT.png
// is gone once the preview starts, so every end but 0 and 6 leaves no file there.
//
// The program runs nothing in the page: the page's script reports its progress by marks on the
// page's root element, which the web view watches from a world of its own.

#include "Platform/MainQueue.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <variant>

namespace {

using namespace std::chrono_literals;

constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
// The completion always comes (the load step's time-out), but only once the page is built; this
// bounds a pathological build so that the program never hangs.
constexpr auto completionLimit = 300s;
// How long the snapshot waits for the page script to report its first screen finished.
constexpr auto readyLimit = 120s;
constexpr auto snapshotLimit = 30s;
// How long a page whose load has ended may take to report that its script started and that it
// fired its load event: both reports come before the load's end, so this only absorbs a busy
// machine.
constexpr auto startedGrace = 3s;
// How long a snapshot that failed may wait to hear why: the view's end (its web process stopped)
// comes from the main loop after the snapshot's own error.
constexpr auto endAfterFailedSnapshot = 2s;
// The process makes one large render and one page, and frees and reallocates buffers of the
// document's size on the way. Served from the heap and kept there once freed, they are reused
// instead of being mapped fresh (and faulted in page by page) each time: glibc's largest mmap
// threshold, and freed memory trimmed only beyond 256 MB.
constexpr int mmapThreshold = 32 * 1024 * 1024;
constexpr int trimThreshold = 256 * 1024 * 1024;

struct Options {
    std::string file;
    std::optional<std::string> snapshot;
};

void printUsage(std::ostream& out) {
    out << "usage: quenfold-preview [--snapshot OUT.png] FILE.md\n"
           "  Previews FILE.md in a window, or with --snapshot renders it offscreen and writes\n"
           "  the page as a PNG image to OUT.png.\n";
}

/// Options from the command line; none (after a message) when they make no sense.
std::optional<Options> parseOptions(int argc, char** argv, bool& helpAsked) {
    Options options;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            helpAsked = true;
            return std::nullopt;
        }
        if (arg == "--snapshot") {
            if (i + 1 >= argc) {
                std::cerr << "quenfold-preview: --snapshot needs an output file\n";
                return std::nullopt;
            }
            options.snapshot = argv[++i];
        } else if (arg == "--") {
            if (i + 1 < argc && !haveFile) {
                options.file = argv[++i];
                haveFile = true;
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::cerr << "quenfold-preview: unknown option " << Platform::Text::escapedForTerminal(arg) << "\n";
            return std::nullopt;
        } else if (!haveFile) {
            options.file = std::string(arg);
            haveFile = true;
        } else {
            std::cerr << "quenfold-preview: only one file can be previewed\n";
            return std::nullopt;
        }
    }
    if (!haveFile || options.file.empty()) {
        std::cerr << "quenfold-preview: no file given\n";
        return std::nullopt;
    }
    return options;
}

void reportError(const Platform::Error& error) {
    // The message names the file: escaped, a name cannot act on the terminal or forge a line.
    std::cerr << "quenfold-preview: error " << Platform::Text::escapedForTerminal(error.domain) << " " << error.code << ": "
              << Platform::Text::escapedForTerminal(error.localizedDescription()) << "\n";
}

enum ExitStatus {
    exitCompleted = 0,
    exitNoSnapshot = 2,
    exitPageLeft = 3,
    exitPageCut = 4,
    exitWebProcessEnded = 5,
    exitNotReported = 6,
    exitWebProcessUnresponsive = 7,
};

/// Whether `uri` is one of the page's own resources, which its script needs to finish it: the
/// style sheets, scripts and fonts under "qf:///css/" and "qf:///js/" (a document's own files
/// come through "qf:////" and an absolute path).
bool isPageResource(std::string_view uri) { return uri.starts_with("qf:///css/") || uri.starts_with("qf:///js/"); }

/// What the page's script has marked so far, whether a resource of the page failed, and how the
/// view ended when it did.
struct PageProgress {
    bool started = false, ready = false, failed = false;
    std::optional<std::string> resourceFailed;
    std::optional<Platform::Web::ViewEnd> end;

    void listen(Platform::WebView& webView) {
        Platform::Web::observePageMarks(webView, {"data-qf-started", "data-qf-ready", "data-qf-complete", "data-qf-failed"},
                                        [this](const std::string& mark) {
                                            if (mark == "data-qf-started") started = true;
                                            else if (mark == "data-qf-failed") failed = true;
                                            else ready = true;
                                        });
        // A load of the page's own that fails or is stopped (window.stop(), or a navigation the
        // document starts, stops every load under way) leaves the page unfinished, whatever its
        // script reports after.
        Platform::Web::observeResourceLoads(webView, [this](const Platform::Web::ResourceLoad& load) {
            if (load.failed && isPageResource(load.uri) && !resourceFailed) resourceFailed = load.uri;
        });
        Platform::Web::observeViewEnd(webView, [this](const Platform::Web::ViewEnd& viewEnd) { end = viewEnd; });
    }
};

int statusOf(const Platform::Web::ViewEnd& end) {
    switch (end.cause) {
    case Platform::Web::ViewEnd::Cause::pageLeft:
        return exitPageLeft;
    case Platform::Web::ViewEnd::Cause::webProcessUnresponsive:
        return exitWebProcessUnresponsive;
    default:
        return exitWebProcessEnded;
    }
}

int reportEnd(const Platform::Web::ViewEnd& end) {
    std::cerr << "quenfold-preview: " << end.description << "; the preview has ended\n";
    return statusOf(end);
}

int reportCut(const char* why) {
    std::cerr << "quenfold-preview: " << why << "; no snapshot written\n";
    return exitPageCut;
}

/// Waits (bounded) until the page's script has reported its first screen finished, for a page that
/// is whole; gives the status that ends the program early, if any: the view ended, or the page
/// cannot be finished. A "failed" from the script is final. A "ready" counts once the page has
/// fired its load event, or once its parse has ended and its loads go on (a large image, say) while
/// its load has not ended: a page cut short ends its load at once, without that event, so a
/// "ready" that the document set before the parse reached the script does not count.
std::optional<int> waitForPageScript(Platform::WebView& webView, const PageProgress& progress) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + readyLimit;
    std::optional<Clock::time_point> parsed, loadEnded;
    auto finished = [&] {
        if (!progress.ready) return false;
        if (Platform::Web::pageLoadCompleted(webView)) return true;
        return parsed && !Platform::Web::pageLoadEnded(webView) && Clock::now() - *parsed > startedGrace;
    };
    while (Clock::now() < deadline) {
        if (progress.end) return reportEnd(*progress.end);
        if (progress.failed) return reportCut("the page's script found the page unfinishable (the document changed it)");
        if (progress.resourceFailed)
            return reportCut(("a resource of the page did not load: " + Platform::Text::escapedForTerminal(*progress.resourceFailed) +
                              " (the document cut it short or stopped it, or asked for more than a page may)")
                                 .c_str());
        if (!parsed && Platform::Web::pageParsed(webView)) parsed = Clock::now();
        if (finished()) return std::nullopt;
        if (!loadEnded && Platform::Web::pageLoadEnded(webView)) loadEnded = Clock::now();
        if (loadEnded && Clock::now() - *loadEnded > startedGrace) {
            if (!progress.started) return reportCut("the page's load ended before its script ran (the document cut it short)");
            if (!Platform::Web::pageLoadCompleted(webView))
                return reportCut("the page's load ended before the page was whole (the document cut it short)");
        }
        Platform::Web::runUntil([&] { return finished() || progress.failed || progress.resourceFailed || progress.end.has_value(); },
                                100ms);
    }
    std::cerr << "quenfold-preview: the page script did not report its first screen within " << readyLimit.count()
              << " s; taking the snapshot anyway\n";
    return exitNotReported;
}

/// The PNG of the view, or the status that ends the program instead.
std::variant<std::string, int> takeSnapshot(Platform::WebView& webView, const PageProgress& progress) {
    auto png = std::make_shared<std::optional<Platform::Result<std::string>>>();
    webView.takeSnapshot([png](Platform::Result<std::string> result) { *png = std::move(result); });
    Platform::Web::runUntil([&] { return png->has_value() || progress.end.has_value(); }, snapshotLimit);
    if (progress.end) return reportEnd(*progress.end);
    if (!png->has_value()) {
        std::cerr << "quenfold-preview: the snapshot did not arrive\n";
        return exitNoSnapshot;
    }
    auto& result = **png;
    if (!result) {
        // A web process stopped while it drew is told by the view a moment later.
        Platform::Web::runUntil([&] { return progress.end.has_value(); }, endAfterFailedSnapshot);
        if (progress.end) return reportEnd(*progress.end);
        std::cerr << "quenfold-preview: no snapshot: " << Platform::Text::escapedForTerminal(result.error().localizedDescription())
                  << "\n";
        return exitNoSnapshot;
    }
    return std::move(result.value());
}

/// Writes `png` to a new file beside `path` and renames it into place, so that `path` never
/// holds a cut file: it holds the whole PNG or nothing new. The new file is made as any file of
/// the program's would be (its mode from the umask). False (after a message) when it cannot.
bool writeSnapshot(const std::string& png, const std::string& path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                               std::to_string(attempt) + ".part"))
                        .string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    int error = fd < 0 ? errno : 0;
    for (std::size_t at = 0; !error && at < png.size();) {
        const ssize_t n = ::write(fd, png.data() + at, png.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : EIO;
        else at += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (fd >= 0 && ::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        if (fd >= 0) ::unlink(temporary.c_str());
        std::cerr << "quenfold-preview: cannot write " << Platform::Text::escapedForTerminal(path) << ": " << std::strerror(error)
                  << "\n";
    }
    return !error;
}

/// A snapshot path that is usable: not the document itself (nor another name of it), and a file
/// or a link if anything; whatever file or link was there is removed at once, so that no end of
/// the preview but a snapshot leaves one at the path. Anything else there (a folder, a device, a
/// pipe) is left alone and refused. False (after a message) when the path cannot be used.
bool clearSnapshotPath(const std::string& path, const std::string& document) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        std::cerr << "quenfold-preview: cannot use " << Platform::Text::escapedForTerminal(path) << ": " << ec.message() << "\n";
        return false;
    }
    if (!fs::exists(status)) return true;
    if (fs::equivalent(path, document, ec)) {
        std::cerr << "quenfold-preview: the snapshot would overwrite the document " << Platform::Text::escapedForTerminal(document)
                  << "\n";
        return false;
    }
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
        std::cerr << "quenfold-preview: the snapshot path " << Platform::Text::escapedForTerminal(path) << " names no file\n";
        return false;
    }
    if (!fs::remove(path, ec)) {
        std::cerr << "quenfold-preview: cannot remove " << Platform::Text::escapedForTerminal(path) << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

/// The snapshot, once the page is finished (or has not reported in time): taken, checked to be
/// the previewed page still, and written. Gives the program's status.
int snapshot(Platform::WebView& webView, const PageProgress& progress, const std::string& path) {
    const std::optional<int> early = waitForPageScript(webView, progress);
    if (early && *early != exitNotReported) return *early;
    auto png = takeSnapshot(webView, progress);
    if (const int* status = std::get_if<int>(&png)) return *status;
    if (progress.end) return reportEnd(*progress.end);
    // A snapshot of anything but the previewed page is no preview: the view refuses to let the
    // page go elsewhere, and this makes sure, after the fact, that nothing got past it.
    if (!Platform::Web::showsLoadedPage(webView)) {
        std::cerr << "quenfold-preview: the view no longer shows the previewed page; no snapshot written\n";
        return exitPageLeft;
    }
    if (!writeSnapshot(std::get<std::string>(png), path)) return exitNoSnapshot;
    return early.value_or(exitCompleted);
}

} // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    bool helpAsked = false;
    auto options = parseOptions(argc, argv, helpAsked);
    if (!options) {
        printUsage(helpAsked ? std::cout : std::cerr);
        return helpAsked ? 0 : 2;
    }
    std::error_code ec;
    if (options->snapshot && !clearSnapshotPath(*options->snapshot, options->file)) return exitNoSnapshot;
    if (!Platform::Web::initialize()) {
        std::cerr << "quenfold-preview: cannot open a display (set DISPLAY, or run under xvfb-run)\n";
        return exitNoSnapshot;
    }

    auto absolute = std::filesystem::absolute(options->file, ec);
    const Platform::URL fileURL = Platform::URL::fileURL(ec ? options->file : absolute.string());

    auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
    const auto kind = options->snapshot ? Platform::Web::HostWindow::Kind::offscreen : Platform::Web::HostWindow::Kind::window;
    Platform::Web::HostWindow window(kind, provider->view(), windowWidth, windowHeight,
                                     fileURL.lastPathComponent() + " — Quenfold");
    window.show();
    // Before the request, so that nothing the page says is missed.
    PageProgress progress;
    progress.listen(*provider->webView());

    // The handler may run on the request's thread (disabled, unreadable) or on the main thread;
    // either way the outcome is taken up on the main thread.
    std::optional<std::optional<Platform::Error>> completion;
    int completions = 0;
    auto handler = [&](std::optional<Platform::Error> error) {
        Platform::mainQueue().async([&, error = std::move(error)] {
            if (++completions == 1) completion = error;
        });
    };
    // Quick Look sends its requests from a thread of its own, not from the main thread.
    std::thread requester([&] { provider->preparePreviewOfFileAtURL(fileURL, handler); });
    const bool completed =
        Platform::Web::runUntil([&] { return completion.has_value() || progress.end.has_value(); }, completionLimit);
    if (progress.end) {
        // The request still completes by itself; the preview is over already.
        requester.join();
        std::exit(reportEnd(*progress.end));
    }
    if (!completed) {
        std::cerr << "quenfold-preview: no completion within " << completionLimit.count() << " s\n";
        requester.detach();
        std::_Exit(2);
    }
    requester.join();

    if (*completion) {
        reportError(**completion);
        return 1;
    }
    if (options->snapshot) {
        // Once the PNG is written the program is done: taking the web view and its web process
        // down takes longer than a small page's whole snapshot, so it is left to the exit.
        std::exit(snapshot(*provider->webView(), progress, *options->snapshot));
    }

    // The window shows the preview until the person closes it, or until the view can no longer
    // show it, which ends the preview at once.
    int status = exitCompleted;
    window.onClose([] { Platform::Web::quitMainLoop(); });
    Platform::Web::observeViewEnd(*provider->webView(), [&status](const Platform::Web::ViewEnd& end) {
        status = reportEnd(end);
        Platform::Web::quitMainLoop();
    });
    Platform::Web::runMainLoop();
    return status;
}

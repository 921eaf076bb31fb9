// quenfold-preview: stands in for the extension runtime and the Quick Look host. It makes the
// extension's principal class, loads its view, sends one preview request for the file named on
// the command line and reports the request's single completion.
//
//   quenfold-preview FILE.md                   shows the preview in a window
//   quenfold-preview --snapshot OUT.png FILE.md  renders offscreen and writes a PNG
//
// Exit status: 0 when the completion came without an error (and, for a snapshot, the page's
// first screen was finished); 1 when it came with one (its domain, code and message go to
// stderr); 2 when the program itself could not do its part (usage, no display, no snapshot); 3
// when the view no longer showed the previewed page; 4 when the page ended before its script could
// finish it (the document cut it short); 5 when the web process ended (its memory limit, a crash,
// a kill); 6 when the page did not report its first screen in time (the snapshot shows the page as
// it stood). With 3, 4 and 5 no snapshot is left.
//
// The program runs nothing in the page: the page's script reports its progress by message.

#include "Platform/MainQueue.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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
// How long a page whose load has ended may take to report that its script started: the report
// comes before the load's end, so this only absorbs a busy machine.
constexpr auto startedGrace = 3s;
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

enum ExitStatus { exitCompleted = 0, exitPageLeft = 3, exitPageCut = 4, exitWebProcessEnded = 5, exitNotReported = 6 };

/// What the page's script has said so far, and how the view ended when it did.
struct PageProgress {
    bool started = false, ready = false, failed = false;
    std::optional<Platform::Web::ViewEnd> end;

    void listen(Platform::WebView& webView) {
        Platform::Web::observePageMessages(webView, "quenfold", [this](const std::string& message) {
            if (message == "\"started\"") started = true;
            else if (message == "\"ready\"" || message == "\"complete\"") ready = true;
            else if (message == "\"failed\"") failed = true;
        });
        Platform::Web::observeViewEnd(webView, [this](const Platform::Web::ViewEnd& viewEnd) { end = viewEnd; });
    }
};

int statusOf(const Platform::Web::ViewEnd& end) {
    return end.cause == Platform::Web::ViewEnd::Cause::pageLeft ? exitPageLeft : exitWebProcessEnded;
}

int reportEnd(const Platform::Web::ViewEnd& end) {
    std::cerr << "quenfold-preview: " << end.description << "; the preview has ended\n";
    return statusOf(end);
}

/// Waits (bounded) until the page script has reported its first screen finished; gives the status
/// that ends the program early, if any: the view ended, or the page cannot be finished.
std::optional<int> waitForPageScript(Platform::WebView& webView, const PageProgress& progress) {
    const auto deadline = std::chrono::steady_clock::now() + readyLimit;
    std::optional<std::chrono::steady_clock::time_point> loadEnded;
    while (std::chrono::steady_clock::now() < deadline) {
        if (progress.end) return reportEnd(*progress.end);
        if (progress.ready) return std::nullopt;
        if (progress.failed) {
            std::cerr << "quenfold-preview: the page's script found the page unfinishable (the document changed it); no "
                         "snapshot written\n";
            return exitPageCut;
        }
        if (!loadEnded && Platform::Web::pageLoadEnded(webView)) loadEnded = std::chrono::steady_clock::now();
        if (loadEnded && !progress.started && std::chrono::steady_clock::now() - *loadEnded > startedGrace) {
            std::cerr << "quenfold-preview: the page's load ended before its script ran (the document cut it short); no "
                         "snapshot written\n";
            return exitPageCut;
        }
        Platform::Web::runUntil([&] { return progress.ready || progress.failed || progress.end.has_value(); }, 100ms);
    }
    std::cerr << "quenfold-preview: the page script did not report its first screen within " << readyLimit.count()
              << " s; taking the snapshot anyway\n";
    return exitNotReported;
}

int writeSnapshot(Platform::WebView& webView, const std::string& path) {
    auto png = std::make_shared<std::optional<Platform::Result<std::string>>>();
    webView.takeSnapshot([png](Platform::Result<std::string> result) { *png = std::move(result); });
    if (!Platform::Web::runUntil([png] { return png->has_value(); }, snapshotLimit)) {
        std::cerr << "quenfold-preview: the snapshot did not arrive\n";
        return 2;
    }
    const auto& result = **png;
    if (!result) {
        std::cerr << "quenfold-preview: no snapshot: " << Platform::Text::escapedForTerminal(result.error().localizedDescription())
                  << "\n";
        return 2;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(result.value().data(), static_cast<std::streamsize>(result.value().size()));
    out.close();
    if (!out) {
        std::cerr << "quenfold-preview: cannot write " << Platform::Text::escapedForTerminal(path) << "\n";
        return 2;
    }
    return 0;
}

/// A snapshot of anything but the previewed page is no preview: the view refuses to let the page
/// go elsewhere, and this makes sure, after the fact, that nothing got past it.
int checkStillThePreview(const Platform::WebView& webView, const std::string& snapshotPath) {
    if (Platform::Web::showsLoadedPage(webView)) return 0;
    std::error_code ignored;
    std::filesystem::remove(snapshotPath, ignored);
    std::cerr << "quenfold-preview: the view no longer shows the previewed page; no snapshot written\n";
    return exitPageLeft;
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
    if (!Platform::Web::initialize()) {
        std::cerr << "quenfold-preview: cannot open a display (set DISPLAY, or run under xvfb-run)\n";
        return 2;
    }

    std::error_code ec;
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
        auto& webView = *provider->webView();
        const std::optional<int> early = waitForPageScript(webView, progress);
        if (early && *early != exitNotReported) std::exit(*early);
        int status = writeSnapshot(webView, *options->snapshot);
        if (status == 0 && progress.end) {
            std::filesystem::remove(*options->snapshot, ec);
            status = reportEnd(*progress.end);
        }
        if (status == 0) status = checkStillThePreview(webView, *options->snapshot);
        if (status == 0 && early) status = *early;
        // Once the PNG is written the program is done: taking the web view and its web process
        // down takes longer than a small page's whole snapshot, so it is left to the exit.
        std::exit(status);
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

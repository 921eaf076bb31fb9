// quenfold-preview: stands in for the extension runtime and the Quick Look host. It makes the
// extension's principal class, loads its view, sends one preview request for the file named on
// the command line and reports the request's single completion.
//
//   quenfold-preview FILE.md                   shows the preview in a window
//   quenfold-preview --snapshot OUT.png FILE.md  renders offscreen and writes a PNG
//
// Exit status: 0 when the completion came without an error; 1 when it came with one (its domain,
// code and message go to stderr); 2 when the program itself could not do its part (usage, no
// display, no snapshot); 3 when the view no longer showed the previewed page by the time of the
// snapshot (no snapshot is left then).

#include "Platform/MainQueue.hpp"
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
            std::cerr << "quenfold-preview: unknown option " << arg << "\n";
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
    std::cerr << "quenfold-preview: error " << error.domain << " " << error.code << ": " << error.localizedDescription()
              << "\n";
}

/// Waits (bounded) until the page script has marked its first screen finished. False when it did not.
bool waitForPageScript(Platform::WebView& webView) {
    const auto deadline = std::chrono::steady_clock::now() + readyLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Shared with the callback, which may come after this function has given up.
        auto answer = std::make_shared<std::optional<bool>>();
        webView.evaluateJavaScript("document.documentElement.getAttribute('data-qf-ready')",
                                   [answer](Platform::Result<std::string> result) {
                                       *answer = result && *result == "\"true\"";
                                   });
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        Platform::Web::runUntil([answer] { return answer->has_value(); }, std::max(left, 1ms));
        if (answer->value_or(false)) return true;
        Platform::Web::runUntil([] { return false; }, 10ms);
    }
    return false;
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
        std::cerr << "quenfold-preview: no snapshot: " << result.error().localizedDescription() << "\n";
        return 2;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(result.value().data(), static_cast<std::streamsize>(result.value().size()));
    out.close();
    if (!out) {
        std::cerr << "quenfold-preview: cannot write " << path << "\n";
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
    return 3;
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
    const bool completed = Platform::Web::runUntil([&] { return completion.has_value(); }, completionLimit);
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
        if (!waitForPageScript(webView))
            std::cerr << "quenfold-preview: the page script did not report its first screen within " << readyLimit.count()
                      << " s; taking the snapshot anyway\n";
        int status = writeSnapshot(webView, *options->snapshot);
        if (status == 0) status = checkStillThePreview(webView, *options->snapshot);
        // Once the PNG is written the program is done: taking the web view and its web process
        // down takes longer than a small page's whole snapshot, so it is left to the exit.
        std::exit(status);
    }

    window.onClose([] { Platform::Web::quitMainLoop(); });
    Platform::Web::runMainLoop();
    return 0;
}

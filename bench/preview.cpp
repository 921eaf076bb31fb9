// The preview in the real web view: time from the preview request to its completion for the
// example tour and for a 1 MB document, and the page-building part alone. Needs an X display:
//   scripts/with-display build/dev/bench/bench_preview
// The first request of the process (cold: web process start, library parsing) is reported apart
// as the counter "first_ms"; the timed iterations are warm.

#include "Platform/Bundle.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldKit/PageBuilders.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path tourFile = fs::path(QF_EXAMPLES_DIR) / "tour.md";

/// A document of about 1 MB: the tour's text repeated.
const fs::path& oneMegabyteFile() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / "qf-bench-1mb.md";
        auto tour = Platform::FileSystem::readUTF8File(tourFile.string());
        std::ofstream out(p);
        for (std::size_t n = 0; n < 1024 * 1024 && tour;) {
            out << *tour << "\n\n";
            n += tour->size() + 2;
        }
        return p;
    }();
    return path;
}

struct Host {
    std::shared_ptr<QuenfoldQL::MarkdownQLPreviewProvider> provider;
    std::unique_ptr<Platform::Web::HostWindow> window;
};

Host& host() {
    static Host h = [] {
        Host made;
        if (!Platform::Web::initialize()) {
            std::cerr << "bench_preview: no X display\n";
            std::exit(1);
        }
        Platform::Bundle::overrideMainBundle(Platform::Bundle::forExecutable(QF_PREVIEW_PROGRAM));
        made.provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
        made.window = std::make_unique<Platform::Web::HostWindow>(Platform::Web::HostWindow::Kind::offscreen,
                                                                  made.provider->view(), 1024, 768);
        made.window->show();
        return made;
    }();
    return h;
}

/// One preview request, from the request to its completion; false when it came with an error.
bool previewOnce(const fs::path& file) {
    auto done = std::make_shared<std::optional<bool>>();
    host().provider->preparePreviewOfFileAtURL(Platform::URL::fileURL(file.string()),
                                               [done](std::optional<Platform::Error> error) { *done = !error; });
    Platform::Web::runUntil([done] { return done->has_value(); }, 60s);
    return done->value_or(false);
}

void requestToCompletion(benchmark::State& state, const fs::path& file) {
    static std::map<std::string, double> firstRun;
    auto& first = firstRun[file.string()];
    if (first == 0) {
        const auto start = std::chrono::steady_clock::now();
        previewOnce(file);
        first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    for (auto _ : state) {
        if (!previewOnce(file)) state.SkipWithError("the completion came with an error");
    }
    state.counters["first_ms"] = first;
}

void BM_RequestToCompletion_Tour(benchmark::State& state) { requestToCompletion(state, tourFile); }
void BM_RequestToCompletion_1MB(benchmark::State& state) { requestToCompletion(state, oneMegabyteFile()); }

/// The page-building part of a request: theme CSS and the content-aware page with inlined images.
void pageBuilding(benchmark::State& state, const fs::path& file) {
    auto text = Platform::FileSystem::readUTF8File(file.string());
    const QuenfoldKit::MarkdownHTMLService::ContentAwarePageOptions options{
        .contentPadding = 20,
        .baseURL = Platform::URL::fileURL(file.string()).deletingLastPathComponent(),
        .isDark = false,
        .hasMermaid = true,
        .hasKaTeX = true,
        .inlineImages = true,
        .isQuickLook = true};
    for (auto _ : state) {
        const auto colors = QuenfoldKit::ThemeColors::from(QuenfoldKit::PresetThemes::defaultTheme(QuenfoldKit::ThemeType::light));
        auto page = QuenfoldKit::MarkdownHTMLService::buildContentAwareHTML(
            *text, colors.cssCustomProperties() + colors.codeHighlightCSS(), options);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_PageBuilding_Tour(benchmark::State& state) { pageBuilding(state, tourFile); }
void BM_PageBuilding_1MB(benchmark::State& state) { pageBuilding(state, oneMegabyteFile()); }

} // namespace

BENCHMARK(BM_RequestToCompletion_Tour)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_RequestToCompletion_1MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PageBuilding_Tour)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PageBuilding_1MB)->Unit(benchmark::kMillisecond)->Repetitions(5);

BENCHMARK_MAIN();

// The preview in the real web view. Needs an X display:
//   scripts/with-display build/dev/bench/bench_preview
// - For an empty file, the tour and generated documents of 1 MB and 5 MB (math, code, a few
//   diagrams): the time from the preview request until the page script reports its first screen
//   finished ("ready_ms") and the whole page finished ("complete_ms"), and beside them the floor:
//   WebKitGTK's parse and layout of the same page with every script taken out, from the same
//   request (read, render, build) on ("floor_ms"). A summary of the medians follows at the end.
// - The request to its completion for the tour and 1 MB, and the page-building part alone.
// - Whole processes, start to exit: `quenfold-preview --snapshot` with its first screen finished
//   ("snapshot_ms"), beside the least WebKitGTK program (bench/webkit-floor: JavaScript off, a PNG
//   once the load has finished) showing the same page without its scripts and style links
//   ("bare_ms") and without its scripts but with its style sheets, read from files ("styled_ms").
//   The three run in turn and the ratios are taken round by round ("x_bare", "x_styled"), so that a
//   busy machine's drift does not skew them; the load average stands beside them ("load").
// The first request of the process (cold: web process start, library parsing) is reported apart
// as the counter "first_ms"; the timed iterations are warm.

#include "Platform/Bundle.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Web/WebKitBackend.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/PageBuilders.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"
#include "PreviewPage.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path tourFile = fs::path(QF_EXAMPLES_DIR) / "tour.md";
const fs::path dataDir = QF_BENCH_DATA_DIR;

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

const fs::path& emptyFile() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / "qf-bench-empty.md";
        std::ofstream out(p, std::ios::trunc);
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

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The JSON text of `script`'s value in the page; empty when it gave none in time.
std::string evaluate(const std::string& script, std::chrono::milliseconds limit = 60s) {
    auto answer = std::make_shared<std::optional<std::string>>();
    host().provider->webView()->evaluateJavaScript(
        script, [answer](Platform::Result<std::string> r) { *answer = r ? *r : std::string(); });
    Platform::Web::runUntil([answer] { return answer->has_value(); }, limit);
    return answer->value_or(std::string());
}

/// Asks `script` every few milliseconds until it gives `want`; false when it did not in time.
bool pollFor(const std::string& script, const std::string& want, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (evaluate(script) == want) return true;
        Platform::Web::runUntil([] { return false; }, 2ms);
    }
    return false;
}

/// One preview request, from the request to its completion; false when it came with an error.
bool previewOnce(const fs::path& file) {
    auto done = std::make_shared<std::optional<bool>>();
    host().provider->preparePreviewOfFileAtURL(Platform::URL::fileURL(file.string()),
                                               [done](std::optional<Platform::Error> error) { *done = !error; });
    Platform::Web::runUntil([done] { return done->has_value(); }, 60s);
    return done->value_or(false);
}

struct Marks {
    double ready = -1;    ///< ms to the first screen finished; -1 when it did not come
    double complete = -1; ///< ms to the whole page finished; -1 when it did not come
};

/// One preview request, timed until the page script's two marks.
Marks previewMarks(const fs::path& file) {
    // The page shown now keeps its marks until the new one replaces it: take them off first.
    evaluate("document.documentElement.removeAttribute('data-qf-ready');"
             "document.documentElement.removeAttribute('data-qf-complete'); 0");
    Marks marks;
    const auto start = Clock::now();
    host().provider->preparePreviewOfFileAtURL(Platform::URL::fileURL(file.string()), [](auto) {});
    const auto deadline = start + 600s;
    while (Clock::now() < deadline) {
        const std::string state = evaluate("(document.documentElement.getAttribute('data-qf-ready') === 'true' ? 1 : 0)"
                                           " + (document.documentElement.getAttribute('data-qf-complete') === 'true' ? 2 : 0)");
        const int bits = state.empty() ? 0 : std::atoi(state.c_str());
        if ((bits & 1) && marks.ready < 0) marks.ready = millisecondsSince(start);
        if (bits & 2) {
            marks.complete = millisecondsSince(start);
            break;
        }
        Platform::Web::runUntil([] { return false; }, 2ms);
    }
    return marks;
}

/// The preview page of `file` as the request builds it (light appearance).
std::optional<std::string> previewPage(const fs::path& file) {
    auto text = Platform::FileSystem::readUTF8File(file.string());
    if (!text) return std::nullopt;
    auto contains = [&](std::string_view part) { return text->find(part) != std::string::npos; };
    const bool hasMermaid = contains("```mermaid");
    const bool hasKaTeX = contains("$$") || contains("\\(") || contains("\\[") || contains("```math") ||
                          QuenfoldKit::MarkdownHTMLService::hasInlineMath(*text);
    const auto folder = Platform::URL::fileURL(file.string()).deletingLastPathComponent();
    return QuenfoldQL::buildPreviewPage(*text, folder, false, hasMermaid, hasKaTeX);
}

/// `page` without the elements that open with `open` and close with `close` (the closing text
/// included).
std::string withoutElements(const std::string& page, std::string_view open, std::string_view close) {
    std::string kept;
    kept.reserve(page.size());
    for (std::size_t at = 0;;) {
        const std::size_t start = page.find(open, at);
        if (start == std::string::npos) {
            kept.append(page, at);
            break;
        }
        kept.append(page, at, start - at);
        const std::size_t end = page.find(close, start);
        if (end == std::string::npos) break;
        at = end + close.size();
    }
    return kept;
}

/// The same request's page with every script taken out, timed until WebKitGTK has parsed it
/// (with its style sheets and fonts) and laid it out.
double floorOnce(const fs::path& file) {
    const auto start = Clock::now();
    auto page = previewPage(file);
    if (!page) return -1;
    const std::string bare = withoutElements(*page, "<script", "</script>");
    const auto folder = Platform::URL::fileURL(file.string()).deletingLastPathComponent();
    // The page shown now is marked, so that only the new one is waited for.
    evaluate("document.documentElement.setAttribute('data-qf-floor', ''); 0");
    host().provider->webView()->loadHTMLString(bare, folder);
    // Asked without touching the layout, so that the asking does not lay out a half-parsed page.
    if (!pollFor("document.readyState === 'complete' && !document.documentElement.hasAttribute('data-qf-floor')", "true", 120s))
        return -1;
    evaluate("document.documentElement.setAttribute('data-qf-floor', ''); document.body.getBoundingClientRect().height");
    return millisecondsSince(start);
}

struct Samples {
    std::vector<double> ready, complete, floor;
};
std::map<std::string, Samples>& samples() {
    static std::map<std::string, Samples> all;
    return all;
}

void marksOf(benchmark::State& state, const std::string& name, const fs::path& file) {
    if (!fs::exists(file)) {
        state.SkipWithError("no such document: build the target bench_preview_data");
        return;
    }
    static std::map<std::string, bool> warmed;
    if (!warmed[name]) {
        previewMarks(file);
        warmed[name] = true;
    }
    auto& s = samples()[name];
    for (auto _ : state) {
        const Marks m = previewMarks(file);
        const double floor = floorOnce(file);
        if (m.ready < 0 || m.complete < 0) state.SkipWithError("a mark of the page script did not come");
        state.counters["ready_ms"] = m.ready;
        state.counters["complete_ms"] = m.complete;
        state.counters["floor_ms"] = floor;
        s.ready.push_back(m.ready);
        s.complete.push_back(m.complete);
        s.floor.push_back(floor);
    }
}

void BM_Marks_Empty(benchmark::State& state) { marksOf(state, "empty", emptyFile()); }
void BM_Marks_Tour(benchmark::State& state) { marksOf(state, "tour", tourFile); }
void BM_Marks_1MB(benchmark::State& state) { marksOf(state, "1 MB", dataDir / "preview-1m.md"); }
void BM_Marks_5MB(benchmark::State& state) { marksOf(state, "5 MB", dataDir / "preview-5m.md"); }

void requestToCompletion(benchmark::State& state, const fs::path& file) {
    static std::map<std::string, double> firstRun;
    auto& first = firstRun[file.string()];
    if (first == 0) {
        const auto start = Clock::now();
        previewOnce(file);
        first = millisecondsSince(start);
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

// ---- Whole processes ---------------------------------------------------------------------

/// Runs `args` with its output going to `log`; the milliseconds from its start to its exit, or -1
/// when it could not start or did not exit with status 0.
double timedRun(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double ms = millisecondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

/// The resource folder that the extension's probe finds in the built bundle.
fs::path resourceFolder() {
    host();
    for (const auto& candidate : QuenfoldQL::MarkdownQLPreviewProvider::makeResourceSearchPaths())
        if (fs::exists(fs::path(candidate.path()) / "css/markdown.css")) return candidate.path();
    return {};
}

struct FloorPages {
    fs::path bare;   ///< no scripts, no style links
    fs::path styled; ///< no scripts; the style sheets read from the resource folder's files
};

/// The yardstick's two pages of `file`, written once.
const FloorPages& floorPages(const std::string& name, const fs::path& file) {
    static std::map<std::string, FloorPages> made;
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    const fs::path dir = fs::temp_directory_path() / "qf-bench-floor";
    fs::create_directories(dir);
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), ' ', '-');
    FloorPages pages{dir / (stem + "-bare.html"), dir / (stem + "-styled.html")};
    const std::string page = withoutElements(previewPage(file).value_or(std::string()), "<script", "</script>");
    std::ofstream(pages.bare, std::ios::trunc) << withoutElements(page, "<link rel=\"stylesheet\"", ">");
    std::string styled = page;
    const std::string from = "href=\"qf:///css/", to = "href=\"file://" + (resourceFolder() / "css/").string();
    for (std::size_t at = 0; (at = styled.find(from, at)) != std::string::npos; at += to.size())
        styled.replace(at, from.size(), to);
    std::ofstream(pages.styled, std::ios::trunc) << styled;
    return made.emplace(name, pages).first->second;
}

struct ProcessSamples {
    std::vector<double> snapshot, bare, styled, xBare, xStyled, load;
    int notReady = 0; ///< runs in which the preview program gave up waiting for its first screen
};
std::map<std::string, ProcessSamples>& processSamples() {
    static std::map<std::string, ProcessSamples> all;
    return all;
}

void processes(benchmark::State& state, const std::string& name, const fs::path& file) {
    if (!fs::exists(file)) {
        state.SkipWithError("no such document: build the target bench_preview_data");
        return;
    }
    const FloorPages& pages = floorPages(name, file);
    const fs::path dir = pages.bare.parent_path();
    const fs::path png = dir / "out.png", log = dir / "run.log";
    auto& s = processSamples()[name];
    for (auto _ : state) {
        const double load = loadAverage();
        double snapshot = timedRun({QF_PREVIEW_PROGRAM, "--snapshot", png.string(), file.string()}, log);
        std::stringstream said;
        said << std::ifstream(log).rdbuf();
        if (said.str().find("did not report its first screen") != std::string::npos) {
            ++s.notReady;
            snapshot = -1;
        }
        const double bare = timedRun({QF_WEBKIT_FLOOR_PROGRAM, pages.bare.string(), png.string()}, log);
        const double styled = timedRun({QF_WEBKIT_FLOOR_PROGRAM, pages.styled.string(), png.string()}, log);
        if (snapshot < 0 || bare < 0 || styled < 0) state.SkipWithError("a program failed or the first screen did not come");
        state.counters["snapshot_ms"] = snapshot;
        state.counters["bare_ms"] = bare;
        state.counters["styled_ms"] = styled;
        state.counters["x_bare"] = snapshot > 0 && bare > 0 ? snapshot / bare : -1;
        state.counters["x_styled"] = snapshot > 0 && styled > 0 ? snapshot / styled : -1;
        state.counters["load"] = load;
        s.snapshot.push_back(snapshot);
        s.bare.push_back(bare);
        s.styled.push_back(styled);
        s.xBare.push_back(snapshot > 0 && bare > 0 ? snapshot / bare : -1);
        s.xStyled.push_back(snapshot > 0 && styled > 0 ? snapshot / styled : -1);
        s.load.push_back(load);
    }
}

void BM_Processes_Empty(benchmark::State& state) { processes(state, "empty", emptyFile()); }
void BM_Processes_Tour(benchmark::State& state) { processes(state, "tour", tourFile); }
void BM_Processes_1MB(benchmark::State& state) { processes(state, "1 MB", dataDir / "preview-1m.md"); }
void BM_Processes_5MB(benchmark::State& state) { processes(state, "5 MB", dataDir / "preview-5m.md"); }

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printSummary() {
    auto& all = samples();
    if (all.empty()) return;
    std::printf("\nMedians (ms)      first screen   whole page   floor (no script)\n");
    for (const char* name : {"empty", "tour", "1 MB", "5 MB"}) {
        auto it = all.find(name);
        if (it == all.end()) continue;
        std::printf("%-16s %13.0f %12.0f %19.0f   (%zu runs)\n", name, median(it->second.ready),
                    median(it->second.complete), median(it->second.floor), it->second.ready.size());
    }
    auto empty = all.find("empty"), big = all.find("5 MB");
    if (empty != all.end() && big != all.end()) {
        const double ready = median(big->second.ready), floor = median(big->second.floor);
        const double base = median(empty->second.ready);
        std::printf("5 MB first screen: %.1fx the empty file's, %.2fx the floor; whole page %s\n", ready / base,
                    ready / floor, median(big->second.complete) > 0 ? "finished" : "did not finish");
    }
}

void printProcessSummary() {
    auto& all = processSamples();
    if (all.empty()) return;
    std::printf("\nWhole processes, start to PNG, medians (ms; ratios taken round by round)\n"
                "                 snapshot   bare floor  styled floor   x bare  x styled   load    runs\n");
    for (const char* name : {"empty", "tour", "1 MB", "5 MB"}) {
        auto it = all.find(name);
        if (it == all.end()) continue;
        const auto& s = it->second;
        const auto [low, high] = std::minmax_element(s.load.begin(), s.load.end());
        std::printf("%-16s %9.0f %12.0f %13.0f %8.2f %9.2f   %.1f-%.1f   %zu", name, median(s.snapshot), median(s.bare),
                    median(s.styled), median(s.xBare), median(s.xStyled), s.load.empty() ? -1 : *low,
                    s.load.empty() ? -1 : *high, s.snapshot.size());
        if (s.notReady > 0) std::printf("   (first screen not reported in %d)", s.notReady);
        std::printf("\n");
    }
}

} // namespace

BENCHMARK(BM_Marks_Empty)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_Marks_Tour)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_Marks_1MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Marks_5MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Processes_Empty)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Processes_Tour)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Processes_1MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Processes_5MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RequestToCompletion_Tour)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_RequestToCompletion_1MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PageBuilding_Tour)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PageBuilding_1MB)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    printProcessSummary();
    return 0;
}

// Render speed against cmark-gfm's own parse and HTML render with the same three extensions,
// on generated realistic documents (bench/generate_documents.py) and on adversarial texts.
// After the runs it prints each render time as a ratio to cmark-gfm on the same text (medians of
// five repetitions: the machines these run on are shared and noisy), the growth of the time per MB
// from 1 to 50 MB, the peak memory of one render beside cmark-gfm's for 1, 10 and 50 MB, that of a
// 587-byte chain of spans that spell placeholders, and the time and memory of tables that are too
// wide or fill too many cells and of image brackets beside plain text of the same size.

#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "Rendering/RenderCore.hpp"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#ifndef QF_BENCH_DATA_DIR
#define QF_BENCH_DATA_DIR "."
#endif


// ---- heap accounting ------------------------------------------------------------------------
// Every allocation of the process (operator new ends in malloc, and cmark-gfm allocates through
// calloc and realloc) goes through these, which count the bytes in use while a measurement is on.
// The count is the usable size glibc hands out, so capacity reserved and never written counts too.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0}, peakBytes{0};

void counted(void* p) {
    if (!p || !counting.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = liveBytes.fetch_add(size) + size;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
}
void uncounted(void* p) {
    if (p && counting.load(std::memory_order_relaxed)) liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n) {
    const long long before = old && counting.load(std::memory_order_relaxed) ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p || n == 0) liveBytes.fetch_sub(before);
    counted(p);
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// The most heap that `work` has in use at once, above what was in use before it.
template <class Work>
long long heapPeak(Work&& work) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    work();
    counting = false;
    return peakBytes.load();
}

long long statusKB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n + 1);
    return 0;
}

// The resident high-water mark of one run of `work` in a child process, above the child's
// resident size before it, in bytes; and the minor page faults it took. `prepare` runs in the
// child first, unmeasured.
template <class Prepare, class Work>
std::pair<long long, long> residentPeak(Prepare&& prepare, Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) return {0, 0};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        prepare();
        const long long before = statusKB("VmRSS:");
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        work();
        getrusage(RUSAGE_SELF, &r1);
        const long long figures[2] = {(statusKB("VmHWM:") - before) * 1024, r1.ru_minflt - r0.ru_minflt};
        [[maybe_unused]] auto w = write(fds[1], figures, sizeof figures);
        _exit(0);
    }
    close(fds[1]);
    long long figures[2] = {0, 0};
    [[maybe_unused]] auto r = read(fds[0], figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {figures[0], static_cast<long>(figures[1])};
}

} // namespace

namespace {

std::string readDocument(const std::string& name) {
    const char* dir = std::getenv("QF_BENCH_DATA_DIR");
    const std::string path = std::string(dir ? dir : QF_BENCH_DATA_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "missing %s: run bench/generate_documents.py\n", path.c_str());
        std::exit(2);
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string repeat(const std::string& unit, std::size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
}

// 587 bytes: code spans that each spell the placeholder of the span before them three or four
// times. Were spelled placeholders restored, each span would triple the text (gigabytes).
std::string placeholderChain() {
    const int copies[] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4};
    const int k = static_cast<int>(std::size(copies)) + 1;
    std::string out = "`x`";
    for (int i = 1; i < k; ++i) {
        out += " `";
        for (int c = 0; c < copies[i - 1]; ++c) out += '\0' + ("CODEBLOCK_" + std::to_string(k - i)) + '\0';
        out += '`';
    }
    return out;
}

// About 1 MB each, unless said otherwise.
std::map<std::string, std::string> adversarial() {
    std::map<std::string, std::string> texts;
    texts["unclosed-additions"] = repeat("{++ word ", 100'000 * 9);
    texts["lone-dollars"] = repeat("costs $5 and ", 100'000 * 13).substr(0, 1'000'000);
    // Backtick runs of ever greater length: none is ever closed by a run of its own length.
    std::string ticks = "``a ";
    for (std::size_t n = 3; ticks.size() < 1'000'000; ++n) ticks += std::string(n % 64 + 3, '`') + "x ";
    texts["unclosed-code-spans"] = repeat("``x ", 250'000);
    texts["code-span-runs"] = ticks;
    texts["unclosed-highlights"] = repeat("==a ", 100'000) + repeat("x", 600'000);
    texts["fence-lines"] = repeat("```\ntext line\n", 50'000 * 2).substr(0, 50'000 * 2 * 14);
    texts["front-matter-blanks"] = "---" + std::string(1'000'000, '\n') + "text\n"; // no closer
    texts["nested-quotes"] = repeat("> ", 30'000) + "deep\n" + repeat("text\n", 140'000);
    // About 160 KB: 40,000 code spans, once with a placeholder that the document spells itself.
    texts["code-spans"] = repeat("`c` ", 40'000 * 4);
    texts["code-spans-spelled"] = std::string("\0CODEBLOCK_0\0\n", 14) + texts["code-spans"];
    texts["placeholder-chain"] = placeholderChain();
    return texts;
}

// Paragraphs of prose, `size` bytes: the yardstick for the table texts below.
std::string plainText(std::size_t size) {
    const std::string line = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor\n";
    return repeat(repeat(line, line.size() * 8) + "\n", size).substr(0, size);
}

// Tables that the table extension of cmark-gfm 0.29.0.gfm.6 alone takes minutes or gigabytes
// over, and image brackets that its inline parser takes minutes over, each beside plain text of
// its size. A header row of `columns` cells "a" and its delimiter row.
std::string tableHead(std::size_t columns) { return repeat("|a", columns * 2) + "|\n" + repeat("|-", columns * 2) + "|\n"; }

std::map<std::string, std::string> boundTexts() {
    std::map<std::string, std::string> texts;
    // 240 KB: 20,000 columns, 6 rows; a delimiter row that wide makes no table.
    texts["wide-table"] = tableHead(20'000) + repeat(repeat("|a", 40'000) + "|\n", 4 * 40'002);
    // 1 MB: the widest table that stays one, 256 columns.
    texts["table-256-columns"] = tableHead(256) + repeat(repeat("|a", 512) + "|\n", 1'000'000);
    // 1 MB: 256 columns over rows of one cell each, which the extension fills up to the width.
    texts["filled-cells"] = tableHead(256) + repeat("a\n", 1'000'000);
    // 1 MB: one paragraph whose lines all look like delimiter rows of the wrong width for the
    // line above, so that each line has the extension split the paragraph again.
    texts["delimiter-lines"] = "x\n" + repeat("|-|-|\n|-|-|-|\n", 1'000'000);
    // 1 MB: a paragraph of 500,000 short lines, then a table's delimiter row.
    texts["paragraph-then-table"] = repeat("a\n", 1'000'000) + "|-|\n|b|\n";
    // 900 KB: image openers that stay open while links close after them, 150,000 of each; the
    // parser alone walks back over every open one at each link (over a minute). The render
    // makes a link and text nodes of each 6 bytes, which prose of its size does not.
    texts["image-brackets"] = repeat("![[]()", 900'000);
    for (auto& [name, text] : std::map<std::string, std::string>(texts)) texts["plain-" + name] = plainText(text.size());
    return texts;
}

const std::map<std::string, std::string>& boundInputs() {
    static const auto all = boundTexts();
    return all;
}

const std::map<std::string, std::string>& inputs() {
    static const auto all = [] {
        auto m = adversarial();
        m["doc-100k"] = readDocument("doc-100k.md");
        m["doc-1m"] = readDocument("doc-1m.md");
        m["doc-10m"] = readDocument("doc-10m.md");
        m["doc-50m"] = readDocument("doc-50m.md");
        return m;
    }();
    return all;
}

const std::string& input(const std::string& name) {
    const auto t = boundInputs().find(name);
    return t != boundInputs().end() ? t->second : inputs().at(name);
}

void renderQuenfold(benchmark::State& state, const std::string& name) {
    const std::string& text = input(name);
    for (auto _ : state) {
        auto r = QuenfoldKit::MarkdownHTMLService::render(text);
        benchmark::DoNotOptimize(r.html.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void cmarkOnce(const std::string& text) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char* ext : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(ext));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    char* html = cmark_render_html(doc, CMARK_OPT_SOURCEPOS | CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
}

void renderCmark(benchmark::State& state, const std::string& name) {
    const std::string& text = inputs().at(name);
    for (auto _ : state) cmarkOnce(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Collects the median real time per run name for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void renderOnce(const std::string& text) {
    auto r = QuenfoldKit::MarkdownHTMLService::render(text);
    benchmark::DoNotOptimize(r.html.data());
}

struct MemoryFigures {
    long long renderHeap, cmarkHeap, preparedHeap, renderResident, preparedResident;
    long renderFaults, preparedFaults;
};

// Taken before any timed run, the resident figures first: a child reuses the heap that its
// parent has freed, so they are taken while the parent's heap holds little beside the inputs, as
// a one-shot process's does.
std::map<std::string, MemoryFigures> measureMemory(const std::vector<std::string>& names) {
    using QuenfoldKit::MarkdownHTMLService::preparedMarkdown;
    std::map<std::string, MemoryFigures> out;
    for (const auto& name : names) {
        const std::string& text = inputs().at(name);
        MemoryFigures& m = out[name];
        std::tie(m.renderResident, m.renderFaults) = residentPeak([] {}, [&] { renderOnce(text); });
        std::string prepared;
        std::tie(m.preparedResident, m.preparedFaults) =
            residentPeak([&] { prepared = preparedMarkdown(text); }, [&] { cmarkOnce(prepared); });
    }
    for (const auto& name : names) {
        const std::string& text = inputs().at(name);
        MemoryFigures& m = out[name];
        m.renderHeap = heapPeak([&] { renderOnce(text); });
        m.cmarkHeap = heapPeak([&] { cmarkOnce(text); });
        const std::string prepared = preparedMarkdown(text);
        m.preparedHeap = heapPeak([&] { cmarkOnce(prepared); });
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // glibc gives freed heap memory back to the kernel when a large block is freed while the
    // free top of the heap is past a threshold. The caller freeing a 10 MB render's result after
    // the render freed its tree does just that (~100 MB), and the next run faults it all in
    // again; cmark-gfm's loop below frees its result first and escapes it. On virtual machines
    // those faults cost more than the render itself, which measures the allocator, not the code,
    // so trimming is off for both sides. QF_BENCH_HEAP_TRIM=1 keeps glibc's default.
    const char* trim = std::getenv("QF_BENCH_HEAP_TRIM");
    const bool keepHeap = !(trim && std::string(trim) == "1");
    if (keepHeap) mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    cmark_gfm_core_extensions_ensure_registered();
    std::vector<std::string> names;
    for (const auto& [name, text] : inputs()) names.push_back(name);
    const std::vector<std::string> sized = {"doc-1m", "doc-10m", "doc-50m"};
    const auto memory = measureMemory(sized);
    for (const auto& name : names) {
        benchmark::RegisterBenchmark(("render/" + name).c_str(), renderQuenfold, name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("cmark/" + name).c_str(), renderCmark, name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
    }
    // The table and bracket texts against plain text only: cmark-gfm itself would take minutes or
    // gigabytes.
    for (const auto& [name, text] : boundInputs())
        benchmark::RegisterBenchmark(("render/" + name).c_str(), renderQuenfold, name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
    // Both sides warm up untimed first: the first run of a process pays page faults for memory the
    // allocator has not handed out before, which measures the allocator more than the code.
    // Whole-process (first-run) figures are the memory table's children below.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n(heap trimming %s)\n%-22s %12s %12s %8s\n", keepHeap ? "off" : "glibc default", "input", "render ms",
                "cmark ms", "ratio");
    for (const auto& name : names) {
        auto r = reporter.times.find("render/" + name), c = reporter.times.find("cmark/" + name);
        if (r == reporter.times.end() || c == reporter.times.end()) continue;
        std::printf("%-22s %12.2f %12.2f %8.2f\n", name.c_str(), r->second, c->second, r->second / c->second);
    }
    auto perMB = [&](const std::string& name) {
        auto t = reporter.times.find("render/" + name);
        return t == reporter.times.end() ? 0.0 : t->second / (static_cast<double>(inputs().at(name).size()) / 1e6);
    };
    if (perMB("doc-1m") > 0 && perMB("doc-50m") > 0)
        std::printf("render time per MB: %.2f ms at 1 MB, %.2f ms at 10 MB, %.2f ms at 50 MB (growth 1 to 50 MB %.2f)\n",
                    perMB("doc-1m"), perMB("doc-10m"), perMB("doc-50m"), perMB("doc-50m") / perMB("doc-1m"));

    // Peak memory of one render beside cmark-gfm's parse and HTML render, of the same input and
    // of the text that the render core parses after its passes (whose raw HTML makes more
    // nodes); the excess over the latter in copies of the input. Heap: the most in use at once,
    // all capacity counted. Resident: the high-water mark of a first run in a fresh child
    // process, with its minor page faults.
    const double mb = 1e6;
    std::printf("\n%-9s %6s | %8s %8s %10s %8s | %8s %10s %8s | %8s %10s\n", "input", "MB", "heap MB", "cmark",
                "cmark prep", "+copies", "RSS MB", "cmark prep", "+copies", "faults", "cmark prep");
    for (const auto& name : sized) {
        const auto& m = memory.at(name);
        const double size = static_cast<double>(inputs().at(name).size());
        std::printf("%-9s %6.1f | %8.1f %8.1f %10.1f %8.2f | %8.1f %10.1f %8.2f | %8ld %10ld\n", name.c_str(), size / mb,
                    m.renderHeap / mb, m.cmarkHeap / mb, m.preparedHeap / mb, (m.renderHeap - m.preparedHeap) / size,
                    m.renderResident / mb, m.preparedResident / mb, (m.renderResident - m.preparedResident) / size,
                    m.renderFaults, m.preparedFaults);
    }

    // The table and bracket texts: time and peak heap of a render beside those of plain text of
    // the same size.
    std::printf("\n%-22s %8s | %10s %10s %8s | %8s %8s %8s\n", "bounded text", "KB", "render ms", "plain ms", "ratio",
                "heap MB", "plain", "ratio");
    for (const auto& [name, text] : boundInputs()) {
        if (name.starts_with("plain-")) continue;
        const std::string& plain = boundInputs().at("plain-" + name);
        auto r = reporter.times.find("render/" + name), p = reporter.times.find("render/plain-" + name);
        if (r == reporter.times.end() || p == reporter.times.end()) continue;
        const long long heap = heapPeak([&] { renderOnce(text); }), plainHeap = heapPeak([&] { renderOnce(plain); });
        std::printf("%-22s %8.0f | %10.2f %10.2f %8.1f | %8.1f %8.1f %8.1f\n", name.c_str(), text.size() / 1e3, r->second,
                    p->second, r->second / p->second, heap / mb, plainHeap / mb, static_cast<double>(heap) / plainHeap);
    }

    // The chain: a render's peak heap and resident size, beside cmark-gfm's on the same text.
    {
        const std::string& chain = inputs().at("placeholder-chain");
        const long long heap = heapPeak([&] { renderOnce(chain); });
        const long long cmarkHeap = heapPeak([&] { cmarkOnce(chain); });
        const auto [resident, faults] = residentPeak([] {}, [&] { renderOnce(chain); });
        std::printf("\nplaceholder-chain (%zu bytes): prepared text %zu bytes, body HTML %zu bytes; peak heap %.1f KB "
                    "(cmark-gfm %.1f KB), RSS %.1f KB, %ld faults\n",
                    chain.size(), QuenfoldKit::MarkdownHTMLService::preparedMarkdown(chain).size(),
                    QuenfoldKit::MarkdownHTMLService::render(chain).html.size(), heap / 1e3, cmarkHeap / 1e3,
                    resident / 1e3, faults);
    }
    benchmark::Shutdown();
    return 0;
}

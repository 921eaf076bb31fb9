// Render speed against cmark-gfm's own parse and HTML render with the same three extensions,
// on generated realistic documents (bench/generate_documents.py) and on adversarial texts.
// After the runs it prints each render time as a ratio to cmark-gfm on the same text (medians of
// five repetitions: the machines these run on are shared and noisy).

#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>

#ifndef QF_BENCH_DATA_DIR
#define QF_BENCH_DATA_DIR "."
#endif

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
    // About 160 KB: 40,000 code spans, once with a placeholder that the document spells itself,
    // which makes the restore go index by index.
    texts["code-spans"] = repeat("`c` ", 40'000 * 4);
    texts["code-spans-spelled"] = std::string("\0CODEBLOCK_0\0\n", 14) + texts["code-spans"];
    return texts;
}

const std::map<std::string, std::string>& inputs() {
    static const auto all = [] {
        auto m = adversarial();
        m["doc-100k"] = readDocument("doc-100k.md");
        m["doc-1m"] = readDocument("doc-1m.md");
        m["doc-10m"] = readDocument("doc-10m.md");
        return m;
    }();
    return all;
}

void renderQuenfold(benchmark::State& state, const std::string& name) {
    const std::string& text = inputs().at(name);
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
    cmark_gfm_core_extensions_ensure_registered();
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
    std::vector<std::string> names;
    for (const auto& [name, text] : inputs()) names.push_back(name);
    for (const auto& name : names) {
        benchmark::RegisterBenchmark(("render/" + name).c_str(), renderQuenfold, name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("cmark/" + name).c_str(), renderCmark, name)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
    }
    // Both sides warm up untimed first: the first run of a process pays page faults for memory the
    // allocator has not handed out before, which measures the allocator more than the code.
    // Whole-process (first-run) figures are taken from outside, e.g. with /usr/bin/time.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n(heap trimming %s)\n%-22s %12s %12s %8s\n", keepHeap ? "off" : "glibc default", "input", "render ms",
                "cmark ms", "ratio");
    for (const auto& name : names) {
        auto r = reporter.times.find("render/" + name), c = reporter.times.find("cmark/" + name);
        if (r == reporter.times.end() || c == reporter.times.end()) continue;
        std::printf("%-22s %12.2f %12.2f %8.2f\n", name.c_str(), r->second, c->second, r->second / c->second);
    }
    auto t1 = reporter.times.find("render/doc-1m"), t10 = reporter.times.find("render/doc-10m");
    if (t1 != reporter.times.end() && t10 != reporter.times.end()) {
        const double perMB1 = t1->second / (static_cast<double>(inputs().at("doc-1m").size()) / 1e6);
        const double perMB10 = t10->second / (static_cast<double>(inputs().at("doc-10m").size()) / 1e6);
        std::printf("render time per MB: %.2f ms at 1 MB, %.2f ms at 10 MB (growth %.2f)\n", perMB1, perMB10, perMB10 / perMB1);
    }
    benchmark::Shutdown();
    return 0;
}

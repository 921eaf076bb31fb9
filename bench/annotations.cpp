// Listing, excerpting and exporting the review marks of large documents: 20,000 marks per MB.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/CriticMarkupFragments.hpp"
#include "QuenfoldKit/MarkdownHTMLService.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// About `megabytes` MB of Markdown: headings, paragraphs of sentences (some Chinese), and one
// mark every 50 bytes on average, cycling through the five kinds and the commented highlight.
std::string document(int megabytes) {
    static const char* marks[] = {"{++added++}", "{--gone--}", "{~~old~>new~~}", "{==look==}", "{>>why?<<}",
                                  "{==this==}{>>note<<}"};
    const std::size_t target = static_cast<std::size_t>(megabytes) * 1000 * 1000;
    std::string out;
    out.reserve(target + 1000);
    int n = 0, para = 0;
    while (out.size() < target) {
        if (para % 10 == 0) out += "## Section " + std::to_string(para / 10) + "\n\n";
        for (int s = 0; s < 8; ++s) {
            out += (s % 3 == 2) ? "这是一个句子，" : "Some words here ";
            out += marks[n++ % 6];
            out += (s % 3 == 2) ? "还有更多。" : " and more words. ";
        }
        out += "\n\n";
        ++para;
    }
    return out;
}

// Each benchmark makes one untimed call first: the first call of a process pays the page faults
// of memory that the allocator has never handed out, which later calls reuse (see main).

void BM_parseAnnotations(benchmark::State& state) {
    const std::string text = document(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    {
        auto warm = QuenfoldKit::CriticMarkup::parseAnnotations(text);
        benchmark::DoNotOptimize(warm);
    }
    for (auto _ : state) {
        auto list = QuenfoldKit::CriticMarkup::parseAnnotations(text);
        found = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["marks"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_fragmentsAndExport(benchmark::State& state) {
    using namespace QuenfoldKit::CriticMarkup;
    const std::string text = document(static_cast<int>(state.range(0)));
    const auto list = parseAnnotations(text);
    {
        auto warm = exportFragments(fragments(list, text, 120));
        benchmark::DoNotOptimize(warm);
    }
    for (auto _ : state) {
        // 120 characters: most paragraphs are longer, so most marks get a snippet.
        auto excerpt = exportFragments(fragments(list, text, 120));
        benchmark::DoNotOptimize(excerpt);
    }
    state.counters["marks"] = static_cast<double>(list.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

// The same text through the mark renderer, for comparison.
void BM_renderToHTML(benchmark::State& state) {
    const std::string text = document(static_cast<int>(state.range(0)));
    {
        auto warm = QuenfoldKit::CriticMarkup::renderToHTML(text);
        benchmark::DoNotOptimize(warm);
    }
    for (auto _ : state) {
        auto html = QuenfoldKit::CriticMarkup::renderToHTML(text);
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same text through the full Markdown render: the yardstick for listing and exporting marks.
void BM_render(benchmark::State& state) {
    const std::string text = document(static_cast<int>(state.range(0)));
    {
        auto warm = QuenfoldKit::MarkdownHTMLService::render(text);
        benchmark::DoNotOptimize(warm);
    }
    for (auto _ : state) {
        auto result = QuenfoldKit::MarkdownHTMLService::render(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_renderToHTML)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseAnnotations)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fragmentsAndExport)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

namespace {

// Real times by benchmark name: the median under --benchmark_repetitions, else the one run.
class TimeKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") medians.insert_or_assign(name, r.GetAdjustedRealTime());
            else if (r.run_type == Run::RT_Iteration) times.insert_or_assign(name, r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        if (auto it = medians.find(name); it != medians.end()) return it->second;
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times, medians;
};

} // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // glibc hands blocks over 32 MB (the 10 MB export is one) back to the kernel when they are
    // freed, and trims the heap top, so every iteration at 10 MB would fault its memory in anew
    // while the 1 MB runs reuse theirs. Keeping freed memory puts both sizes on the same footing.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Listing and exporting against the full render, and growth from 1 MB to 10 MB.
    const double f1 = reporter.time("BM_fragmentsAndExport/1"), f10 = reporter.time("BM_fragmentsAndExport/10");
    const double r1 = reporter.time("BM_render/1"), r10 = reporter.time("BM_render/10");
    if (f1 > 0 && r1 > 0) std::printf("\nfragments+export / render at 1 MB: %.2f\n", f1 / r1);
    if (f10 > 0 && r10 > 0) std::printf("fragments+export / render at 10 MB: %.2f\n", f10 / r10);
    if (f1 > 0 && f10 > 0)
        std::printf("fragments+export time per MB: %.2f ms at 1 MB, %.2f ms at 10 MB (growth %.2f)\n", f1, f10 / 10,
                    f10 / 10 / f1);
    benchmark::Shutdown();
    return 0;
}

// Listing, excerpting and exporting the review marks of large documents: 20,000 marks per MB.

#include "QuenfoldKit/CriticMarkup.hpp"
#include "QuenfoldKit/CriticMarkupFragments.hpp"

#include <benchmark/benchmark.h>

#include <string>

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

void BM_parseAnnotations(benchmark::State& state) {
    const std::string text = document(static_cast<int>(state.range(0)));
    std::size_t found = 0;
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
    for (auto _ : state) {
        auto html = QuenfoldKit::CriticMarkup::renderToHTML(text);
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_renderToHTML)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseAnnotations)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fragmentsAndExport)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

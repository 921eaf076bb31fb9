// The heading outline of a 10 MB Markdown document, next to a render of the same text.

#include <QuenfoldKit/MarkdownHTMLService.hpp>
#include <QuenfoldKit/OutlineService.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A mixed document: headings of both kinds, paragraphs, lists, tables, fenced code.
const std::string& document() {
    static const std::string text = [] {
        const std::string section =
            "## Section heading ##\n\n"
            "A paragraph with *emphasis*, **strong text**, `code`, a [link](other.md) and some more\n"
            "words so that the line is of a usual length for prose in a Markdown document.\n\n"
            "- first item\n- second item with {++an addition++}\n  - nested item\n\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
            "```swift\n# not a heading\nlet x = 1\n```\n\n"
            "Underlined heading\n------------------\n\n"
            "> A quote that runs on\n> over two lines.\n\n";
        std::string out;
        out.reserve(10'000'000 + section.size());
        while (out.size() < 10'000'000) out += section;
        return out;
    }();
    return text;
}

void BM_OutlineParse10MB(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto items = QuenfoldKit::OutlineService::parse(text);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OutlineParse10MB)->Unit(benchmark::kMillisecond);

// The reference: the outline scan should cost well under half of a render of the same text.
void BM_Render10MB(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto result = QuenfoldKit::MarkdownHTMLService::render(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Render10MB)->Unit(benchmark::kMillisecond);

// Linear growth: the same material at a tenth and at the full size.
void BM_OutlineParseScaling(benchmark::State& state) {
    const std::string text = document().substr(0, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto items = QuenfoldKit::OutlineService::parse(text);
        benchmark::DoNotOptimize(items);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OutlineParseScaling)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();

// Page builders over large documents: the cost of the page around the render, and the cost of
// inlining images (reading plus Base64).
#include "QuenfoldKit/MarkdownHTMLService.hpp"
#include "QuenfoldKit/PageBuilders.hpp"

#include "Rendering/InlineImages.hpp"
#include "Rendering/PageTemplate.hpp"

#include "Platform/Log.hpp"

#include "Platform/Base64.hpp"
#include "Platform/URL.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace QuenfoldKit::MarkdownHTMLService;

namespace {

// Ten images of 200 KiB each, so a page with inlining reads and encodes 2,048,000 image bytes, the
// figure behind the image_MB/s counter.
constexpr int imageCount = 10;
constexpr std::size_t imageSize = 200 * 1024;

// Every page build gets the same small theme string, so building a theme takes no part in the
// timed work.
const std::string themeCSS = ":root { --surface: #ffffff; --ink: #1f2328; --accent: #0969da; }\n"
                             "pre code .token.keyword { color: #cf222e; }\n";

// A document of about `bytes` bytes mixing the usual blocks; with `images`, each of the ten images
// beside it is referenced once, spread through the text.
std::string makeDocument(std::size_t bytes, bool images) {
    static const char* chunk =
        "## Section heading\n\n"
        "A paragraph with *emphasis*, **strong text**, `inline code`, a [link](notes/other.md) and some\n"
        "plain words that wrap over a second line so that the paragraph is of a usual length.\n\n"
        "- first item with text\n- second item\n  - nested item\n- [ ] a task\n\n"
        "```cpp\nint main() { return 0; }\n```\n\n"
        "| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n"
        "> A quotation with ==highlight== and H~2~O and x^2^.\n\n";
    std::string doc = "# Benchmark document\n\n";
    doc.reserve(bytes + 4096);
    const std::size_t chunkSize = std::char_traits<char>::length(chunk);
    // This count only spreads the images: it is estimated from the target size plus one, and image
    // k goes in after the first chunk whose index reaches chunks * k / 10, so with 1000 chunks the
    // images follow chunks 0, 100, 200 and so on up to 900.
    const std::size_t chunks = bytes / chunkSize + 1;
    int nextImage = 0;
    // The loop stops as soon as the size reaches the target, so the result can overshoot by one
    // chunk and one image line, which the spare 4096 bytes of the reservation cover.
    for (std::size_t i = 0; doc.size() < bytes; ++i) {
        doc += chunk;
        if (images && nextImage < imageCount && i >= chunks * nextImage / imageCount) {
            doc += "![figure](images/img" + std::to_string(nextImage) + ".png)\n\n";
            ++nextImage;
        }
    }
    return doc;
}

// The document folder with its ten images, made once per process.
const fs::path& documentFolder() {
    static const fs::path dir = [] {
        // The process id in the name keeps two benchmark runs at the same time from sharing or
        // removing each other's images.
        fs::path d = fs::temp_directory_path() / ("qf-bench-pages-" + std::to_string(::getpid()));
        fs::create_directories(d / "images");
        // A fixed seed gives the same image bytes on every run, and each file gets fresh random
        // bytes in the same buffer.
        std::mt19937 rng(1);
        std::string bytes(imageSize, '\0');
        for (int i = 0; i < imageCount; ++i) {
            for (auto& b : bytes) b = static_cast<char>(rng());
            std::ofstream(d / "images" / ("img" + std::to_string(i) + ".png"), std::ios::binary) << bytes;
        }
        // atexit takes a plain function, so the lambda cannot capture d and instead rebuilds the
        // same path from the process id.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("qf-bench-pages-" + std::to_string(::getpid()))); });
        return d;
    }();
    return dir;
}

const std::string& document(std::size_t megabytes, bool images) {
    static std::string docs[2][2];
    // Documents are cached by size and by whether they hold image references: 10 MB selects one
    // row and every other size the other, and an empty slot is filled on first use.
    std::string& d = docs[megabytes == 10][images];
    if (d.empty()) d = makeDocument(megabytes * 1000 * 1000, images);
    return d;
}

void BM_Render(benchmark::State& state) {
    const std::string& doc = document(static_cast<std::size_t>(state.range(0)), false);
    const auto base = Platform::URL::fileURL(documentFolder().string(), true);
    for (auto _ : state) benchmark::DoNotOptimize(render(doc, base));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_BuildContentAwareHTML(benchmark::State& state) {
    // The second argument is 0 or 1, and only the runs that inline get a document with image
    // references, so the documents of the plain runs have no image lines.
    const bool inlineImages = state.range(1) != 0;
    const std::string& doc = document(static_cast<std::size_t>(state.range(0)), inlineImages);
    const auto base = Platform::URL::fileURL(documentFolder().string(), true);
    const ContentAwarePageOptions options{.contentPadding = 20, .baseURL = base, .isDark = false, .hasMermaid = true,
                                          .hasKaTeX = true, .inlineImages = inlineImages, .isQuickLook = true};
    std::size_t pageSize = 0;
    for (auto _ : state) {
        std::string page = buildContentAwareHTML(doc, themeCSS, options);
        pageSize = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    // Taken from the page of the last iteration, in millions of bytes.
    state.counters["page_MB"] = static_cast<double>(pageSize) / 1e6;
    if (inlineImages)
        state.counters["image_MB/s"] = benchmark::Counter(static_cast<double>(imageCount * imageSize) / 1e6,
                                                          benchmark::Counter::kIsIterationInvariantRate);
}

// The page around an already rendered body: what the builder adds to the render.
void BM_PageAssembly(benchmark::State& state) {
    const std::string& doc = document(static_cast<std::size_t>(state.range(0)), false);
    const auto base = Platform::URL::fileURL(documentFolder().string(), true);
    // The body is rendered once, outside the loop, so that only the page built around it is timed.
    const std::string body = render(doc, base).html;
    const ContentAwarePageOptions options{.contentPadding = 20, .baseURL = base, .isDark = false, .hasMermaid = true,
                                          .hasKaTeX = true, .inlineImages = false, .isQuickLook = true};
    for (auto _ : state) benchmark::DoNotOptimize(PageTemplate::contentAwarePage(body, themeCSS, options));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// One inlined image on its own: the read, the Base64 text and the log entry.
void BM_InlineImageData(benchmark::State& state) {
    const auto base = Platform::URL::fileURL(documentFolder().string(), true);
    Platform::LogCapture capture; // keeps the entries out of the journal
    for (auto _ : state) {
        benchmark::DoNotOptimize(inlineImageData("images/img0.png", base));
        // The capture is emptied after each call so that its entries do not pile up over the
        // iterations.
        capture.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * imageSize));
}

void BM_Base64(benchmark::State& state) {
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    std::mt19937 rng(2);
    for (auto& b : bytes) b = static_cast<char>(rng());
    // The Base64 output is about 4/3 the size of the input, for example about 273 KB of text for
    // the 200 KiB case.
    for (auto _ : state) benchmark::DoNotOptimize(Platform::Base64::encode(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(BM_Render)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
// Four runs in all: 1 MB and 10 MB, each without and with inlined images.
BENCHMARK(BM_BuildContentAwareHTML)->ArgsProduct({{1, 10}, {0, 1}})->ArgNames({"MB", "inline"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAssembly)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlineImageData);
// One image's size, and 2 MiB, which is close to the ten images of one page.
BENCHMARK(BM_Base64)->Arg(200 * 1024)->Arg(2 * 1024 * 1024);

BENCHMARK_MAIN();

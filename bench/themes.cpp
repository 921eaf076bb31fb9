// The theme CSS of one preview (colour set, custom properties and highlighting rules of the default
// theme), every preset's CSS, and the round trip of a theme through the JSON coder.

#include "Platform/JSONCoding.hpp"
#include "QuenfoldKit/PresetThemes.hpp"
#include "QuenfoldKit/ThemeColors.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace QuenfoldKit;

void BM_PreviewThemeCSS(benchmark::State& state) {
    for (auto _ : state) {
        const ThemeColors colors = ThemeColors::from(PresetThemes::defaultTheme(ThemeType::dark));
        std::string css = colors.cssCustomProperties() + colors.codeHighlightCSS();
        benchmark::DoNotOptimize(css);
    }
}
BENCHMARK(BM_PreviewThemeCSS);

void BM_AllPresetsCSS(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& theme : PresetThemes::allThemes()) {
            const ThemeColors colors = ThemeColors::from(theme);
            std::string css = colors.cssCustomProperties() + colors.codeHighlightCSS();
            benchmark::DoNotOptimize(css);
        }
    }
    state.SetItemsProcessed(state.iterations() * 33);
}
BENCHMARK(BM_AllPresetsCSS);

void BM_ThemeJSONRoundTrip(benchmark::State& state) {
    const ThemeDefinition theme = *PresetThemes::themeById("mpe-medium");
    for (auto _ : state) {
        auto text = Platform::JSON::encode(theme);
        auto back = Platform::JSON::decode<ThemeDefinition>(std::string_view(*text));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ThemeJSONRoundTrip);

} // namespace

BENCHMARK_MAIN();

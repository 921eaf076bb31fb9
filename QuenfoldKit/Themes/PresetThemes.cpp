#include "QuenfoldKit/PresetThemes.hpp"

#include "Platform/TextEquality.hpp"

namespace QuenfoldKit::PresetThemes {

namespace {
constexpr std::nullopt_t none = std::nullopt;
} // namespace

// Function-local statics: each list is built once, on first use, thread-safely.

const std::vector<ThemeDefinition>& darkThemes() {
    static const std::vector<ThemeDefinition> themes{
        ThemeDefinition("pelko-dark", "Default Dark", ThemeType::dark, "#18181a", "#e8e8e3", "#339cff", "#40c977", "#fa423e", 60, none, none, none, none, none, none, none),
        ThemeDefinition("codex-dark", "Codex Dark", ThemeType::dark, "#111111", "#ffffff", "#0169cc", "#40c977", "#fa423e", 60, none, none, none, none, none, none, none),
        ThemeDefinition("dracula", "Dracula", ThemeType::dark, "#282a36", "#f8f8f2", "#ff79c6", "#50fa7b", "#ff5555", 60, none, none, none, none, none, none, none),
        ThemeDefinition("catppuccin-mocha", "Catppuccin Mocha", ThemeType::dark, "#1e1e2e", "#cdd6f4", "#cba6f7", "#a6e3a1", "#f38ba8", 58, none, none, none, none, none, none, none),
        ThemeDefinition("catppuccin-macchiato", "Catppuccin Macchiato", ThemeType::dark, "#181825", "#cad3f8", "#c7a4f5", "#a6da95", "#ed8796", 58, none, none, none, none, none, none, none),
        ThemeDefinition("nord", "Nord", ThemeType::dark, "#2e3440", "#d8dee9", "#88c0d0", "#a3be8c", "#bf616a", 55, none, none, none, none, none, none, none),
        ThemeDefinition("one-dark-pro", "One Dark Pro", ThemeType::dark, "#282c34", "#abb2bf", "#4d78cc", "#98c379", "#e06c75", 60, none, none, none, none, none, none, none),
        ThemeDefinition("tokyo-night", "Tokyo Night", ThemeType::dark, "#1a1b26", "#a9b1d6", "#7aa2f7", "#9ece6a", "#f7768e", 58, none, none, none, none, none, none, none),
        ThemeDefinition("gruvbox-dark", "Gruvbox Dark", ThemeType::dark, "#282828", "#ebdbb2", "#fe8019", "#b8bb26", "#fb4934", 55, none, none, none, none, none, none, none),
        ThemeDefinition("kanagawa", "Kanagawa Wave", ThemeType::dark, "#1f1f28", "#dcd7ba", "#658594", "#76956a", "#c34043", 55, none, none, none, none, none, none, none),
        ThemeDefinition("rose-pine", "Rose Pine", ThemeType::dark, "#191724", "#e0def4", "#ebbcba", "#31748f", "#eb6f92", 58, none, none, none, none, none, none, none),
        ThemeDefinition("github-dark", "GitHub Dark", ThemeType::dark, "#0d1117", "#e6edf3", "#1f6feb", "#3fb950", "#f85149", 50, none, none, none, none, none, none, none),
        ThemeDefinition("material-palenight", "Material Palenight", ThemeType::dark, "#292d3e", "#eeffff", "#80cbc4", "#c3e88d", "#ff5370", 58, none, none, none, none, none, none, none),
        ThemeDefinition("ayu-dark", "Ayu Dark", ThemeType::dark, "#0b0e14", "#bfbdb6", "#e6b450", "#c2d94c", "#f07178", 55, none, none, none, none, none, none, none),
        ThemeDefinition("vitesse-dark", "Vitesse Dark", ThemeType::dark, "#121212", "#dbd7ca", "#4d9375", "#80a665", "#cb7676", 55, none, none, none, none, none, none, none),
        ThemeDefinition("mpe-atom-material", "Atom Material", ThemeType::dark, "#263238", "#eeffff", "#82aaff", "#c3e88d", "#f07178", 55, "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", none, "Menlo,Monaco,Consolas,'Courier New',monospace", none, none, none, none),
        ThemeDefinition("mpe-gothic", "Gothic", ThemeType::dark, "#0e0e0e", "#c7c7c7", "#fe5e3a", "#40c977", "#b33b2e", 55, "Raleway,sans-serif", none, none, none, "1.75rem", none, none),
        ThemeDefinition("mpe-monokai", "Monokai", ThemeType::dark, "#282828", "#f8f8f2", "#a6e22e", "#a6e22e", "#f92672", 55, "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", none, "Menlo,Monaco,Consolas,'Courier New',monospace", none, none, none, none),
        ThemeDefinition("mpe-night", "Night", ThemeType::dark, "#363b40", "#b8bfc6", "#e0e0e0", "#dedede", "#fa423e", 55, "'Helvetica Neue',Helvetica,Arial,sans-serif", "'Lucida Grande',Corbal,Georgia,serif", "Monaco,Consolas,'Andale Mono','DejaVu Sans Mono',monospace", none, none, "-1.5px", none),
        ThemeDefinition("mpe-solarized-dark", "Solarized Dark (MPE)", ThemeType::dark, "#002b36", "#839496", "#268bd2", "#859900", "#dc322f", 55, "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", none, "Menlo,Monaco,Consolas,'Courier New',monospace", none, none, none, none),
    };
    return themes;
}

const std::vector<ThemeDefinition>& lightThemes() {
    static const std::vector<ThemeDefinition> themes{
        ThemeDefinition("pelko-light", "Default Light", ThemeType::light, "#ffffff", "#1c1c1a", "#339cff", "#00a240", "#ba2623", 45, none, none, none, none, none, none, none),
        ThemeDefinition("codex-light", "Codex Light", ThemeType::light, "#ffffff", "#1a1c1f", "#0169cc", "#00a240", "#ba2623", 45, none, none, none, none, none, none, none),
        ThemeDefinition("catppuccin-latte", "Catppuccin Latte", ThemeType::light, "#eff1f5", "#4c4f69", "#8839ef", "#40a02b", "#d20f39", 45, none, none, none, none, none, none, none),
        ThemeDefinition("github-light", "GitHub Light", ThemeType::light, "#ffffff", "#1f2328", "#0969da", "#1a7f37", "#cf222e", 42, none, none, none, none, none, none, none),
        ThemeDefinition("gruvbox-light", "Gruvbox Light", ThemeType::light, "#fbf1c7", "#3c3836", "#af3a03", "#79740e", "#9d0006", 45, none, none, none, none, none, none, none),
        ThemeDefinition("kanagawa-lotus", "Kanagawa Lotus", ThemeType::light, "#f2ecbc", "#5c5144", "#c47247", "#6f894e", "#c34043", 45, none, none, none, none, none, none, none),
        ThemeDefinition("one-light", "One Light", ThemeType::light, "#fafafa", "#383a42", "#526fff", "#50a14f", "#e45649", 45, none, none, none, none, none, none, none),
        ThemeDefinition("rose-pine-dawn", "Rose Pine Dawn", ThemeType::light, "#faf4ed", "#575279", "#d7827e", "#286983", "#b4637a", 42, none, none, none, none, none, none, none),
        ThemeDefinition("mpe-atom-light", "Atom Light", ThemeType::light, "#ffffff", "#555555", "#0088cc", "#00a240", "#ba2623", 42, "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", none, "Menlo,Monaco,Consolas,'Courier New',monospace", none, none, none, none),
        ThemeDefinition("mpe-medium", "Medium", ThemeType::light, "#ffffff", "#333333", "#1a99da", "#00a240", "#ba2623", 42, "'San Francisco',Roboto,'Segoe UI','Helvetica Neue','Lucida Grande',sans-serif", none, "Consolas,Menlo,Monaco,monospace,serif", "18px", "1.555", "-0.003em", none),
        ThemeDefinition("mpe-newsprint", "Newsprint", ThemeType::light, "#fbfbfb", "#333333", "#b05a3a", "#00a240", "#ba2623", 42, "'PT Serif','Times New Roman',Times", none, none, none, "1.5em", none, none),
        ThemeDefinition("mpe-solarized-light", "Solarized Light (MPE)", ThemeType::light, "#fdf6e3", "#657b83", "#268bd2", "#859900", "#dc322f", 42, "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", none, "Menlo,Monaco,Consolas,'Courier New',monospace", none, none, none, none),
        ThemeDefinition("mpe-vue", "Vue", ThemeType::light, "#ffffff", "#304455", "#42b983", "#42b983", "#ba2623", 42, "Source Sans Pro,Helvetica Neue,Arial,sans-serif", "Dosis,Source Sans Pro,Helvetica Neue,Arial,sans-serif", none, none, none, "0", none),
    };
    return themes;
}

const std::vector<ThemeDefinition>& allThemes() {
    static const std::vector<ThemeDefinition> themes = [] {
        std::vector<ThemeDefinition> all = darkThemes();
        all.insert(all.end(), lightThemes().begin(), lightThemes().end());
        return all;
    }();
    return themes;
}

std::optional<ThemeDefinition> themeById(std::string_view id) {
    for (const ThemeDefinition& theme : allThemes())
        if (Platform::Text::canonicallyEqual(theme.id(), id)) return theme;
    return std::nullopt;
}

const std::vector<ThemeDefinition>& themesByType(ThemeType type) {
    return type == ThemeType::dark ? darkThemes() : lightThemes();
}

ThemeDefinition defaultTheme(ThemeType type) { return themesByType(type).front(); }

} // namespace QuenfoldKit::PresetThemes

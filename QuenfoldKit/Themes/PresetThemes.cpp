/*
 * Holds the built-in themes as two fixed lists, dark and light, and answers lookups over them.
 * Each list is handed out by const reference, and allThemes copies both into a third list with the
 * dark entries first. themeById scans that combined list, themesByType picks one of the two, and
 * defaultTheme takes the first entry of the chosen list. No list is modified after it is built, so
 * references and iterators into them stay valid until static destruction at exit.
 */
#include "QuenfoldKit/PresetThemes.hpp"

#include "Platform/TextEquality.hpp"

namespace QuenfoldKit::PresetThemes {

// Function-local statics: each list is built once, on first use, thread-safely.

const std::vector<ThemeDefinition>& darkThemes() {
    // Twenty dark themes. Each is built from designated initializers, which must follow the
    // members' declaration order: id, name, type, surface, ink, accent, success, danger, contrast,
    // then bodyFontFamily, headingFontFamily, codeFontFamily, bodyFontSize, lineHeight and
    // letterSpacing. Members left out take their default initializers, so most entries set only
    // the first nine. Contrast here ranges from 50 to 60. Ids must stay distinct across both
    // lists, because themeById returns only the first match.
    static const std::vector<ThemeDefinition> themes{
        ThemeDefinition({.id = "pelko-dark", .name = "Default Dark", .type = ThemeType::dark, .surface = "#18181a", .ink = "#e8e8e3", .accent = "#339cff", .success = "#40c977", .danger = "#fa423e", .contrast = 60}),
        ThemeDefinition({.id = "codex-dark", .name = "Codex Dark", .type = ThemeType::dark, .surface = "#111111", .ink = "#ffffff", .accent = "#0169cc", .success = "#40c977", .danger = "#fa423e", .contrast = 60}),
        ThemeDefinition({.id = "dracula", .name = "Dracula", .type = ThemeType::dark, .surface = "#282a36", .ink = "#f8f8f2", .accent = "#ff79c6", .success = "#50fa7b", .danger = "#ff5555", .contrast = 60}),
        ThemeDefinition({.id = "catppuccin-mocha", .name = "Catppuccin Mocha", .type = ThemeType::dark, .surface = "#1e1e2e", .ink = "#cdd6f4", .accent = "#cba6f7", .success = "#a6e3a1", .danger = "#f38ba8", .contrast = 58}),
        ThemeDefinition({.id = "catppuccin-macchiato", .name = "Catppuccin Macchiato", .type = ThemeType::dark, .surface = "#181825", .ink = "#cad3f8", .accent = "#c7a4f5", .success = "#a6da95", .danger = "#ed8796", .contrast = 58}),
        ThemeDefinition({.id = "nord", .name = "Nord", .type = ThemeType::dark, .surface = "#2e3440", .ink = "#d8dee9", .accent = "#88c0d0", .success = "#a3be8c", .danger = "#bf616a", .contrast = 55}),
        ThemeDefinition({.id = "one-dark-pro", .name = "One Dark Pro", .type = ThemeType::dark, .surface = "#282c34", .ink = "#abb2bf", .accent = "#4d78cc", .success = "#98c379", .danger = "#e06c75", .contrast = 60}),
        ThemeDefinition({.id = "tokyo-night", .name = "Tokyo Night", .type = ThemeType::dark, .surface = "#1a1b26", .ink = "#a9b1d6", .accent = "#7aa2f7", .success = "#9ece6a", .danger = "#f7768e", .contrast = 58}),
        ThemeDefinition({.id = "gruvbox-dark", .name = "Gruvbox Dark", .type = ThemeType::dark, .surface = "#282828", .ink = "#ebdbb2", .accent = "#fe8019", .success = "#b8bb26", .danger = "#fb4934", .contrast = 55}),
        ThemeDefinition({.id = "kanagawa", .name = "Kanagawa Wave", .type = ThemeType::dark, .surface = "#1f1f28", .ink = "#dcd7ba", .accent = "#658594", .success = "#76956a", .danger = "#c34043", .contrast = 55}),
        ThemeDefinition({.id = "rose-pine", .name = "Rose Pine", .type = ThemeType::dark, .surface = "#191724", .ink = "#e0def4", .accent = "#ebbcba", .success = "#31748f", .danger = "#eb6f92", .contrast = 58}),
        ThemeDefinition({.id = "github-dark", .name = "GitHub Dark", .type = ThemeType::dark, .surface = "#0d1117", .ink = "#e6edf3", .accent = "#1f6feb", .success = "#3fb950", .danger = "#f85149", .contrast = 50}),
        ThemeDefinition({.id = "material-palenight", .name = "Material Palenight", .type = ThemeType::dark, .surface = "#292d3e", .ink = "#eeffff", .accent = "#80cbc4", .success = "#c3e88d", .danger = "#ff5370", .contrast = 58}),
        ThemeDefinition({.id = "ayu-dark", .name = "Ayu Dark", .type = ThemeType::dark, .surface = "#0b0e14", .ink = "#bfbdb6", .accent = "#e6b450", .success = "#c2d94c", .danger = "#f07178", .contrast = 55}),
        ThemeDefinition({.id = "vitesse-dark", .name = "Vitesse Dark", .type = ThemeType::dark, .surface = "#121212", .ink = "#dbd7ca", .accent = "#4d9375", .success = "#80a665", .danger = "#cb7676", .contrast = 55}),
        ThemeDefinition({.id = "mpe-atom-material", .name = "Atom Material", .type = ThemeType::dark, .surface = "#263238", .ink = "#eeffff", .accent = "#82aaff", .success = "#c3e88d", .danger = "#f07178", .contrast = 55, .bodyFontFamily = "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", .codeFontFamily = "Menlo,Monaco,Consolas,'Courier New',monospace"}),
        ThemeDefinition({.id = "mpe-gothic", .name = "Gothic", .type = ThemeType::dark, .surface = "#0e0e0e", .ink = "#c7c7c7", .accent = "#fe5e3a", .success = "#40c977", .danger = "#b33b2e", .contrast = 55, .bodyFontFamily = "Raleway,sans-serif", .lineHeight = "1.75rem"}),
        ThemeDefinition({.id = "mpe-monokai", .name = "Monokai", .type = ThemeType::dark, .surface = "#282828", .ink = "#f8f8f2", .accent = "#a6e22e", .success = "#a6e22e", .danger = "#f92672", .contrast = 55, .bodyFontFamily = "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", .codeFontFamily = "Menlo,Monaco,Consolas,'Courier New',monospace"}),
        ThemeDefinition({.id = "mpe-night", .name = "Night", .type = ThemeType::dark, .surface = "#363b40", .ink = "#b8bfc6", .accent = "#e0e0e0", .success = "#dedede", .danger = "#fa423e", .contrast = 55, .bodyFontFamily = "'Helvetica Neue',Helvetica,Arial,sans-serif", .headingFontFamily = "'Lucida Grande',Corbal,Georgia,serif", .codeFontFamily = "Monaco,Consolas,'Andale Mono','DejaVu Sans Mono',monospace", .letterSpacing = "-1.5px"}),
        ThemeDefinition({.id = "mpe-solarized-dark", .name = "Solarized Dark (MPE)", .type = ThemeType::dark, .surface = "#002b36", .ink = "#839496", .accent = "#268bd2", .success = "#859900", .danger = "#dc322f", .contrast = 55, .bodyFontFamily = "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", .codeFontFamily = "Menlo,Monaco,Consolas,'Courier New',monospace"}),
    };
    // Callers may keep this reference, because the static vector outlives every call and is never
    // modified.
    return themes;
}

const std::vector<ThemeDefinition>& lightThemes() {
    // Thirteen light themes, with the same field order and defaults as the dark list; contrast
    // here ranges from 42 to 45. The first entry, "pelko-light", is what defaultTheme returns for
    // any type other than dark, so reordering the list changes that default.
    static const std::vector<ThemeDefinition> themes{
        ThemeDefinition({.id = "pelko-light", .name = "Default Light", .type = ThemeType::light, .surface = "#ffffff", .ink = "#1c1c1a", .accent = "#339cff", .success = "#00a240", .danger = "#ba2623", .contrast = 45}),
        ThemeDefinition({.id = "codex-light", .name = "Codex Light", .type = ThemeType::light, .surface = "#ffffff", .ink = "#1a1c1f", .accent = "#0169cc", .success = "#00a240", .danger = "#ba2623", .contrast = 45}),
        ThemeDefinition({.id = "catppuccin-latte", .name = "Catppuccin Latte", .type = ThemeType::light, .surface = "#eff1f5", .ink = "#4c4f69", .accent = "#8839ef", .success = "#40a02b", .danger = "#d20f39", .contrast = 45}),
        ThemeDefinition({.id = "github-light", .name = "GitHub Light", .type = ThemeType::light, .surface = "#ffffff", .ink = "#1f2328", .accent = "#0969da", .success = "#1a7f37", .danger = "#cf222e", .contrast = 42}),
        ThemeDefinition({.id = "gruvbox-light", .name = "Gruvbox Light", .type = ThemeType::light, .surface = "#fbf1c7", .ink = "#3c3836", .accent = "#af3a03", .success = "#79740e", .danger = "#9d0006", .contrast = 45}),
        ThemeDefinition({.id = "kanagawa-lotus", .name = "Kanagawa Lotus", .type = ThemeType::light, .surface = "#f2ecbc", .ink = "#5c5144", .accent = "#c47247", .success = "#6f894e", .danger = "#c34043", .contrast = 45}),
        ThemeDefinition({.id = "one-light", .name = "One Light", .type = ThemeType::light, .surface = "#fafafa", .ink = "#383a42", .accent = "#526fff", .success = "#50a14f", .danger = "#e45649", .contrast = 45}),
        ThemeDefinition({.id = "rose-pine-dawn", .name = "Rose Pine Dawn", .type = ThemeType::light, .surface = "#faf4ed", .ink = "#575279", .accent = "#d7827e", .success = "#286983", .danger = "#b4637a", .contrast = 42}),
        ThemeDefinition({.id = "mpe-atom-light", .name = "Atom Light", .type = ThemeType::light, .surface = "#ffffff", .ink = "#555555", .accent = "#0088cc", .success = "#00a240", .danger = "#ba2623", .contrast = 42, .bodyFontFamily = "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", .codeFontFamily = "Menlo,Monaco,Consolas,'Courier New',monospace"}),
        ThemeDefinition({.id = "mpe-medium", .name = "Medium", .type = ThemeType::light, .surface = "#ffffff", .ink = "#333333", .accent = "#1a99da", .success = "#00a240", .danger = "#ba2623", .contrast = 42, .bodyFontFamily = "'San Francisco',Roboto,'Segoe UI','Helvetica Neue','Lucida Grande',sans-serif", .codeFontFamily = "Consolas,Menlo,Monaco,monospace,serif", .bodyFontSize = "18px", .lineHeight = "1.555", .letterSpacing = "-0.003em"}),
        ThemeDefinition({.id = "mpe-newsprint", .name = "Newsprint", .type = ThemeType::light, .surface = "#fbfbfb", .ink = "#333333", .accent = "#b05a3a", .success = "#00a240", .danger = "#ba2623", .contrast = 42, .bodyFontFamily = "'PT Serif','Times New Roman',Times", .lineHeight = "1.5em"}),
        ThemeDefinition({.id = "mpe-solarized-light", .name = "Solarized Light (MPE)", .type = ThemeType::light, .surface = "#fdf6e3", .ink = "#657b83", .accent = "#268bd2", .success = "#859900", .danger = "#dc322f", .contrast = 42, .bodyFontFamily = "'Helvetica Neue',Helvetica,'Segoe UI',Arial,freesans,sans-serif", .codeFontFamily = "Menlo,Monaco,Consolas,'Courier New',monospace"}),
        ThemeDefinition({.id = "mpe-vue", .name = "Vue", .type = ThemeType::light, .surface = "#ffffff", .ink = "#304455", .accent = "#42b983", .success = "#42b983", .danger = "#ba2623", .contrast = 42, .bodyFontFamily = "Source Sans Pro,Helvetica Neue,Arial,sans-serif", .headingFontFamily = "Dosis,Source Sans Pro,Helvetica Neue,Arial,sans-serif", .letterSpacing = "0"}),
    };
    return themes;
}

const std::vector<ThemeDefinition>& allThemes() {
    // Built on the first call, which also builds the dark and light lists if they do not exist
    // yet; it holds 33 copies, the 20 dark entries followed by the 13 light ones.
    static const std::vector<ThemeDefinition> themes = [] {
        std::vector<ThemeDefinition> all = darkThemes();
        // Both lightThemes() calls return a reference to the same static vector, so begin and end
        // belong to one range; a function that returned a copy would break this line.
        all.insert(all.end(), lightThemes().begin(), lightThemes().end());
        return all;
    }();
    return themes;
}

std::optional<ThemeDefinition> themeById(std::string_view id) {
    // A linear scan in allThemes order using Platform::Text::canonicallyEqual; the first match is
    // copied into the optional, and an id that matches nothing gives std::nullopt.
    for (const ThemeDefinition& theme : allThemes())
        if (Platform::Text::canonicallyEqual(theme.id(), id)) return theme;
    return std::nullopt;
}

const std::vector<ThemeDefinition>& themesByType(ThemeType type) {
    // Any value other than ThemeType::dark selects the light list.
    return type == ThemeType::dark ? darkThemes() : lightThemes();
}

// Both lists are non-empty, so front() is always defined; the result is a copy of "pelko-dark" for
// dark and of "pelko-light" otherwise.
ThemeDefinition defaultTheme(ThemeType type) { return themesByType(type).front(); }

} // namespace QuenfoldKit::PresetThemes

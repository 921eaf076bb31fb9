/*
 * Turns a theme definition's five base colours, contrast and typography texts into a full palette,
 * renders it as CSS, and stores it in the platform environment. from() parses each colour with a
 * per-role fallback. It then mixes surface toward ink and sets ink opacities by weights that grow
 * with contrast, using different weights for dark and light types. cssCustomProperties() and
 * codeHighlightCSS() only read the stored colours; hex output drops opacity, so the translucent
 * roles are written as rgba. The environment key's default palette is built from fixed dark-theme
 * values.
 */
#include "QuenfoldKit/ThemeColors.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace QuenfoldKit {

using Platform::Color;
using Platform::NSColor;

namespace {

// Component times 255, truncated toward zero (never rounded). Contrasts far outside 0-100 drive
// components out of 0-1; the value is clamped to 0-255 before the integer conversion, which is
// undefined for doubles outside the integer's range, and NaN gives 0.
int byteOf(double component) noexcept {
    const double scaled = component * 255;
    if (!(scaled > 0)) return 0;
    if (scaled >= 255) return 255;
    // For example, 0.5 scales to 127.5 and gives 127.
    return static_cast<int>(scaled);
}

// Writes the byte as two lowercase hex digits, high nibble first; the masks keep each index within
// the sixteen digits, so 171 gives "ab".
void appendHexByte(std::string& out, int byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

// "#rrggbb"; the opacity is not written.
std::string cssHex(const Color& c) {
    std::string out = "#";
    appendHexByte(out, byteOf(c.red()));
    appendHexByte(out, byteOf(c.green()));
    appendHexByte(out, byteOf(c.blue()));
    return out;
}

// "rgba(r, g, b, a.aa)". The alpha has two decimals, rounded as "%.2f" rounds, with "." whatever
// the process locale (to_chars ignores it). An opacity outside 0-1 is clamped to it, so that an
// extreme contrast still writes a valid colour.
std::string cssRGBA(const Color& c) {
    std::string out = "rgba(";
    out += std::to_string(byteOf(c.red()));
    out += ", ";
    out += std::to_string(byteOf(c.green()));
    out += ", ";
    out += std::to_string(byteOf(c.blue()));
    out += ", ";
    double alpha = c.opacity();
    if (!(alpha > 0)) alpha = 0;
    if (alpha > 1) alpha = 1;
    char buffer[16];
    // With alpha clamped to 0-1, the text is at most four characters ("1.00"); 0.75 writes "0.75".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, alpha, std::chars_format::fixed, 2);
    out.append(buffer, written.ptr);
    out += ')';
    return out;
}

// x blended with y by f, or x when the blend gives none.
Color blend(const NSColor& x, double f, const NSColor& y) { return Color(x.blended(f, y).value_or(x)); }

// One declaration per line, indented two spaces, in the layout of the :root block.
void appendProperty(std::string& out, const char* name, const std::string& value) {
    out += "  ";
    out += name;
    out += ": ";
    out += value;
    out += ";\n";
}

} // namespace

// Each derived role starts as a copy of its source colour. from() overwrites all nine derived
// roles, so a palette made only by this constructor has no tints.
ThemeColors::ThemeColors(Color surface, Color ink, Color accent, Color success, Color danger)
    : surface_(surface), ink_(ink), accent_(accent), success_(success), danger_(danger), bgElevated_(surface),
      bgSubtle_(surface), bgMuted_(surface), fgSecondary_(ink), fgMuted_(ink), accentHover_(accent),
      accentSoft_(accent), border_(ink), borderSubtle_(ink) {}

ThemeColors ThemeColors::from(const ThemeDefinition& theme) {
    // A colour text that fromHex cannot parse falls back by role: black surface, white ink, and
    // the standard blue, green and red for accent, success and danger.
    ThemeColors c(Color::fromHex(theme.surface()).value_or(Color::black()),
                  Color::fromHex(theme.ink()).value_or(Color::white()),
                  Color::fromHex(theme.accent()).value_or(Color::standardBlue()),
                  Color::fromHex(theme.success()).value_or(Color::standardGreen()),
                  Color::fromHex(theme.danger()).value_or(Color::standardRed()));
    // Contrast 60 gives g = 0.6, so a dark theme's bgElevated takes 0.08 + 0.048 = 0.128 of ink.
    // Contrast is not clamped, so values outside 0-100 push weights and opacities out of their
    // usual range.
    const double g = static_cast<double>(theme.contrast()) / 100;
    // s and i refer into c and read its parsed base colours; the steps below assign only derived
    // fields, never surface_ or ink_.
    const Color& s = c.surface_;
    const Color& i = c.ink_;
    // Light themes mix about twice as much ink into the backgrounds. Dark hover moves accent
    // toward white and light hover toward black. Dark accentSoft mixes accent into black, and
    // light accentSoft mixes it into the surface.
    if (theme.type() == ThemeType::dark) {
        c.bgElevated_ = s.mixed(i, 0.08 + 0.08 * g);
        c.bgSubtle_ = s.mixed(i, 0.02 + 0.02 * g);
        c.bgMuted_ = s.mixed(i, 0.04 + 0.03 * g);
        c.fgSecondary_ = i.opacity(0.65 + 0.10 * g);
        c.fgMuted_ = i.opacity(0.42 + 0.13 * g);
        c.accentHover_ = c.accent_.mixed(Color::white(), 0.12);
        c.accentSoft_ = Color::black().mixed(c.accent_, 0.20 + 0.08 * g);
    } else {
        c.bgElevated_ = s.mixed(i, 0.16 + 0.12 * g);
        c.bgSubtle_ = s.mixed(i, 0.08 + 0.08 * g);
        c.bgMuted_ = s.mixed(i, 0.12 + 0.10 * g);
        c.fgSecondary_ = i.opacity(0.65 + 0.10 * g);
        c.fgMuted_ = i.opacity(0.45 + 0.10 * g);
        c.accentHover_ = c.accent_.mixed(Color::black(), 0.08);
        c.accentSoft_ = s.mixed(c.accent_, 0.11 + 0.04 * g);
    }
    // Both types use the same border weights: ink at low opacity, written later as rgba so the
    // opacity is kept.
    c.border_ = i.opacity(0.06 + 0.04 * g);
    c.borderSubtle_ = i.opacity(0.04 + 0.02 * g);
    // Typography texts are copied unchanged, absent ones included.
    c.bodyFontFamily_ = theme.bodyFontFamily();
    c.headingFontFamily_ = theme.headingFontFamily();
    c.codeFontFamily_ = theme.codeFontFamily();
    c.bodyFontSize_ = theme.bodyFontSize();
    c.lineHeight_ = theme.lineHeight();
    c.letterSpacing_ = theme.letterSpacing();
    c.borderRadius_ = theme.borderRadius();
    return c;
}

// Colours compare with Color's own equality. Optional texts go through optionalTextsEqual: two
// absent values match, and two present ones match when canonically equal.
bool operator==(const ThemeColors& a, const ThemeColors& b) {
    return a.surface_ == b.surface_ && a.ink_ == b.ink_ && a.accent_ == b.accent_ && a.success_ == b.success_ &&
           a.danger_ == b.danger_ && a.bgElevated_ == b.bgElevated_ && a.bgSubtle_ == b.bgSubtle_ &&
           a.bgMuted_ == b.bgMuted_ && a.fgSecondary_ == b.fgSecondary_ && a.fgMuted_ == b.fgMuted_ &&
           a.accentHover_ == b.accentHover_ && a.accentSoft_ == b.accentSoft_ && a.border_ == b.border_ &&
           a.borderSubtle_ == b.borderSubtle_ && optionalTextsEqual(a.bodyFontFamily_, b.bodyFontFamily_) &&
           optionalTextsEqual(a.headingFontFamily_, b.headingFontFamily_) &&
           optionalTextsEqual(a.codeFontFamily_, b.codeFontFamily_) &&
           optionalTextsEqual(a.bodyFontSize_, b.bodyFontSize_) && optionalTextsEqual(a.lineHeight_, b.lineHeight_) &&
           optionalTextsEqual(a.letterSpacing_, b.letterSpacing_) &&
           optionalTextsEqual(a.borderRadius_, b.borderRadius_);
}

// Writes a :root block: the opaque roles as #rrggbb, secondary and muted foregrounds, accent-soft
// and both borders as rgba, then each present typography text in table order.
std::string ThemeColors::cssCustomProperties() const {
    std::string out = ":root {\n";
    appendProperty(out, "--surface", cssHex(surface_));
    appendProperty(out, "--ink", cssHex(ink_));
    appendProperty(out, "--accent", cssHex(accent_));
    appendProperty(out, "--success", cssHex(success_));
    appendProperty(out, "--danger", cssHex(danger_));
    appendProperty(out, "--bg-elevated", cssHex(bgElevated_));
    appendProperty(out, "--bg-subtle", cssHex(bgSubtle_));
    appendProperty(out, "--bg-muted", cssHex(bgMuted_));
    appendProperty(out, "--fg-secondary", cssRGBA(fgSecondary_));
    appendProperty(out, "--fg-muted", cssRGBA(fgMuted_));
    appendProperty(out, "--accent-hover", cssHex(accentHover_));
    appendProperty(out, "--accent-soft", cssRGBA(accentSoft_));
    appendProperty(out, "--border", cssRGBA(border_));
    appendProperty(out, "--border-subtle", cssRGBA(borderSubtle_));
    // Copied verbatim: the texts are the theme author's CSS.
    const std::pair<const char*, const std::optional<std::string>*> optional[] = {
        {"--font-body", &bodyFontFamily_}, {"--font-heading", &headingFontFamily_},
        {"--font-code", &codeFontFamily_}, {"--font-size-base", &bodyFontSize_},
        {"--line-height", &lineHeight_},   {"--letter-spacing", &letterSpacing_},
        {"--border-radius", &borderRadius_},
    };
    // An absent typography value writes no declaration at all.
    for (const auto& [name, value] : optional)
        if (*value) appendProperty(out, name, **value);
    out += "}\n";
    return out;
}

std::string ThemeColors::codeHighlightCSS() const {
    // Every colour is already sRGB, so the AppKit fallbacks (black, white, blue, green, red) for a
    // colour without an sRGB form are never needed.
    const NSColor S = surface_.nsColor(), I = ink_.nsColor(), A = accent_.nsColor(), G = success_.nsColor(),
                  D = danger_.nsColor();
    // Darkness is judged from the colours, not the theme type: ink brighter than surface counts as
    // dark, even when the definition's type says light.
    const bool dark = I.perceivedBrightness() > S.perceivedBrightness();

    const std::string P = cssHex(ink_);
    // The pre background moves the surface toward ink, by 6 % when dark and 4 % when light.
    const std::string Q = cssHex(surface_.mixed(ink_, dark ? 0.06 : 0.04));
    const std::string K = cssHex(accent_);
    // Strings lighten success toward white when dark; when light they blend success with ink.
    const std::string string = dark ? cssHex(success_.mixed(Color::white(), 0.15)) : cssHex(blend(G, 0.15, I));
    const std::string number = cssHex(blend(A, 0.25, D));
    const std::string comment = cssRGBA(fgMuted_);
    const std::string function = cssHex(blend(A, 0.4, I));
    const std::string variable = cssHex(blend(I, 0.15, G));
    const std::string className = cssHex(success_);
    const std::string tag = cssHex(blend(A, 0.4, G));
    const std::string attribute = cssHex(blend(A, 0.3, D));
    const std::string deleted = cssHex(danger_);
    const std::string inserted = cssHex(success_);
    const std::string builtin = cssHex(blend(A, 0.3, I));

    // colour is a reference to one of the local strings above, which all outlive the loop. extra
    // holds any declarations after the colour, such as the pre background.
    const struct {
        const char* selector;
        const std::string& colour;
        std::string extra;
    } rules[] = {
        {"pre", P, "; background: " + Q},
        {".token.keyword", K, "; font-weight: 600"},
        {".token.string, .token.regex", string, ""},
        {".token.number", number, ""},
        {".token.comment, .token.block-comment, .token.doc-comment", comment, "; font-style: italic"},
        {".token.function, .token.function-name", function, ""},
        {".token.variable, .token.constant, .token.property", variable, ""},
        {".token.class-name", className, ""},
        {".token.tag", tag, ""},
        {".token.attr-value, .token.attribute", attribute, ""},
        {".token.deleted", deleted, ""},
        {".token.inserted", inserted, ""},
        {".token.boolean", K, "; font-weight: 600"},
        {".token.builtin", builtin, ""},
        {".token.operator, .token.punctuation", P, ""},
    };
    std::string out;
    // Rules are joined by newlines, with none before the first or after the last; the keyword rule
    // writes ".token.keyword { color: #…; font-weight: 600; }".
    for (const auto& rule : rules) {
        if (!out.empty()) out += '\n';
        out += rule.selector;
        out += " { color: ";
        out += rule.colour;
        out += rule.extra;
        out += "; }";
    }
    return out;
}

namespace {

// Environment key whose value type is ThemeColors. defaultValue builds the palette once, in a
// function-local static, and returns it by value.
struct ThemeColorsKey {
    using Value = ThemeColors;
    static Value defaultValue() {
        // The "pelko-dark" values, spelled out: the default must not depend on the preset table.
        static const ThemeColors value = ThemeColors::from(
            ThemeDefinition({.id = "pelko-dark", .name = "Default Dark", .type = ThemeType::dark,
                             .surface = "#18181a", .ink = "#e8e8e3", .accent = "#339cff", .success = "#40c977",
                             .danger = "#fa423e", .contrast = 60}));
        return value;
    }
};

} // namespace

ThemeColors themeColors(const Platform::EnvironmentValues& environment) {
    return environment.get<ThemeColorsKey>();
}

void setThemeColors(Platform::EnvironmentValues& environment, ThemeColors colors) {
    environment.set<ThemeColorsKey>(std::move(colors));
}

// Attaches colors under the same key that themeColors and setThemeColors use, and returns what
// view.environment returns.
Platform::View& applyThemeColors(Platform::View& view, ThemeColors colors) {
    return view.environment<ThemeColorsKey>(std::move(colors));
}

} // namespace QuenfoldKit

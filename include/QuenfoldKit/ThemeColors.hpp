#pragma once
// The page colour set derived from a theme, its CSS custom properties and code-highlighting
// rules, and the environment value that hands it to a host's views.

#include "Platform/Color.hpp"
#include "Platform/Environment.hpp"
#include "QuenfoldKit/ThemeDefinition.hpp"

#include <optional>
#include <string>

namespace QuenfoldKit {

class ThemeColors {
public:
    ThemeColors() = delete;

    /// The theme's five colours parsed (black, white and the standard blue, green and red for a
    /// text that is no colour), nine colours derived by the theme's type and contrast, and the
    /// seven optional texts copied.
    static ThemeColors from(const ThemeDefinition& theme);

    const Platform::Color& surface() const noexcept { return surface_; }
    const Platform::Color& ink() const noexcept { return ink_; }
    const Platform::Color& accent() const noexcept { return accent_; }
    const Platform::Color& success() const noexcept { return success_; }
    const Platform::Color& danger() const noexcept { return danger_; }
    const Platform::Color& bgElevated() const noexcept { return bgElevated_; }
    const Platform::Color& bgSubtle() const noexcept { return bgSubtle_; }
    const Platform::Color& bgMuted() const noexcept { return bgMuted_; }
    const Platform::Color& fgSecondary() const noexcept { return fgSecondary_; }
    const Platform::Color& fgMuted() const noexcept { return fgMuted_; }
    const Platform::Color& accentHover() const noexcept { return accentHover_; }
    const Platform::Color& accentSoft() const noexcept { return accentSoft_; }
    const Platform::Color& border() const noexcept { return border_; }
    const Platform::Color& borderSubtle() const noexcept { return borderSubtle_; }
    const std::optional<std::string>& bodyFontFamily() const noexcept { return bodyFontFamily_; }
    const std::optional<std::string>& headingFontFamily() const noexcept { return headingFontFamily_; }
    const std::optional<std::string>& codeFontFamily() const noexcept { return codeFontFamily_; }
    const std::optional<std::string>& bodyFontSize() const noexcept { return bodyFontSize_; }
    const std::optional<std::string>& lineHeight() const noexcept { return lineHeight_; }
    const std::optional<std::string>& letterSpacing() const noexcept { return letterSpacing_; }
    const std::optional<std::string>& borderRadius() const noexcept { return borderRadius_; }

    /// ":root {", the fourteen colour properties, the optional texts that are present, "}" and a
    /// line feed.
    std::string cssCustomProperties() const;
    /// The fifteen rules for `pre` and the highlighting tokens, one per line, no final line feed.
    /// Dark or light by the brightness of ink against surface, not by the theme's type.
    std::string codeHighlightCSS() const;

    friend bool operator==(const ThemeColors& a, const ThemeColors& b);

private:
    ThemeColors(Platform::Color surface, Platform::Color ink, Platform::Color accent, Platform::Color success,
                Platform::Color danger);

    Platform::Color surface_, ink_, accent_, success_, danger_;
    Platform::Color bgElevated_, bgSubtle_, bgMuted_, fgSecondary_, fgMuted_, accentHover_, accentSoft_, border_,
        borderSubtle_;
    std::optional<std::string> bodyFontFamily_, headingFontFamily_, codeFontFamily_, bodyFontSize_, lineHeight_,
        letterSpacing_, borderRadius_;
};

/// The environment's colour set; when none was set, the set of the "pelko-dark" values (built
/// once, from values of its own, not from the preset table).
ThemeColors themeColors(const Platform::EnvironmentValues& environment);
void setThemeColors(Platform::EnvironmentValues& environment, ThemeColors colors);
/// Sets the colour set for `view` and everything inside it.
Platform::View& applyThemeColors(Platform::View& view, ThemeColors colors);

} // namespace QuenfoldKit

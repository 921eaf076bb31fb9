#pragma once
// Colours. `Color` stands for the declarative framework's colour value and `NSColor` for AppKit's
// colour object; both hold sRGB red, green, blue and opacity as doubles, exactly as given (no
// clamping). Every colour here already is sRGB, so the platform's "convert to sRGB" never fails
// and the fallbacks that the colour helpers name for a failed conversion are never needed.

#include <optional>
#include <string_view>

namespace Platform {

class NSColor;

class Color {
public:
    Color() = delete;
    /// A colour in the sRGB space with these four numbers, kept unchanged.
    constexpr Color(double red, double green, double blue, double opacity = 1.0) noexcept
        : red_(red), green_(green), blue_(blue), opacity_(opacity) {}
    /// The same colour as the AppKit colour (the framework's bridge from NSColor).
    explicit Color(const NSColor& color) noexcept;

    static constexpr Color white() noexcept { return {1, 1, 1, 1}; }
    static constexpr Color black() noexcept { return {0, 0, 0, 1}; }
    /// The framework's standard blue, green and red (its light-appearance sRGB values).
    static constexpr Color standardBlue() noexcept { return {0.0, 122.0 / 255, 1.0, 1}; }
    static constexpr Color standardGreen() noexcept { return {52.0 / 255, 199.0 / 255, 89.0 / 255, 1}; }
    static constexpr Color standardRed() noexcept { return {1.0, 59.0 / 255, 48.0 / 255, 1}; }

    constexpr double red() const noexcept { return red_; }
    constexpr double green() const noexcept { return green_; }
    constexpr double blue() const noexcept { return blue_; }
    constexpr double opacity() const noexcept { return opacity_; }
    /// This colour with its opacity multiplied by `opacity` (the framework's `opacity(_:)`).
    constexpr Color opacity(double opacity) const noexcept { return {red_, green_, blue_, opacity_ * opacity}; }

    /// Reads a colour text: white space and line breaks around it trimmed, every "#" removed, a
    /// three-character text doubled character by character (user-perceived characters), then
    /// exactly six characters read as an unsigned 64-bit base-16 number (an optional "+", or "-"
    /// with the value zero). Red, green and blue are its bytes from the highest, divided by 255;
    /// opaque. None for anything else.
    static std::optional<Color> fromHex(std::string_view text);

    /// self x (1 - fraction) + with x fraction per component, opaque; the fraction is not limited.
    Color mixed(const Color& with, double fraction) const noexcept;
    /// Mixed with white (lighter) or black (darker) by `by`.
    Color lighter(double by) const noexcept;
    Color darker(double by) const noexcept;
    /// The AppKit colour with the same four numbers.
    NSColor nsColor() const noexcept;

    friend constexpr bool operator==(const Color&, const Color&) = default;

private:
    double red_, green_, blue_, opacity_;
};

class NSColor {
public:
    NSColor() = delete;
    static constexpr NSColor colorWithRed(double red, double green, double blue, double alpha) noexcept {
        return NSColor(red, green, blue, alpha);
    }
    static constexpr NSColor blackColor() noexcept { return {0, 0, 0, 1}; }
    static constexpr NSColor whiteColor() noexcept { return {1, 1, 1, 1}; }
    static constexpr NSColor blueColor() noexcept { return {0, 0, 1, 1}; }
    static constexpr NSColor greenColor() noexcept { return {0, 1, 0, 1}; }
    static constexpr NSColor redColor() noexcept { return {1, 0, 0, 1}; }

    constexpr double redComponent() const noexcept { return red_; }
    constexpr double greenComponent() const noexcept { return green_; }
    constexpr double blueComponent() const noexcept { return blue_; }
    constexpr double alphaComponent() const noexcept { return alpha_; }

    /// The colour in sRGB (`colorUsingColorSpace:` with the sRGB space): always this colour.
    std::optional<NSColor> usingSRGBColorSpace() const noexcept { return *this; }
    /// x x (1 - fraction) + other x fraction per component, alpha included
    /// (`blendedColorWithFraction:ofColor:`); none when no common RGB space exists, which never
    /// happens for sRGB colours.
    std::optional<NSColor> blendedColorWithFraction(double fraction, const NSColor& ofColor) const noexcept;

    /// 0.299 R + 0.587 G + 0.114 B of the sRGB components; alpha plays no part.
    double perceivedBrightness() const noexcept;
    /// The platform's blend with `with` as the fraction and `of` as the other colour.
    std::optional<NSColor> blended(double with, const NSColor& of) const noexcept;

    friend constexpr bool operator==(const NSColor&, const NSColor&) = default;

private:
    constexpr NSColor(double red, double green, double blue, double alpha) noexcept
        : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
    double red_, green_, blue_, alpha_;
};

} // namespace Platform

#include "Platform/Color.hpp"

#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <cstdint>
#include <string>

namespace Platform {

namespace {

// The platform's unsigned 64-bit parse in base 16: an optional sign, then one or more digits and
// nothing else. A negative number does not fit, so after "-" only zero is accepted.
std::optional<std::uint64_t> parseUnsignedHex(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = Text::hexDigitValue(c);
        if (d < 0) return std::nullopt;
        if (value > (UINT64_MAX >> 4)) return std::nullopt; // cannot happen for six characters
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

} // namespace

Color::Color(const NSColor& c) noexcept
    : red_(c.redComponent()), green_(c.greenComponent()), blue_(c.blueComponent()), opacity_(c.alphaComponent()) {}

std::optional<Color> Color::fromHex(std::string_view input) {
    const Text::ValidUTF8 valid(input);
    const std::string_view trimmed = Text::trimWhitespaceAndNewlines(valid.view());
    std::string text;
    text.reserve(trimmed.size());
    for (char c : trimmed)
        if (c != '#') text += c;

    const Characters characters(text);
    const std::int64_t count = characters.count();
    if (count == 3) {
        // Each user-perceived character twice, whatever it is.
        std::string doubled;
        doubled.reserve(text.size() * 2);
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t end = characters.next(begin);
            const std::string_view one(text.data() + begin, end - begin);
            doubled += one;
            doubled += one;
            begin = end;
        }
        if (Characters(doubled).count() != 6) return std::nullopt; // joined pairs, e.g. regional flags
        text = std::move(doubled);
    } else if (count != 6) {
        return std::nullopt;
    }
    // Six characters that are all sign or hex digits are six bytes; anything else fails the parse.
    const auto value = parseUnsignedHex(text);
    if (!value) return std::nullopt;
    const double red = static_cast<double>((*value >> 16) & 0xFF) / 255;
    const double green = static_cast<double>((*value >> 8) & 0xFF) / 255;
    const double blue = static_cast<double>(*value & 0xFF) / 255;
    return Color(red, green, blue, 1);
}

Color Color::mixed(const Color& with, double fraction) const noexcept {
    return Color(red_ * (1 - fraction) + with.red_ * fraction, green_ * (1 - fraction) + with.green_ * fraction,
                 blue_ * (1 - fraction) + with.blue_ * fraction, 1);
}

Color Color::lighter(double by) const noexcept { return mixed(white(), by); }
Color Color::darker(double by) const noexcept { return mixed(black(), by); }

NSColor Color::nsColor() const noexcept { return NSColor::colorWithRed(red_, green_, blue_, opacity_); }

std::optional<NSColor> NSColor::blendedColorWithFraction(double f, const NSColor& y) const noexcept {
    return NSColor(red_ * (1 - f) + y.red_ * f, green_ * (1 - f) + y.green_ * f, blue_ * (1 - f) + y.blue_ * f,
                   alpha_ * (1 - f) + y.alpha_ * f);
}

double NSColor::perceivedBrightness() const noexcept {
    const NSColor c = usingSRGBColorSpace().value_or(*this);
    return 0.299 * c.red_ + 0.587 * c.green_ + 0.114 * c.blue_;
}

std::optional<NSColor> NSColor::blended(double with, const NSColor& of) const noexcept {
    return blendedColorWithFraction(with, of);
}

} // namespace Platform

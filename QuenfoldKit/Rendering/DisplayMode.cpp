/*
 * Maps the two display modes to the strings that store them and back; fromRawValue tries each case
 * and yields nothing for any other string.
 */
#include <QuenfoldKit/DisplayMode.hpp>

namespace QuenfoldKit {

// Any value other than rendered gives the raw mode's string.
std::string_view DisplayMode::rawValue() const noexcept { return value_ == rendered ? "渲染" : "编辑"; }

std::optional<DisplayMode> DisplayMode::fromRawValue(std::string_view raw) noexcept {
    for (DisplayMode mode : allCases()) {
        if (mode.rawValue() == raw) return mode;
    }
    return std::nullopt;
}

const std::array<DisplayMode, 2>& DisplayMode::allCases() noexcept {
    static constexpr std::array<DisplayMode, 2> all{DisplayMode::rendered, DisplayMode::raw};
    return all;
}

} // namespace QuenfoldKit

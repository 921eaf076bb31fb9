#pragma once
// How the host application shows a document: rendered, or as raw text for editing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace QuenfoldKit {

/// Raw values "渲染" (rendered) and "编辑" (raw).
class DisplayMode {
public:
    enum Value : std::uint8_t { rendered, raw };

    constexpr DisplayMode(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    std::string_view rawValue() const noexcept;
    /// The mode whose raw value equals `raw` exactly; none otherwise.
    static std::optional<DisplayMode> fromRawValue(std::string_view raw) noexcept;
    /// rendered, raw.
    static const std::array<DisplayMode, 2>& allCases() noexcept;

    friend constexpr bool operator==(DisplayMode, DisplayMode) noexcept = default;

private:
    Value value_;
};

} // namespace QuenfoldKit

template <>
struct std::hash<QuenfoldKit::DisplayMode> {
    std::size_t operator()(QuenfoldKit::DisplayMode m) const noexcept { return m.value(); }
};

#pragma once
// Universally unique identifiers: 128-bit values, made at random (version 4, RFC 4122 variant).

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    /// A fresh random UUID (version 4) from the system's random source.
    UUID();
    explicit constexpr UUID(const Bytes& bytes) noexcept : bytes_(bytes) {}

    const Bytes& bytes() const noexcept { return bytes_; }
    /// The upper four bits of byte 6.
    int version() const noexcept { return bytes_[6] >> 4; }
    /// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper-case hexadecimal in groups of 8-4-4-4-12.
    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend std::strong_ordering operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_;
};

} // namespace Platform

template <>
struct std::hash<Platform::UUID> {
    std::size_t operator()(const Platform::UUID& id) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : id.bytes()) h = h * 131 + b;
        return h;
    }
};

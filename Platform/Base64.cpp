#include "Platform/Base64.hpp"

#include <array>
#include <cstdint>

namespace Platform::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: one table look-up per half of a 3-byte group.
struct PairTable {
    std::array<char, 4096 * 2> chars{};
    constexpr PairTable() {
        for (std::size_t i = 0; i < 4096; ++i) {
            chars[2 * i] = alphabet[i >> 6];
            chars[2 * i + 1] = alphabet[i & 63];
        }
    }
};
constexpr PairTable pairs;

} // namespace

void appendEncoded(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + encodedLength(bytes.size()));
    char* dst = out.data() + start;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const char* table = pairs.chars.data();

    // Main loop: 12 input bytes -> 16 output characters per iteration.
    while (n >= 12) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t v = (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8) | src[2];
            const char* a = table + 2 * (v >> 12);
            const char* b = table + 2 * (v & 0xFFF);
            dst[0] = a[0];
            dst[1] = a[1];
            dst[2] = b[0];
            dst[3] = b[1];
            src += 3;
            dst += 4;
        }
        n -= 12;
    }
    while (n >= 3) {
        const std::uint32_t v = (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8) | src[2];
        const char* a = table + 2 * (v >> 12);
        const char* b = table + 2 * (v & 0xFFF);
        dst[0] = a[0];
        dst[1] = a[1];
        dst[2] = b[0];
        dst[3] = b[1];
        src += 3;
        dst += 4;
        n -= 3;
    }
    if (n == 1) {
        const std::uint32_t v = std::uint32_t(src[0]) << 16;
        dst[0] = alphabet[(v >> 18) & 63];
        dst[1] = alphabet[(v >> 12) & 63];
        dst[2] = '=';
        dst[3] = '=';
    } else if (n == 2) {
        const std::uint32_t v = (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8);
        dst[0] = alphabet[(v >> 18) & 63];
        dst[1] = alphabet[(v >> 12) & 63];
        dst[2] = alphabet[(v >> 6) & 63];
        dst[3] = '=';
    }
}

std::string encode(std::string_view bytes) {
    std::string out;
    appendEncoded(out, bytes);
    return out;
}

} // namespace Platform::Base64

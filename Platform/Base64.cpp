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

namespace {

// Encodes whole 3-byte groups of `src` (n a multiple of 3) into dst.
void encodeGroups(const unsigned char* src, std::size_t n, char* dst) {
    const char* table = pairs.chars.data();
    for (const unsigned char* endp = src + n; src != endp; src += 3, dst += 4) {
        const std::uint32_t v = (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8) | src[2];
        const char* a = table + 2 * (v >> 12);
        const char* b = table + 2 * (v & 0xFFF);
        dst[0] = a[0];
        dst[1] = a[1];
        dst[2] = b[0];
        dst[3] = b[1];
    }
}

} // namespace

void appendEncoded(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + encodedLength(bytes.size()));
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();

    // Encoded through a small cache-resident buffer and appended: growing the string first would
    // cost a pass that zero-fills the whole output.
    constexpr std::size_t chunkBytes = 3 * 1024;
    char buffer[chunkBytes / 3 * 4];
    while (n >= 3) {
        const std::size_t take = n >= chunkBytes ? chunkBytes : n / 3 * 3;
        encodeGroups(src, take, buffer);
        out.append(buffer, take / 3 * 4);
        src += take;
        n -= take;
    }
    if (n == 1) {
        const std::uint32_t v = std::uint32_t(src[0]) << 16;
        const char tail[4] = {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
        out.append(tail, 4);
    } else if (n == 2) {
        const std::uint32_t v = (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8);
        const char tail[4] = {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
        out.append(tail, 4);
    }
}

std::string encode(std::string_view bytes) {
    std::string out;
    appendEncoded(out, bytes);
    return out;
}

} // namespace Platform::Base64

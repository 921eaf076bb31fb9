#pragma once
// Base64 encoding: the standard alphabet (RFC 4648), "=" padding, no line breaks.

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::Base64 {

/// Length of the encoding of `byteCount` bytes.
constexpr std::size_t encodedLength(std::size_t byteCount) noexcept { return (byteCount + 2) / 3 * 4; }

/// The Base64 text of `bytes`.
std::string encode(std::string_view bytes);

/// Appends the Base64 text of `bytes` to `out` (one allocation at most).
void appendEncoded(std::string& out, std::string_view bytes);

} // namespace Platform::Base64

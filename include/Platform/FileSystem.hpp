#pragma once
// File existence tests and whole-file reads with the platform's read errors.

#include "Platform/Error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::FileSystem {

/// True when something (file or folder) exists at `path`; sets `*isDirectory` when given.
bool fileExists(std::string_view path, bool* isDirectory = nullptr);

/// The most bytes a read takes when its caller names no other limit.
inline constexpr std::size_t defaultReadLimit = std::size_t{64} << 20;

/// The whole file's bytes, at most `limit` of them. Fails with a Cocoa-domain read error (no
/// such file, no permission, or unknown, which covers a folder and anything else that is not a
/// regular file, such as a device, a FIFO or a socket, none of which is ever opened) whose user
/// information holds the message and the path; a file of more than `limit` bytes fails with the too-large error, and memory that
/// cannot be had with `outOfMemoryError()`. The size the system reports is only a hint: the
/// bytes are read in pieces, so a file that is larger or smaller than it says is read as it is.
Result<std::string> readFile(std::string_view path, std::size_t limit = defaultReadLimit);

/// The whole file as UTF-8 text, as `readFile`; ill-formed UTF-8 fails with the
/// inapplicable-encoding error.
Result<std::string> readUTF8File(std::string_view path, std::size_t limit = defaultReadLimit);

} // namespace Platform::FileSystem

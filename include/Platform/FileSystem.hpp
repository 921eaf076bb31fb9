#pragma once
// File existence tests and whole-file reads with the platform's read errors.

#include "Platform/Error.hpp"

#include <string>
#include <string_view>

namespace Platform::FileSystem {

/// True when something (file or folder) exists at `path`; sets `*isDirectory` when given.
bool fileExists(std::string_view path, bool* isDirectory = nullptr);

/// The whole file's bytes. Fails with a Cocoa-domain read error (no such file, no permission,
/// or unknown, which covers a folder and anything else that is not a regular file, such as a
/// device or a FIFO) whose user information holds the message and the path.
Result<std::string> readFile(std::string_view path);

/// The whole file as UTF-8 text; ill-formed UTF-8 fails with the inapplicable-encoding error.
Result<std::string> readUTF8File(std::string_view path);

} // namespace Platform::FileSystem

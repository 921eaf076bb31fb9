#pragma once
// Stopping the process on a programming error, with the report the platform prints.

#include <string_view>

namespace Platform {

/// Writes "Fatal error: MESSAGE" to stderr and aborts.
[[noreturn]] void fatalError(std::string_view message);

/// The stop for a disabled initialiser: "Fatal error: Use of unimplemented initializer
/// 'INITIALIZER' for class 'CLASS'", then abort. Classes that need arguments call this from
/// the plain constructor they must not offer.
[[noreturn]] void unimplementedInitializer(std::string_view className, std::string_view initializer);

} // namespace Platform

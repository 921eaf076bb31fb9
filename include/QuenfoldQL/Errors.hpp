#pragma once
// The preview extension's own error objects and its system logger.

#include "Platform/Error.hpp"
#include "Platform/Log.hpp"

#include <cstdint>

namespace QuenfoldQL {

/// Codes of the errors the extension reports itself; their domain is the extension's bundle
/// identifier (`QuenfoldKit::extensionBundleIdentifier`).
enum class ErrorCode : std::int64_t {
    previewDisabled = 1,       ///< "Quick Look preview is disabled", to the preview's completion
    webViewNotInitialized = 2, ///< "WebView not initialized", to the preview's completion
    invalidScheme = 3,         ///< "Invalid scheme", to a resource request of another scheme
};

/// The message of `code`.
const char* errorMessage(ErrorCode code) noexcept;

/// The error object of `code`: the extension's domain, the code, and the message as the only
/// entry of the user information (under the localized-description key).
Platform::Error makeError(ErrorCode code);

/// The extension's logger (category "PreviewProvider"), made on first use.
const Platform::Logger& previewLogger();

} // namespace QuenfoldQL

/*
 * Maps preview error codes to fixed English messages and wraps them as platform errors under the
 * extension's bundle identifier. Also provides the preview provider's one shared logger.
 */
#include "QuenfoldQL/Errors.hpp"

#include "QuenfoldKit/Identifiers.hpp"

namespace QuenfoldQL {

const char* errorMessage(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::previewDisabled: return "Quick Look preview is disabled";
    case ErrorCode::webViewNotInitialized: return "WebView not initialized";
    case ErrorCode::invalidScheme: return "Invalid scheme";
    }
    // Reached only for a value outside the listed codes, which gets an empty message.
    return "";
}

Platform::Error makeError(ErrorCode code) {
    return Platform::Error{QuenfoldKit::extensionBundleIdentifier, static_cast<std::int64_t>(code),
                           {{Platform::localizedDescriptionKey, errorMessage(code)}}};
}

const Platform::Logger& previewLogger() {
    static const Platform::Logger logger(QuenfoldKit::extensionBundleIdentifier, "PreviewProvider");
    return logger;
}

} // namespace QuenfoldQL

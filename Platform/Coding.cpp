/*
 * Builds the errors that coding reports, and encodes a raw value as one string. An error gets a
 * generic message chosen by its code, the coding path joined with dots, and the caller's debug
 * description, each under its own userInfo key.
 */
#include "Platform/Coding.hpp"

namespace Platform {

Error makeCodingError(CodingErrorCode code, const std::vector<std::string>& codingPath,
                      std::string_view debugDescription) {
    std::string message;
    switch (code) {
    case encodingInvalidValueError:
        message = "The data couldn't be written because it isn't in the correct format.";
        break;
    case decodingKeyNotFoundError:
    case decodingValueNotFoundError:
        message = "The data couldn't be read because it is missing.";
        break;
    default:
        message = "The data couldn't be read because it isn't in the correct format.";
        break;
    }
    std::string path;
    // e.g. the path {"items", "0", "name"} becomes "items.0.name"; an empty path gives an empty
    // string.
    for (const auto& key : codingPath) {
        if (!path.empty()) path += '.';
        path += key;
    }
    Error error{codingErrorDomain, code, {}};
    error.userInfo[localizedDescriptionKey] = std::move(message);
    error.userInfo[codingPathErrorKey] = std::move(path);
    error.userInfo[debugDescriptionErrorKey] = std::string(debugDescription);
    return error;
}

Result<void> encodeRawValue(Encoder& encoder, std::string_view rawValue) {
    auto container = encoder.singleValueContainer();
    if (!container) return container.error();
    return (*container)->encodeString(rawValue);
}

} // namespace Platform

#pragma once
// A JSON coder behind the keyed-coding interface (nlohmann-json). Records become JSON objects,
// single values JSON scalars. Errors are coding errors (Coding.hpp) naming the path of keys.

#include "Platform/Coding.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Platform::JSON {

/// An encoder that writes into `target`, which must outlive it and everything opened from it.
std::unique_ptr<Encoder> makeEncoder(nlohmann::json& target);
/// A decoder that reads `source`, which must outlive it and everything opened from it.
std::unique_ptr<Decoder> makeDecoder(const nlohmann::json& source);

/// The error for a top-level value that wrote nothing.
Error nothingEncodedError(std::string_view typeName);
/// The error for a text that is not JSON.
Error invalidJSONError(std::string_view parserMessage);

/// The JSON value of `value`.
template <class T>
Result<nlohmann::json> encodeToJSON(const T& value) {
    nlohmann::json target(nlohmann::json::value_t::discarded); // "nothing written yet"
    auto encoder = makeEncoder(target);
    if (auto written = Codable<T>::encode(value, *encoder); !written) return written.error();
    if (target.is_discarded()) return nothingEncodedError("value");
    return target;
}

/// Compact JSON text, keys in sorted order; ill-formed UTF-8 in a text becomes U+FFFD rather
/// than an exception.
std::string dump(const nlohmann::json& json);

/// The JSON text of `value`.
template <class T>
Result<std::string> encode(const T& value) {
    auto json = encodeToJSON(value);
    if (!json) return json.error();
    return dump(*json);
}

template <class T>
Result<T> decode(const nlohmann::json& source) {
    auto decoder = makeDecoder(source);
    return Codable<T>::decode(*decoder);
}

/// Reads `text` as JSON and decodes a T from it; text that is not JSON is a data-corruption error.
template <class T>
Result<T> decode(std::string_view text) {
    nlohmann::json source = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (source.is_discarded()) return invalidJSONError("The given data was not valid JSON.");
    return decode<T>(source);
}

} // namespace Platform::JSON

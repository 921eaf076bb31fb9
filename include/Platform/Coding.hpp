#pragma once
// Keyed coding of records. Record code writes and reads through the abstract encoders, decoders
// and containers below; the coder behind them (JSON in JSONCoding.hpp, or any other) owns the
// byte format and reports its own errors, which the record code passes on unchanged.
//
// A type T is codable when Codable<T> has
//     static Result<void> encode(const T&, Encoder&);
//     static Result<T> decode(const Decoder&);
// The primary template forwards to the members `value.encode(encoder)` and `T::decode(decoder)`;
// enumerations stored as their raw-value text specialise it with encodeRawValue/decodeRawValue.

#include "Platform/Error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// Domain of the coding errors that the platform's coders report.
inline constexpr const char* codingErrorDomain = "Platform.CodingError";
enum CodingErrorCode : std::int64_t {
    /// A value that the format cannot hold (for example a non-finite number in JSON).
    encodingInvalidValueError = 1,
    /// A value of another kind than the one asked for.
    decodingTypeMismatchError = 2,
    /// Null where a value is required.
    decodingValueNotFoundError = 3,
    /// A required key that the record does not hold.
    decodingKeyNotFoundError = 4,
    /// Data that is not valid for the value read (a bad raw value, a number that does not fit).
    decodingDataCorruptedError = 5,
};
/// User-information keys of coding errors: the path of keys to the value, joined by ".", and a
/// description meant for developers. The message is under `localizedDescriptionKey`.
inline constexpr const char* codingPathErrorKey = "codingPath";
inline constexpr const char* debugDescriptionErrorKey = "debugDescription";

/// A coding error of the platform's coders: `code`, the path of keys to the value, a description.
Error makeCodingError(CodingErrorCode code, const std::vector<std::string>& codingPath,
                      std::string_view debugDescription);

class Encoder;
class Decoder;

template <class T>
struct Codable {
    static Result<void> encode(const T& value, Encoder& encoder) { return value.encode(encoder); }
    static Result<T> decode(const Decoder& decoder) { return T::decode(decoder); }
};

// ---- encoding ------------------------------------------------------------------------------

/// One single value, written without a key of its own.
class SingleValueEncodingContainer {
public:
    virtual ~SingleValueEncodingContainer() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    virtual Result<void> encodeNil() = 0;
    virtual Result<void> encodeBool(bool value) = 0;
    virtual Result<void> encodeInt64(std::int64_t value) = 0;
    virtual Result<void> encodeDouble(double value) = 0;
    virtual Result<void> encodeString(std::string_view value) = 0;
};

/// A record of values under text keys.
class KeyedEncodingContainer {
public:
    virtual ~KeyedEncodingContainer() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    virtual Result<void> encodeNil(std::string_view key) = 0;
    virtual Result<void> encodeBool(std::string_view key, bool value) = 0;
    virtual Result<void> encodeInt64(std::string_view key, std::int64_t value) = 0;
    virtual Result<void> encodeDouble(std::string_view key, double value) = 0;
    virtual Result<void> encodeString(std::string_view key, std::string_view value) = 0;
    /// An encoder whose value is stored directly under `key` (a single value stays a single
    /// value, not a nested record).
    virtual std::unique_ptr<Encoder> encoderForKey(std::string_view key) = 0;

    /// Writes nothing at all (no key, no null) when the value is absent.
    Result<void> encodeStringIfPresent(std::string_view key, const std::optional<std::string>& value) {
        return value ? encodeString(key, *value) : Result<void>{};
    }
    Result<void> encodeInt64IfPresent(std::string_view key, const std::optional<std::int64_t>& value) {
        return value ? encodeInt64(key, *value) : Result<void>{};
    }
    /// Lets a codable value write itself under `key`.
    template <class T>
    Result<void> encodeValue(std::string_view key, const T& value);
    template <class T>
    Result<void> encodeValueIfPresent(std::string_view key, const std::optional<T>& value) {
        return value ? encodeValue(key, *value) : Result<void>{};
    }
};

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    /// The keyed container of this encoder's value; opening it again gives the same record.
    virtual Result<std::unique_ptr<KeyedEncodingContainer>> keyedContainer() = 0;
    virtual Result<std::unique_ptr<SingleValueEncodingContainer>> singleValueContainer() = 0;
};

template <class T>
Result<void> KeyedEncodingContainer::encodeValue(std::string_view key, const T& value) {
    auto encoder = encoderForKey(key);
    return Codable<T>::encode(value, *encoder);
}

// ---- decoding ------------------------------------------------------------------------------

class SingleValueDecodingContainer {
public:
    virtual ~SingleValueDecodingContainer() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    /// True when the value is null.
    virtual bool decodeNil() const = 0;
    virtual Result<bool> decodeBool() const = 0;
    virtual Result<std::int64_t> decodeInt64() const = 0;
    virtual Result<double> decodeDouble() const = 0;
    virtual Result<std::string> decodeString() const = 0;
    /// The coder's data-corruption error for this value, with `debugDescription`.
    virtual Error dataCorruptedError(std::string_view debugDescription) const = 0;
};

class KeyedDecodingContainer {
public:
    virtual ~KeyedDecodingContainer() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    /// The keys of the stored record, in the coder's order.
    virtual std::vector<std::string> allKeys() const = 0;
    virtual bool contains(std::string_view key) const = 0;
    /// True when the value under `key` is null; the coder's error when the key is missing.
    virtual Result<bool> decodeNil(std::string_view key) const = 0;
    /// Each fails with the coder's error when the key is missing, the value is null or of
    /// another kind.
    virtual Result<bool> decodeBool(std::string_view key) const = 0;
    virtual Result<std::int64_t> decodeInt64(std::string_view key) const = 0;
    virtual Result<double> decodeDouble(std::string_view key) const = 0;
    virtual Result<std::string> decodeString(std::string_view key) const = 0;
    /// A decoder over the value under `key`; the coder's error when the key is missing.
    virtual Result<std::unique_ptr<Decoder>> decoderForKey(std::string_view key) const = 0;

    /// Absent when the key is missing or its value is null; an error when the value is present
    /// with another kind.
    Result<std::optional<std::string>> decodeStringIfPresent(std::string_view key) const {
        return decodeIfPresent<std::string>(key, [&] { return decodeString(key); });
    }
    Result<std::optional<std::int64_t>> decodeInt64IfPresent(std::string_view key) const {
        return decodeIfPresent<std::int64_t>(key, [&] { return decodeInt64(key); });
    }
    /// Lets a codable value read itself from `key`.
    template <class T>
    Result<T> decodeValue(std::string_view key) const;
    template <class T>
    Result<std::optional<T>> decodeValueIfPresent(std::string_view key) const {
        return decodeIfPresent<T>(key, [&] { return decodeValue<T>(key); });
    }

private:
    template <class T, class Read>
    Result<std::optional<T>> decodeIfPresent(std::string_view key, Read read) const {
        if (!contains(key)) return std::optional<T>{};
        auto isNull = decodeNil(key);
        if (!isNull) return isNull.error();
        if (*isNull) return std::optional<T>{};
        auto value = read();
        if (!value) return value.error();
        return std::optional<T>(std::move(*value));
    }
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual std::vector<std::string> codingPath() const = 0;
    /// The keyed container of this decoder's value; the coder's error when it is no record.
    virtual Result<std::unique_ptr<KeyedDecodingContainer>> keyedContainer() const = 0;
    virtual Result<std::unique_ptr<SingleValueDecodingContainer>> singleValueContainer() const = 0;
};

template <class T>
Result<T> KeyedDecodingContainer::decodeValue(std::string_view key) const {
    auto decoder = decoderForKey(key);
    if (!decoder) return decoder.error();
    return Codable<T>::decode(**decoder);
}

// ---- enumerations stored as their raw-value text -------------------------------------------

/// Writes `rawValue` as the encoder's single text value.
Result<void> encodeRawValue(Encoder& encoder, std::string_view rawValue);

/// Reads one single text value and turns it into a case with `fromRawValue`; a text that gives
/// none is the decoder's data-corruption error. `typeName` only names the type in that error.
template <class E, class FromRawValue>
Result<E> decodeRawValue(const Decoder& decoder, FromRawValue fromRawValue, std::string_view typeName) {
    auto container = decoder.singleValueContainer();
    if (!container) return container.error();
    auto text = (*container)->decodeString();
    if (!text) return text.error();
    if (std::optional<E> value = fromRawValue(*text)) return *value;
    return (*container)->dataCorruptedError("Cannot initialize " + std::string(typeName) +
                                            " from invalid String value " + *text);
}

} // namespace Platform

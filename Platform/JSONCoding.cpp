/*
 * Adapts nlohmann::json to the coding interfaces. Encoding writes into a caller-owned root:
 * encoders and containers keep the root pointer and a path of keys, and walk that path again on
 * every write, so a record replaced meanwhile yields an error instead of a dangling pointer.
 * Decoding reads a caller-owned const tree through pointers to its nodes, type-checking every
 * access and turning nulls, mismatches and missing keys into coding errors whose path names where
 * they occurred. Both roots must outlive every encoder, decoder and container made from them.
 */
#include "Platform/JSONCoding.hpp"

#include <cmath>
#include <limits>

namespace Platform::JSON {

namespace {

using json = nlohmann::json;
using Path = std::vector<std::string>;

// Takes the path by value, so the caller's path stays as it was and only the copy gains the key.
Path appending(Path path, std::string_view key) {
    path.emplace_back(key);
    return path;
}

// Names a value's kind for mismatch messages; signed, unsigned and floating numbers all read as "a
// number".
const char* kindOf(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "bool";
    case json::value_t::object: return "a dictionary";
    case json::value_t::array: return "an array";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    default: return "data";
    }
}

// e.g. expecting "Bool" and finding 3 gives "Expected to decode Bool but found a number instead."
Error mismatch(const Path& path, std::string_view expected, const json& found) {
    return makeCodingError(decodingTypeMismatchError, path,
                           "Expected to decode " + std::string(expected) + " but found " + kindOf(found) +
                               " instead.");
}
Error nullFound(const Path& path, std::string_view expected) {
    return makeCodingError(decodingValueNotFoundError, path,
                           "Expected " + std::string(expected) + " value but found null instead.");
}

// ---- reading one JSON value as a given kind (no exceptions: every access is type-checked) ----

Result<std::string> readString(const json& v, const Path& path) {
    // Null is tested before the type, so a null reports a missing value rather than a type
    // mismatch; each reader below keeps that order.
    if (v.is_null()) return nullFound(path, "String");
    if (!v.is_string()) return mismatch(path, "String", v);
    return v.get_ref<const std::string&>();
}

Result<bool> readBool(const json& v, const Path& path) {
    if (v.is_null()) return nullFound(path, "Bool");
    if (!v.is_boolean()) return mismatch(path, "Bool", v);
    return v.get<bool>();
}

Result<std::int64_t> readInt64(const json& v, const Path& path) {
    if (v.is_null()) return nullFound(path, "Int64");
    // nlohmann stores parsed non-negative integers as unsigned, and is_number_integer is true for
    // both kinds, so the signed case has to exclude unsigned.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // e.g. 9223372036854775807 converts, while 9223372036854775808 fails as corrupted data
        // rather than wrapping negative.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
        return makeCodingError(decodingDataCorruptedError, path,
                               "Parsed JSON number <" + std::to_string(u) + "> does not fit in Int64.");
    }
    if (v.is_number_float()) {
        // Only an integral value that fits converts; the range test comes first, since converting
        // a double outside the integer's range is undefined.
        const double d = v.get<double>();
        // The upper bound is exclusive because 2^63 is just past the range, while -2^63 is exactly
        // representable and allowed; e.g. 3.0 gives 3 and 3.5 fails.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        return makeCodingError(decodingDataCorruptedError, path,
                               "Parsed JSON number <" + v.dump() + "> does not fit in Int64.");
    }
    return mismatch(path, "Int64", v);
}

Result<double> readDouble(const json& v, const Path& path) {
    if (v.is_null()) return nullFound(path, "Double");
    // Every number kind is accepted, integers included, and converted to double, so very large
    // integers may round.
    if (!v.is_number()) return mismatch(path, "Double", v);
    return v.get<double>();
}

// ---- encoding ----

// Encoders and containers hold the root and the path of keys to their value, and look the value
// up again on every write. A record may be overwritten by its parent after a container was opened
// on it; the walk then finds no record and the write fails, where a kept pointer would dangle.
json* resolve(json* root, const Path& path, std::size_t length) {
    json* node = root;
    for (std::size_t i = 0; i < length; ++i) {
        // A non-object step has no keyed child to follow, so the path is treated as leading
        // nowhere.
        if (!node->is_object()) return nullptr;
        auto it = node->find(path[i]);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

Error invalidValue(const Path& path, std::string_view what) {
    return makeCodingError(encodingInvalidValueError, path, what);
}

Error staleRecord(const Path& path) {
    return invalidValue(path, "The record of this container was replaced by another value.");
}

// The value at `path`, made when missing; `wasSet` tells whether it existed before (the root
// counts as missing while it is discarded). None when the path no longer leads to a record.
json* slot(json* root, const Path& path, bool& wasSet) {
    // An empty path is the root itself; a discarded root stands for nothing written yet.
    if (path.empty()) {
        wasSet = !root->is_discarded();
        return root;
    }
    json* parent = resolve(root, path, path.size() - 1);
    if (!parent || !parent->is_object()) return nullptr;
    wasSet = parent->contains(path.back());
    // operator[] inserts a null under a missing key, so the slot always exists on return and the
    // caller overwrites or initialises it.
    return &(*parent)[path.back()];
}

class KeyedEncoder final : public KeyedEncodingContainer {
public:
    KeyedEncoder(json* root, Path path) : root_(root), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }

    Result<void> encodeNil(std::string_view key) override { return put(key, json(nullptr)); }
    Result<void> encodeBool(std::string_view key, bool value) override { return put(key, json(value)); }
    Result<void> encodeInt64(std::string_view key, std::int64_t value) override { return put(key, json(value)); }
    Result<void> encodeDouble(std::string_view key, double value) override {
        // NaN and the infinities have no JSON form, so they are refused, with the key added to the
        // reported path.
        if (!std::isfinite(value))
            return invalidValue(appending(path_, key), "Unable to encode a non-finite number directly in JSON.");
        return put(key, json(value));
    }
    Result<void> encodeString(std::string_view key, std::string_view value) override {
        return put(key, json(std::string(value)));
    }
    std::unique_ptr<Encoder> encoderForKey(std::string_view key) override;

private:
    Result<void> put(std::string_view key, json value) {
        // The container's own record must still resolve to an object; a parent that overwrote it
        // with another value after this container opened is caught here.
        json* record = resolve(root_, path_, path_.size());
        if (!record || !record->is_object()) return staleRecord(path_);
        (*record)[std::string(key)] = std::move(value);
        return {};
    }
    json* root_;
    Path path_;
};

class SingleEncoder final : public SingleValueEncodingContainer {
public:
    SingleEncoder(json* root, Path path) : root_(root), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }
    Result<void> encodeNil() override { return put(json(nullptr)); }
    Result<void> encodeBool(bool value) override { return put(json(value)); }
    Result<void> encodeInt64(std::int64_t value) override { return put(json(value)); }
    Result<void> encodeDouble(double value) override {
        if (!std::isfinite(value)) return invalidValue(path_, "Unable to encode a non-finite number directly in JSON.");
        return put(json(value));
    }
    Result<void> encodeString(std::string_view value) override { return put(json(std::string(value))); }

private:
    Result<void> put(json value) {
        bool wasSet = false;
        json* node = slot(root_, path_, wasSet);
        if (!node) return staleRecord(path_);
        *node = std::move(value);
        return {};
    }
    json* root_;
    Path path_;
};

class JSONEncoder final : public Encoder {
public:
    JSONEncoder(json* root, Path path) : root_(root), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }

    Result<std::unique_ptr<KeyedEncodingContainer>> keyedContainer() override {
        bool wasSet = false;
        json* node = slot(root_, path_, wasSet);
        if (!node) return staleRecord(path_);
        // A fresh slot becomes an empty object, while an existing object is kept, so two keyed
        // containers opened on one path add to the same record.
        if (!wasSet) *node = json::object();
        // e.g. after an Int64 was written here through a single-value container, asking for a
        // keyed container fails at this check.
        if (!node->is_object())
            return invalidValue(path_, "A keyed container was asked for a value that already holds a single value.");
        return std::unique_ptr<KeyedEncodingContainer>(std::make_unique<KeyedEncoder>(root_, path_));
    }
    Result<std::unique_ptr<SingleValueEncodingContainer>> singleValueContainer() override {
        // Nothing in the tree changes here; the slot is only made on the container's first write.
        return std::unique_ptr<SingleValueEncodingContainer>(std::make_unique<SingleEncoder>(root_, path_));
    }

private:
    json* root_;
    Path path_;
};

std::unique_ptr<Encoder> KeyedEncoder::encoderForKey(std::string_view key) {
    // The child encoder gets only the extended path; nothing appears under the key until it opens
    // a keyed container or writes a value.
    return std::make_unique<JSONEncoder>(root_, appending(path_, key));
}

// ---- decoding ----

class JSONDecoder;

class KeyedDecoder final : public KeyedDecodingContainer {
public:
    // The record is an object whenever this is built through JSONDecoder::keyedContainer, which
    // checks that first.
    KeyedDecoder(const json* record, Path path) : record_(record), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }
    std::vector<std::string> allKeys() const override {
        std::vector<std::string> keys;
        // Keys come back in the object's own order, which for the default nlohmann::json map is
        // sorted, not insertion order.
        for (const auto& item : record_->items()) keys.push_back(item.key());
        return keys;
    }
    bool contains(std::string_view key) const override { return record_->contains(std::string(key)); }
    // A missing key is an error, a key holding null reports true, and any other value reports
    // false.
    Result<bool> decodeNil(std::string_view key) const override {
        const json* v = find(key);
        if (!v) return keyNotFound(key);
        return v->is_null();
    }
    Result<bool> decodeBool(std::string_view key) const override { return read(key, readBool); }
    Result<std::int64_t> decodeInt64(std::string_view key) const override { return read(key, readInt64); }
    Result<double> decodeDouble(std::string_view key) const override { return read(key, readDouble); }
    Result<std::string> decodeString(std::string_view key) const override { return read(key, readString); }
    Result<std::unique_ptr<Decoder>> decoderForKey(std::string_view key) const override;

private:
    const json* find(std::string_view key) const {
        auto it = record_->find(std::string(key));
        return it == record_->end() ? nullptr : &*it;
    }
    Error keyNotFound(std::string_view key) const {
        return makeCodingError(decodingKeyNotFoundError, appending(path_, key),
                               "No value associated with key \"" + std::string(key) + "\".");
    }
    // A missing key fails before the reader runs, and the reader gets the path with the key added
    // so its errors point at the value itself.
    template <class T>
    Result<T> read(std::string_view key, Result<T> (*reader)(const json&, const Path&)) const {
        const json* v = find(key);
        if (!v) return keyNotFound(key);
        return reader(*v, appending(path_, key));
    }
    const json* record_;
    Path path_;
};

class SingleDecoder final : public SingleValueDecodingContainer {
public:
    SingleDecoder(const json* value, Path path) : value_(value), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }
    // Unlike the keyed form this cannot fail, since the value always exists; it only tells whether
    // it is null.
    bool decodeNil() const override { return value_->is_null(); }
    Result<bool> decodeBool() const override { return readBool(*value_, path_); }
    Result<std::int64_t> decodeInt64() const override { return readInt64(*value_, path_); }
    Result<double> decodeDouble() const override { return readDouble(*value_, path_); }
    Result<std::string> decodeString() const override { return readString(*value_, path_); }
    Error dataCorruptedError(std::string_view debugDescription) const override {
        return makeCodingError(decodingDataCorruptedError, path_, debugDescription);
    }

private:
    const json* value_;
    Path path_;
};

class JSONDecoder final : public Decoder {
public:
    JSONDecoder(const json* value, Path path) : value_(value), path_(std::move(path)) {}
    Path codingPath() const override { return path_; }
    Result<std::unique_ptr<KeyedDecodingContainer>> keyedContainer() const override {
        // Null is told apart from other non-objects so it reports a missing value rather than a
        // type mismatch.
        if (value_->is_null())
            return makeCodingError(decodingValueNotFoundError, path_,
                                   "Cannot get keyed decoding container -- found null value instead.");
        if (!value_->is_object()) return mismatch(path_, "a record", *value_);
        return std::unique_ptr<KeyedDecodingContainer>(std::make_unique<KeyedDecoder>(value_, path_));
    }
    Result<std::unique_ptr<SingleValueDecodingContainer>> singleValueContainer() const override {
        // No check at this point; every decode call on the container does its own type checks.
        return std::unique_ptr<SingleValueDecodingContainer>(std::make_unique<SingleDecoder>(value_, path_));
    }

private:
    const json* value_;
    Path path_;
};

Result<std::unique_ptr<Decoder>> KeyedDecoder::decoderForKey(std::string_view key) const {
    const json* v = find(key);
    if (!v) return keyNotFound(key);
    // The child decoder points into the same source tree, which therefore has to outlive it as
    // well.
    return std::unique_ptr<Decoder>(std::make_unique<JSONDecoder>(v, appending(path_, key)));
}

} // namespace

std::unique_ptr<Encoder> makeEncoder(nlohmann::json& target) {
    // At the root, a keyed container opens only if the target is discarded or already an object: a
    // default null json counts as already set, and keyedContainer then refuses it.
    return std::make_unique<JSONEncoder>(&target, Path{});
}

std::unique_ptr<Decoder> makeDecoder(const nlohmann::json& source) {
    return std::make_unique<JSONDecoder>(&source, Path{});
}

Error nothingEncodedError(std::string_view typeName) {
    // Reported with an empty path, since it concerns the top level as a whole.
    return makeCodingError(encodingInvalidValueError, {},
                           "Top-level " + std::string(typeName) + " did not encode any values.");
}

Error invalidJSONError(std::string_view parserMessage) {
    return makeCodingError(decodingDataCorruptedError, {}, parserMessage);
}

std::string dump(const nlohmann::json& json) {
    // Compact output (indent -1) with non-ASCII kept as UTF-8; invalid UTF-8 in strings is
    // replaced with U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace Platform::JSON

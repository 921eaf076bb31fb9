#pragma once
// Error objects: a domain, a code and user information (text values by key).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Platform {

/// Key of the human-readable message in an error's user information.
inline constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";
/// Key of the file path that a file error is about.
inline constexpr const char* filePathErrorKey = "NSFilePath";

/// Domain and codes of the platform's file errors.
inline constexpr const char* cocoaErrorDomain = "NSCocoaErrorDomain";
enum CocoaErrorCode : std::int64_t {
    fileReadUnknownError = 256,
    fileReadNoPermissionError = 257,
    fileReadNoSuchFileError = 260,
    fileReadInapplicableStringEncodingError = 261,
    fileReadTooLargeError = 263,
};
/// Domain of the errors of the system's own calls, coded by `errno` values.
inline constexpr const char* posixErrorDomain = "NSPOSIXErrorDomain";
/// Domain and codes of the platform's URL-loading errors.
inline constexpr const char* urlErrorDomain = "NSURLErrorDomain";
enum URLErrorCode : std::int64_t { badURL = -1000 };

struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::map<std::string, std::string> userInfo;

    /// The message under `localizedDescriptionKey`, or a generic text naming domain and code.
    std::string localizedDescription() const;

    friend bool operator==(const Error&, const Error&) = default;
};

/// The error for memory that could not be had: POSIX domain, code ENOMEM, the message "The
/// operation couldn’t be completed. Cannot allocate memory." Work that runs out of memory ends
/// with it instead of ending the process. Always the same object, made while the program starts,
/// so that giving it by reference needs no memory; a copy does, so work that hands the error on by
/// value copies it before the allocations that may fail, and moves the copy on.
const Error& outOfMemoryError() noexcept;

/// A value or the error that prevented it.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}
    bool ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const Error& error() const { return error_; }

private:
    std::optional<T> value_;
    Error error_;
};

/// Success without a value, or the error that prevented it. `return {};` reports success.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}
    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

} // namespace Platform

#pragma once
// What every part of the WebKitGTK backend shares: ownership of GLib objects and the backend's
// own errors. Private to the backend.

#include "Platform/Error.hpp"

#include <glib-object.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Web {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

/// One reference to a GObject, dropped with the pointer. Locals use g_autoptr; this is for
/// members and records that outlive a scope.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// A reference of our own to `object`: sinks a floating one, else adds one.
template <class T>
GObjectPtr<T> retainObject(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

/// Takes over the reference that a constructor returned.
template <class T>
GObjectPtr<T> adoptObject(T* object) {
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};

inline constexpr const char* errorDomain = "Platform.Web";

/// This backend's own failures, in `errorDomain`.
enum class ErrorCode : std::int64_t {
    requestUnanswered = 1,
    finishedWithoutResponse = 2,
    noHandler = 3,
    javaScriptFailed = 4,
    snapshotFailed = 5,
    pngEncodingFailed = 6,
    fenceUnavailable = 7,
    baseFolderNotUTF8 = 8,
    answersWaiting = 9,
    requestsBeyondBudget = 10,
    answersBeyondBudget = 11,
    webProcessExtensionMissing = 12,
};

Error makeError(ErrorCode code, std::map<std::string, std::string> userInfo = {});
Error makeError(ErrorCode code, const char* description);
/// GLib's error as ours, with the failing address when there is one.
Error toError(const GError* error, const char* failingURI = nullptr);
GError* toGError(const Error& error);

bool equalIgnoringASCIICase(std::string_view a, std::string_view b);

/// A positive whole number from the environment variable `name`, in builds with tests only (they
/// lower a bound, so that a test need not reach the real one); none otherwise.
std::optional<long> testSetting(const char* name);

} // namespace Platform::Web

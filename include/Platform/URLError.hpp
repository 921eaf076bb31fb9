#pragma once
// The platform's URL-loading errors.

#include "Platform/Error.hpp"

namespace Platform {

/// A URL-loading error with `code` and empty user information: no description, no failing address.
inline Error makeURLError(URLErrorCode code) { return Error{urlErrorDomain, code, {}}; }

} // namespace Platform

#pragma once
// Security-scoped access to files. Linux has none: by default no access ever starts, and files
// are read with the process's ordinary rights. Tests install a recording implementation.

#include "Platform/URL.hpp"

#include <memory>

namespace Platform {

class SecurityScopedAccess {
public:
    virtual ~SecurityScopedAccess() = default;
    /// Starts access to `url`; true when it started (and must be ended with `stopAccessing`).
    virtual bool startAccessing(const URL& url) = 0;
    virtual void stopAccessing(const URL& url) = 0;
};

/// Installs `access` for the whole process; an empty pointer restores the default.
void setSecurityScopedAccess(std::shared_ptr<SecurityScopedAccess> access);

/// Through the installed implementation; any thread.
bool startAccessingSecurityScopedResource(const URL& url);
void stopAccessingSecurityScopedResource(const URL& url);

} // namespace Platform

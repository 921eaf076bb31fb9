#include "Platform/SecurityScope.hpp"

#include <mutex>

namespace Platform {

namespace {

std::mutex accessMutex;
std::shared_ptr<SecurityScopedAccess>& installedAccess() {
    static std::shared_ptr<SecurityScopedAccess> access;
    return access;
}

std::shared_ptr<SecurityScopedAccess> currentAccess() {
    std::lock_guard lock(accessMutex);
    return installedAccess();
}

} // namespace

void setSecurityScopedAccess(std::shared_ptr<SecurityScopedAccess> access) {
    std::lock_guard lock(accessMutex);
    installedAccess() = std::move(access);
}

bool startAccessingSecurityScopedResource(const URL& url) {
    // Without an installed implementation there is no scope to enter: ordinary paths never start.
    auto access = currentAccess();
    return access ? access->startAccessing(url) : false;
}

void stopAccessingSecurityScopedResource(const URL& url) {
    if (auto access = currentAccess()) access->stopAccessing(url);
}

} // namespace Platform

/*
 * Picks the appearance name for drawing: QF_APPEARANCE set to exactly "dark" or "light" wins, else
 * an installable source function answers, else the Aqua name. The source sits in a mutex-guarded
 * static, so it can be installed and read from different threads.
 */
#include "Platform/Appearance.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Platform {

namespace {

std::mutex sourceMutex;
Appearance::Source& installedSource() {
    static Appearance::Source source;
    return source;
}

} // namespace

Appearance Appearance::currentDrawingAppearance() {
    if (const char* forced = std::getenv("QF_APPEARANCE")) {
        if (std::string_view(forced) == "dark") return Appearance(appearanceNameDarkAqua);
        if (std::string_view(forced) == "light") return Appearance(appearanceNameAqua);
    }
    Source source;
    {
        std::lock_guard lock(sourceMutex);
        // Copied under the lock and called after it is released, so a source that itself installs
        // another source does not deadlock on the non-recursive mutex.
        source = installedSource();
    }
    return Appearance(source ? source() : std::string(appearanceNameAqua));
}

void Appearance::setSystemAppearanceSource(Source source) {
    std::lock_guard lock(sourceMutex);
    installedSource() = std::move(source);
}

std::optional<std::string> Appearance::bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const {
    if (std::find(names.begin(), names.end(), name_) == names.end()) return std::nullopt;
    return name_;
}

} // namespace Platform

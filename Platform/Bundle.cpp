/*
 * Finds the running program's bundle from its executable path, read from /proc/self/exe. An
 * executable in a MacOS folder inside a Contents folder makes the folder above Contents the
 * bundle, with Contents/Resources as its resources only if that directory exists; otherwise the
 * executable's folder is both. The result is computed once, and an override set under a mutex
 * shadows it while present.
 */
#include "Platform/Bundle.hpp"

#include "Platform/FileSystem.hpp"

#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // e.g. "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A link that fills the whole buffer may have been cut short, since readlink reports no
        // full length, so the buffer doubles and the read repeats.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::mutex overrideMutex;
std::optional<Bundle>& overridden() {
    static std::optional<Bundle> bundle;
    return bundle;
}

} // namespace

Bundle Bundle::forExecutable(std::string_view executablePath) {
    const std::string folder = parentOf(std::string(executablePath));
    const std::string contents = parentOf(folder);
    if (nameOf(folder) == "MacOS" && nameOf(contents) == "Contents") {
        const std::string bundle = parentOf(contents);
        const std::string resources = contents + "/Resources";
        bool isDirectory = false;
        std::optional<URL> resourceURL;
        if (FileSystem::fileExists(resources, &isDirectory) && isDirectory) resourceURL = URL::fileURL(resources, true);
        return Bundle(URL::fileURL(bundle, true), std::move(resourceURL));
    }
    return Bundle(URL::fileURL(folder, true), URL::fileURL(folder, true));
}

Bundle Bundle::mainBundle() {
    {
        std::lock_guard lock(overrideMutex);
        if (overridden()) return *overridden();
    }
    static const Bundle main = forExecutable(executablePath());
    return main;
}

void Bundle::overrideMainBundle(std::optional<Bundle> bundle) {
    std::lock_guard lock(overrideMutex);
    overridden() = std::move(bundle);
}

} // namespace Platform

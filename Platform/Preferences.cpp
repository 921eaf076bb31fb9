/*
 * Reads per-application and global preference stores, which are JSON files in a folder under the
 * user's configuration directory. storeFile and globalStoreFile build the paths, readStore accepts
 * a file only when it parses to a JSON object, and each lookup then picks one key from it. Every
 * lookup reads and parses the file again; nothing is cached. A missing folder, file or key, or an
 * unusable value, gives the "no value" answer rather than an error.
 */
#include "Platform/Preferences.hpp"

#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace Platform {

namespace {

// For example, with HOME=/home/u and no XDG_CONFIG_HOME, the folder is
// /home/u/.config/quenfold/preferences. With neither variable holding an absolute path, there is
// no folder, and every store lookup finds nothing.
std::optional<std::string> preferencesFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
    if (config && config[0] == '/') base = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::string(home) + "/.config";
    else return std::nullopt;
    return base + "/quenfold/preferences";
}

/// The top-level object of a store file; none when missing, unreadable or not a JSON object.
std::optional<nlohmann::json> readStore(const std::optional<std::string>& file) {
    if (!file) return std::nullopt;
    Result<std::string> text = FileSystem::readFile(*file);
    if (!text) return std::nullopt;
    // Without exceptions, malformed JSON parses to a discarded value, which is not an object and
    // is rejected by the next check.
    nlohmann::json json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

// Any nonzero number counts as true, and the words yes, true, no and false match in any ASCII
// case. For example, "YES" and 1 give true, 0.0 gives false, and "on" or null give no value.
std::optional<bool> readBoolean(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_string()) {
        const std::string text = Text::asciiLowercased(value.get<std::string>());
        if (text == "yes" || text == "true") return true;
        if (text == "no" || text == "false") return false;
    }
    return std::nullopt;
}

} // namespace

namespace Preferences {

std::optional<std::string> storeFile(std::string_view applicationID) {
    // The identifier names one file in the folder, never a path elsewhere.
    if (applicationID.empty() || applicationID.front() == '.' || applicationID.find('/') != std::string_view::npos ||
        applicationID.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto folder = preferencesFolder();
    if (!folder) return std::nullopt;
    return *folder + "/" + std::string(applicationID) + ".json";
}

std::optional<std::string> globalStoreFile() {
    auto folder = preferencesFolder();
    if (!folder) return std::nullopt;
    return *folder + "/.GlobalPreferences.json";
}

bool getAppBooleanValue(std::string_view key, std::string_view applicationID, bool* keyExistsAndHasValidFormat) {
    // The flag may be null. It is set to false first and turns true only after a boolean was read,
    // so a false return together with a false flag means there was no usable value.
    if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = false;
    auto store = readStore(storeFile(applicationID));
    if (!store) return false;
    auto it = store->find(std::string(key));
    if (it == store->end()) return false;
    std::optional<bool> value = readBoolean(*it);
    if (!value) return false;
    if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = true;
    return *value;
}

} // namespace Preferences

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults defaults;
    return defaults;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    // QF_APPEARANCE overrides this one key without reading the store: "dark" gives "Dark" and
    // "light" gives no value. Any other setting falls through to the global store.
    if (key == "AppleInterfaceStyle") {
        if (const char* forced = std::getenv("QF_APPEARANCE")) {
            if (std::string_view(forced) == "dark") return std::string("Dark");
            if (std::string_view(forced) == "light") return std::nullopt;
        }
    }
    auto store = readStore(Preferences::globalStoreFile());
    if (!store) return std::nullopt;
    auto it = store->find(std::string(key));
    if (it == store->end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Non-string values are turned into text: booleans become "1" or "0", and numbers keep their
    // JSON form, so 2.5 becomes "2.5". Arrays, objects and null give no value.
    if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

} // namespace Platform

#pragma once
// Application preferences and user defaults, stored as one JSON object per application
// identifier in "$XDG_CONFIG_HOME/quenfold/preferences/ID.json" (default ~/.config). Global
// defaults, such as "AppleInterfaceStyle", live in ".GlobalPreferences.json" in that folder.

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Preferences {

/// The file holding the preferences of `applicationID`; none when the identifier cannot name a
/// file there (empty, holding "/" or beginning with ".") or no configuration folder is known.
std::optional<std::string> storeFile(std::string_view applicationID);
/// The file of the global domain.
std::optional<std::string> globalStoreFile();

/// The stand-in for CFPreferencesGetAppBooleanValue: the boolean under `key` in the preferences
/// of `applicationID`. Booleans read as themselves, numbers as "not zero", and the texts "yes",
/// "true", "no" and "false" in any case as booleans. `*keyExistsAndHasValidFormat` (when given)
/// tells whether the key exists with one of those values; otherwise the answer is false. An
/// unreadable or malformed file counts as holding no keys.
bool getAppBooleanValue(std::string_view key, std::string_view applicationID,
                        bool* keyExistsAndHasValidFormat = nullptr);

} // namespace Platform::Preferences

namespace Platform {

/// The user defaults: the global domain of the preference store.
class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    /// The text under `key`; a number gives its decimal text, a boolean "1" or "0"; anything else
    /// or nothing gives none. The environment variable QF_APPEARANCE ("dark" or "light") forces
    /// "AppleInterfaceStyle" to "Dark" or to none.
    std::optional<std::string> stringForKey(std::string_view key) const;

private:
    UserDefaults() = default;
};

} // namespace Platform

/*
 * Tests the host services: file-backed preferences under the XDG config folder, the interface
 * style read from a global preferences file or forced by QF_APPEARANCE, appearance name matching,
 * bundle layout derived from an executable path, and the security-scoped access hook. Several
 * tests change process environment variables and process-wide overrides, so each one resets the
 * settings that the assertions after it depend on.
 */
#include "Platform/Appearance.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Preferences.hpp"
#include "Platform/SecurityScope.hpp"
#include "Platform/Testing/RecordingSecurityScopedAccess.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder that holds quenfold/preferences, and clears
// QF_APPEARANCE so that the interface style comes only from files.
class ConfigHome : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // Adding the process id keeps separate test processes from sharing one folder.
        dir = fs::temp_directory_path() / ("qf-prefs-" + std::to_string(::getpid()));
        fs::create_directories(dir / "quenfold/preferences");
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ::unsetenv("QF_APPEARANCE");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes raw text to a store file; name must include the .json extension.
    void write(const std::string& name, const std::string& json) {
        std::ofstream(dir / "quenfold/preferences" / name) << json;
    }
};

} // namespace

// Accepted forms are true/false, any number (non-zero is true, so 0.5 counts as true) and
// YES/no/True/FALSE in those spellings. Other strings, arrays, null and missing keys give false
// and clear valid.
TEST_F(ConfigHome, BooleanPreferenceReadsTheUsualFormsAndFlagsTheRest) {
    write("app.test.json", R"({"t": true, "f": false, "one": 1, "zero": 0, "half": 0.5, "YES": "YES",
        "no": "no", "True": "True", "FALSE": "FALSE", "maybe": "maybe", "list": [true], "null": null})");
    struct Case { const char* key; bool value; bool valid; } cases[] = {
        {"t", true, true},      {"f", false, true},   {"one", true, true},   {"zero", false, true},
        {"half", true, true},   {"YES", true, true},  {"no", false, true},   {"True", true, true},
        {"FALSE", false, true}, {"maybe", false, false}, {"list", false, false}, {"null", false, false},
        {"absent", false, false},
    };
    for (const auto& c : cases) {
        // valid starts out opposite to the expected result, so each check proves the call actually
        // wrote it.
        bool valid = !c.valid;
        EXPECT_EQ(Preferences::getAppBooleanValue(c.key, "app.test", &valid), c.value) << c.key;
        EXPECT_EQ(valid, c.valid) << c.key;
    }
    // An id maps to <config>/quenfold/preferences/<id>.json.
    EXPECT_EQ(*Preferences::storeFile("app.test"), (dir / "quenfold/preferences/app.test.json").string());
}

// Missing, unparsable and non-object files behave as empty stores, and so do ids that are empty,
// start with a dot or contain a slash: each lookup gives false and not valid. An id with a slash
// also gets no store file.
TEST_F(ConfigHome, MissingMalformedOrUnsafeStoresHoldNoKeys) {
    write("broken.json", "{\"k\": tru");
    write("array.json", "[true]");
    for (const char* id : {"nothing", "broken", "array", "../quenfold/preferences/array", "", ".hidden"}) {
        bool valid = true;
        EXPECT_FALSE(Preferences::getAppBooleanValue("k", id, &valid)) << id;
        EXPECT_FALSE(valid) << id;
    }
    EXPECT_FALSE(Preferences::storeFile("a/b").has_value());
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // Without XDG_CONFIG_HOME, the config folder falls back to $HOME/.config.
    EXPECT_EQ(*Preferences::storeFile("x"), "/home/someone/.config/quenfold/preferences/x.json");
}

// The global domain is the file .GlobalPreferences.json. stringForKey returns strings as they are,
// numbers as their text and true as "1", and nothing for objects. QF_APPEARANCE overrides the
// file: light hides the style, and dark reports Dark even when the file is empty.
TEST_F(ConfigHome, InterfaceStyleFromGlobalDomainOrForcedByEnvironment) {
    auto& defaults = UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.stringForKey("AppleInterfaceStyle").has_value());
    write(".GlobalPreferences.json", R"({"AppleInterfaceStyle": "Dark", "n": 42, "b": true, "o": {}})");
    EXPECT_EQ(defaults.stringForKey("AppleInterfaceStyle"), "Dark");
    EXPECT_EQ(defaults.stringForKey("n"), "42");
    EXPECT_EQ(defaults.stringForKey("b"), "1");
    EXPECT_FALSE(defaults.stringForKey("o").has_value());
    ::setenv("QF_APPEARANCE", "light", 1);
    EXPECT_FALSE(defaults.stringForKey("AppleInterfaceStyle").has_value());
    ::setenv("QF_APPEARANCE", "dark", 1);
    write(".GlobalPreferences.json", "{}");
    EXPECT_EQ(defaults.stringForKey("AppleInterfaceStyle"), "Dark");
}

// With no source and no override, the drawing appearance is Aqua. An installed source decides
// next, and QF_APPEARANCE beats the source. Matching needs an exact name, so a name absent from
// the list gives no match.
TEST(Appearance, SourceOrEnvironmentDecidesAndBestMatchIsExact) {
    ::unsetenv("QF_APPEARANCE");
    const std::vector<std::string> names{appearanceNameDarkAqua, appearanceNameAqua};
    EXPECT_EQ(Appearance::currentDrawingAppearance().name(), appearanceNameAqua);
    Appearance::setSystemAppearanceSource([] { return std::string(appearanceNameDarkAqua); });
    EXPECT_EQ(Appearance::currentDrawingAppearance().bestMatchFromAppearancesWithNames(names), appearanceNameDarkAqua);
    ::setenv("QF_APPEARANCE", "light", 1);
    EXPECT_EQ(Appearance::currentDrawingAppearance().bestMatchFromAppearancesWithNames(names), appearanceNameAqua);
    // Passing an empty function removes the source so later tests see the default.
    Appearance::setSystemAppearanceSource({});
    EXPECT_FALSE(Appearance("NSAppearanceNameVibrantLight").bestMatchFromAppearancesWithNames(names).has_value());
    ::unsetenv("QF_APPEARANCE");
}

// When the executable sits under Contents/MacOS, the bundle is the folder two levels up, and it
// has a resource URL only once Contents/Resources exists. For a plain executable, both the bundle
// and the resources are its own folder.
TEST(Bundle, LayoutOfBundledAndPlainPrograms) {
    const fs::path root = fs::temp_directory_path() / ("qf-bundle-" + std::to_string(::getpid()));
    const fs::path appex = root / "Ovelline.app/Contents/PlugIns/QuenfoldQL.appex";
    fs::create_directories(appex / "Contents/MacOS");
    auto bundled = Bundle::forExecutable((appex / "Contents/MacOS/quenfold-preview").string());
    EXPECT_EQ(bundled.bundleURL().path(), appex.string());
    EXPECT_FALSE(bundled.resourceURL().has_value()); // no Contents/Resources yet
    fs::create_directories(appex / "Contents/Resources");
    bundled = Bundle::forExecutable((appex / "Contents/MacOS/quenfold-preview").string());
    EXPECT_EQ(bundled.resourceURL()->path(), (appex / "Contents/Resources").string());
    // Two levels above the bundle, then "Resources": the host application's resources.
    EXPECT_EQ(bundled.bundleURL().deletingLastPathComponent().deletingLastPathComponent()
                  .appendingPathComponent("Resources").path(),
              (root / "Ovelline.app/Contents/Resources").string());

    auto plain = Bundle::forExecutable("/opt/tools/bin/run");
    EXPECT_EQ(plain.bundleURL().path(), "/opt/tools/bin");
    EXPECT_EQ(plain.resourceURL()->path(), "/opt/tools/bin");
    fs::remove_all(root);

    // The running test program is a plain program: its own folder, whatever the working folder.
    EXPECT_EQ(Bundle::mainBundle().bundleURL().path(), fs::canonical("/proc/self/exe").parent_path().string());
    // The override replaces mainBundle for the whole process until it is reset with nullopt.
    Bundle::overrideMainBundle(Bundle(URL::fileURL("/x.appex", true), std::nullopt));
    EXPECT_FALSE(Bundle::mainBundle().resourceURL().has_value());
    Bundle::overrideMainBundle(std::nullopt);
    EXPECT_TRUE(Bundle::mainBundle().resourceURL().has_value());
}

// With no handler installed, start returns false. Once a handler is set, calls from another thread
// reach it too, and it records each start (refused or not) and each stop, in call order.
TEST(SecurityScope, NeverStartsByDefaultAndRecordsWhenInstalled) {
    const URL file = URL::fileURL("/home/me/a.md");
    EXPECT_FALSE(startAccessingSecurityScopedResource(file));
    stopAccessingSecurityScopedResource(file);

    auto recording = std::make_shared<Testing::RecordingSecurityScopedAccess>(
        [](const URL& url) { return url.path() == "/home/me/a.md"; });
    setSecurityScopedAccess(recording);
    // dirStarted starts as true, so its false result proves the refused call wrote it.
    bool fileStarted = false, dirStarted = true;
    std::thread([&] {
        fileStarted = startAccessingSecurityScopedResource(file);
        dirStarted = startAccessingSecurityScopedResource(file.deletingLastPathComponent());
        stopAccessingSecurityScopedResource(file);
    }).join();
    // Removed right after use so that later tests get the default behaviour back.
    setSecurityScopedAccess(nullptr);
    EXPECT_TRUE(fileStarted);
    EXPECT_FALSE(dirStarted);
    EXPECT_EQ(recording->events(),
              (std::vector<std::string>{"start /home/me/a.md", "start(refused) /home/me", "stop /home/me/a.md"}));
}

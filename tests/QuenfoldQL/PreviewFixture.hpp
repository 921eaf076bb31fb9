/*
 * Builds an isolated preview environment for each test. SetUp makes a temporary root named after
 * the process id and the test, points XDG_CONFIG_HOME at its config folder and clears
 * QF_APPEARANCE. It then installs the manual main queue, the fake web view factory, the recording
 * access and a light appearance source, and overrides the main bundle with an empty extension
 * layout. TearDown uninstalls each of these and deletes the root. The helpers write documents and
 * preference files under that root and read back the provider's log formats.
 */
#pragma once
// The preview extension in-process: fake web views, a virtual-time main queue, recorded
// security-scoped accesses, captured log entries and a private preference store.

#include "Platform/Appearance.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Characters.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Preferences.hpp"
#include "Platform/SecurityScope.hpp"
#include "Platform/Testing/FakeWebView.hpp"
#include "Platform/Testing/ManualMainQueue.hpp"
#include "Platform/Testing/RecordingSecurityScopedAccess.hpp"
#include "QuenfoldKit/Identifiers.hpp"
#include "QuenfoldQL/QuenfoldQL.hpp"
#include "PreviewProviderInternals.hpp"
#include "QLNavigationDelegate.hpp"
#include "QLSchemeHandler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace QuenfoldQLTests {

namespace fs = std::filesystem;

/// What a completion handler was called with, call by call.
/// The handler shares the record, so it may outlive a temporary `Completions`.
struct Completions {
    std::shared_ptr<std::vector<std::optional<Platform::Error>>> store =
        std::make_shared<std::vector<std::optional<Platform::Error>>>();
    // A reference into the shared record, so a copied Completions reads the same calls.
    std::vector<std::optional<Platform::Error>>& calls = *store;
    Platform::PreviewingController::CompletionHandler handler() {
        // Each call appends its argument, which is an empty optional on success.
        return [store = store](std::optional<Platform::Error> error) { store->push_back(std::move(error)); };
    }
};

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qf-ql-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes whatever an earlier run left at this path before the folders are made again.
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "docs");
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::unsetenv("QF_APPEARANCE");
        // The queue, the factory and the access are fixture members, so each test works with its
        // own instances.
        Platform::setMainQueue(queue);
        factory.install();
        Platform::setSecurityScopedAccess(access);
        Platform::Appearance::setSystemAppearanceSource([] { return std::string(Platform::appearanceNameAqua); });
        // An empty bundle: no resource folder holds the probe unless a test lays one out.
        fs::create_directories(root / "Host.app/Contents/PlugIns/Ext.appex/Contents/Resources");
        Platform::Bundle::overrideMainBundle(Platform::Bundle(
            Platform::URL::fileURL((root / "Host.app/Contents/PlugIns/Ext.appex").string(), true),
            Platform::URL::fileURL((root / "Host.app/Contents/PlugIns/Ext.appex/Contents/Resources").string(), true)));
    }
    void TearDown() override {
        Platform::Bundle::overrideMainBundle(std::nullopt);
        Platform::setSecurityScopedAccess(nullptr);
        Platform::Appearance::setSystemAppearanceSource(nullptr);
        Platform::setWebViewFactory(nullptr);
        Platform::setMainQueue(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }

    /// A provider whose view has loaded, with its fake web view.
    std::shared_ptr<QuenfoldQL::MarkdownQLPreviewProvider> loadedProvider() {
        auto provider = std::make_shared<QuenfoldQL::MarkdownQLPreviewProvider>();
        provider->view();
        return provider;
    }
    // The most recently made fake web view. A test must have made one first, because back() on an
    // empty list is undefined.
    Platform::Testing::FakeWebView& webView() { return *factory.made().back(); }

    fs::path writeFile(const std::string& name, const std::string& bytes) {
        fs::path path = root / "docs" / name;
        fs::create_directories(path.parent_path());
        // Binary mode writes the bytes unchanged, which the encoding and image tests need.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static Platform::URL urlOf(const fs::path& path) { return Platform::URL::fileURL(path.string()); }

    /// Writes the host application's preferences as the JSON text `json`.
    void writePreferences(const std::string& json) {
        // storeFile may yield nothing, and then ASSERT_TRUE fails the test and leaves this helper
        // early.
        auto file = Platform::Preferences::storeFile(QuenfoldKit::hostApplicationBundleIdentifier);
        ASSERT_TRUE(file);
        fs::create_directories(fs::path(*file).parent_path());
        std::ofstream(*file) << json;
    }
    void writeGlobalDefaults(const std::string& json) {
        auto file = Platform::Preferences::globalStoreFile();
        ASSERT_TRUE(file);
        fs::create_directories(fs::path(*file).parent_path());
        std::ofstream(*file) << json;
    }

    /// The formats of the extension's log entries, in order.
    std::vector<std::string> logFormats() const {
        std::vector<std::string> formats;
        // Only entries of the "PreviewProvider" category are included.
        for (const auto& entry : log.entries("PreviewProvider")) formats.push_back(entry.format);
        return formats;
    }

    fs::path root;
    std::shared_ptr<Platform::Testing::ManualMainQueue> queue = std::make_shared<Platform::Testing::ManualMainQueue>();
    Platform::Testing::FakeWebViewFactory factory;
    std::shared_ptr<Platform::Testing::RecordingSecurityScopedAccess> access =
        std::make_shared<Platform::Testing::RecordingSecurityScopedAccess>();
    Platform::LogCapture log;
};

} // namespace QuenfoldQLTests

#pragma once
// Bundles: a folder holding a program and its resources.
//
// A bundled program lives in "NAME.appex/Contents/MacOS/PROGRAM"; its bundle folder is
// "NAME.appex" and its resources folder "NAME.appex/Contents/Resources". A program outside that
// layout is its own bundle: bundle and resources folder are the folder holding it.

#include "Platform/URL.hpp"

#include <optional>
#include <string_view>

namespace Platform {

class Bundle {
public:
    Bundle() = delete;
    Bundle(URL bundleURL, std::optional<URL> resourceURL)
        : bundleURL_(std::move(bundleURL)), resourceURL_(std::move(resourceURL)) {}

    /// The bundle of the running program, found from /proc/self/exe (never from the working
    /// folder), unless a test has replaced it.
    static Bundle mainBundle();
    /// Replaces the main bundle until called again with none. For tests.
    static void overrideMainBundle(std::optional<Bundle> bundle);
    /// The bundle of the program at `executablePath`, by the layout above. The resources folder is
    /// none when a bundled program's "Contents/Resources" folder does not exist.
    static Bundle forExecutable(std::string_view executablePath);

    const URL& bundleURL() const noexcept { return bundleURL_; }
    const std::optional<URL>& resourceURL() const noexcept { return resourceURL_; }

private:
    URL bundleURL_;
    std::optional<URL> resourceURL_;
};

} // namespace Platform

#pragma once
// Identifiers shared by the library and the preview extension.

namespace QuenfoldKit {

/// The host application's bundle identifier; also its preference domain.
inline constexpr const char* hostApplicationBundleIdentifier = "org.quenfold.Ovelline";
/// The preview extension's bundle identifier: the log subsystem and the extension's error domain.
inline constexpr const char* extensionBundleIdentifier = "org.quenfold.Ovelline.QuenfoldQL";
/// The enable preference's key, under the project's own reverse-DNS prefix.
inline constexpr const char* enableQuickLookPreviewKey = "org.quenfold.enableQuickLookPreview";

} // namespace QuenfoldKit

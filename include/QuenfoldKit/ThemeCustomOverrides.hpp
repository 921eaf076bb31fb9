#pragma once
// A user's per-field overrides of a theme, their keyed coding, and resolving them against a base.

#include "Platform/Coding.hpp"
#include "QuenfoldKit/ThemeDefinition.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace QuenfoldKit {

/// One optional value per overridable field of ThemeDefinition (all but id, name and type).
/// Fields are assigned directly and stored unchanged; absent means "not overridden".
struct ThemeCustomOverrides {
    std::optional<std::string> surface;
    std::optional<std::string> ink;
    std::optional<std::string> accent;
    std::optional<std::string> success;
    std::optional<std::string> danger;
    std::optional<std::int64_t> contrast;
    std::optional<std::string> bodyFontFamily;
    std::optional<std::string> headingFontFamily;
    std::optional<std::string> codeFontFamily;
    std::optional<std::string> bodyFontSize;
    std::optional<std::string> lineHeight;
    std::optional<std::string> letterSpacing;
    std::optional<std::string> borderRadius;

    /// The record with every field absent (a copy of a shared constant).
    static ThemeCustomOverrides empty();

    /// True when any field is present, whatever it holds (an empty text or a contrast of 0 too).
    bool isCustomized() const noexcept;

    /// Field by field; present texts under canonical equivalence, absent equal only to absent.
    friend bool operator==(const ThemeCustomOverrides& a, const ThemeCustomOverrides& b);

    /// Writes a keyed record holding only the present fields (no nulls). Fails only with the
    /// encoder's error.
    Platform::Result<void> encode(Platform::Encoder& encoder) const;
    /// Reads a keyed record; a missing or null key is absent, unknown keys (also "id", "name",
    /// "type") are ignored, a value of the wrong kind fails with the decoder's error.
    static Platform::Result<ThemeCustomOverrides> decode(const Platform::Decoder& decoder);
};

/// `base` with every field that `custom` holds replaced by the override; id, name and type stay
/// the base's. An override can replace an optional text but never make it absent.
ThemeDefinition resolveTheme(const ThemeDefinition& base, const ThemeCustomOverrides& custom);

} // namespace QuenfoldKit

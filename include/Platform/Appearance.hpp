#pragma once
// The drawing appearance (light "Aqua" or dark "DarkAqua").

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

inline constexpr const char* appearanceNameAqua = "NSAppearanceNameAqua";
inline constexpr const char* appearanceNameDarkAqua = "NSAppearanceNameDarkAqua";

class Appearance {
public:
    Appearance() = delete;
    explicit Appearance(std::string name) : name_(std::move(name)) {}

    /// The appearance the interface draws with. Main thread only. The environment variable
    /// QF_APPEARANCE ("dark" or "light") forces it; otherwise the installed system source decides
    /// (the web backend installs GTK's prefer-dark setting); with no source it is light.
    static Appearance currentDrawingAppearance();

    /// Installs the source of the system appearance; it returns one of the names above. An empty
    /// function uninstalls it.
    using Source = std::function<std::string()>;
    static void setSystemAppearanceSource(Source source);

    const std::string& name() const noexcept { return name_; }
    /// The first of `names` that is this appearance's name; none when it is not among them.
    std::optional<std::string> bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const;

private:
    std::string name_;
};

} // namespace Platform

#include "Support.hpp"

#include <algorithm>
#include <cstdlib>

namespace Platform::Web {

Error makeError(ErrorCode code, std::map<std::string, std::string> userInfo) {
    return Error{errorDomain, static_cast<std::int64_t>(code), std::move(userInfo)};
}

Error makeError(ErrorCode code, const char* description) {
    return makeError(code, {{localizedDescriptionKey, description}});
}

Error toError(const GError* error, const char* failingURI) {
    Error e{g_quark_to_string(error->domain), error->code, {{localizedDescriptionKey, error->message ? error->message : ""}}};
    if (failingURI) e.userInfo["NSErrorFailingURLStringKey"] = failingURI;
    return e;
}

GError* toGError(const Error& error) {
    return g_error_new_literal(g_quark_from_string(error.domain.c_str()), static_cast<gint>(error.code),
                               error.localizedDescription().c_str());
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

std::optional<long> testSetting([[maybe_unused]] const char* name) {
#ifdef QF_TEST_SWITCHES
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0) return std::nullopt;
    return value;
#else
    return std::nullopt;
#endif
}

} // namespace Platform::Web

#pragma once
// The platform's text equality: Unicode canonical equivalence ("é" precomposed equals "e" with a
// combining acute). Exact and case-sensitive for ASCII.

#include <string_view>

namespace Platform::Text {

bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace Platform::Text

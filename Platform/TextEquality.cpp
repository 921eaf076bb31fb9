/*
 * Compares two UTF-8 texts for canonical equivalence by decomposing both to NFD with ICU and
 * comparing the results, after cheap checks for identical bytes and for text that is all ASCII.
 */
#include "Platform/TextEquality.hpp"

#include "Platform/Text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace Platform::Text {

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is its own normal form: different ASCII texts are never equivalent.
    if (isAllASCII(a) && isAllASCII(b)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString ua = nfd->normalize(icu::UnicodeString::fromUTF8(a), status);
    const icu::UnicodeString ub = nfd->normalize(icu::UnicodeString::fromUTF8(b), status);
    // The status passes through both normalize calls, so this one check covers both; any ICU
    // failure reports the texts as unequal.
    if (U_FAILURE(status)) return false;
    return ua == ub;
}

} // namespace Platform::Text

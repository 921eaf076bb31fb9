/*
 * Produces the canonical decomposition (NFD) of UTF-8 text through ICU, either as a plain string
 * or together with the byte spans that changed. Both public functions go through normaliserFor. It
 * gives no normaliser when ICU's NFD instance cannot be had, when the text is longer than ICU's
 * 32-bit lengths allow, or when the text is already decomposed. In those cases decomposed returns
 * the input unchanged, and decompose returns false with both outputs empty.
 */
#include "Platform/Normalization.hpp"

#include <climits>
#include <unicode/bytestream.h>
#include <unicode/edits.h>
#include <unicode/normalizer2.h>

namespace Platform::Text {

namespace {

const icu::Normalizer2* nfd() {
    UErrorCode st = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(st);
    return U_SUCCESS(st) ? n : nullptr;
}

bool alreadyDecomposed(const icu::Normalizer2& n, std::string_view text) {
    UErrorCode st = U_ZERO_ERROR;
    const bool yes = n.isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), st);
    // A failed check counts as already decomposed, so text ICU cannot examine passes through
    // untouched.
    return U_FAILURE(st) || yes;
}

// The normaliser when `text` needs it and it can take the text.
const icu::Normalizer2* normaliserFor(std::string_view text) {
    const icu::Normalizer2* n = nfd();
    if (!n || text.size() > INT32_MAX || alreadyDecomposed(*n, text)) return nullptr;
    return n;
}

} // namespace

std::string decomposed(std::string_view text) {
    const icu::Normalizer2* n = normaliserFor(text);
    if (!n) return std::string(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode st = U_ZERO_ERROR;
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, st);
    // On failure, whatever was written to `out` is dropped and the original text is returned.
    return U_SUCCESS(st) ? out : std::string(text);
}

bool decompose(std::string_view text, std::string& out, std::vector<DecompositionChange>& changes) {
    out.clear();
    // Both outputs are cleared first, so every false return leaves them empty.
    changes.clear();
    const icu::Normalizer2* n = normaliserFor(text);
    if (!n) return false;
    icu::StringByteSink<std::string> sink(&out);
    icu::Edits edits;
    UErrorCode st = U_ZERO_ERROR;
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, &edits, st);
    if (U_FAILURE(st)) {
        out.clear();
        return false;
    }
    // The changes iterator yields only changed spans, with byte offsets on both sides. For
    // example, a leading "é" (C3 A9) becomes "e" plus U+0301 (65 CC 81), which gives the record
    // {0, 2, 0, 3}.
    auto it = edits.getFineChangesIterator();
    // The loop ends at the last edit or at an ICU error; either way the records gathered so far
    // are kept and true is returned.
    while (it.next(st) && U_SUCCESS(st)) {
        changes.push_back({static_cast<std::size_t>(it.sourceIndex()), static_cast<std::size_t>(it.oldLength()),
                           static_cast<std::size_t>(it.destinationIndex()), static_cast<std::size_t>(it.newLength())});
    }
    return true;
}

} // namespace Platform::Text

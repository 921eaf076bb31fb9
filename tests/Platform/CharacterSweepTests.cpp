#include "Platform/Characters.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace {

// The break iterator's own boundaries, as the reference for the shortcuts in Characters.
std::vector<std::size_t> icuBoundaries(const std::string& text) {
    UErrorCode st = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &st);
    std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), st));
    bi->setText(ut, st);
    std::vector<std::size_t> out;
    for (int32_t p = bi->first(); p != icu::BreakIterator::DONE; p = bi->next()) out.push_back(static_cast<std::size_t>(p));
    utext_close(ut);
    return out;
}

TEST(Characters, SweepAgreesWithTheBreakIterator) {
    // Code points of every break class that matters: ASCII, CR, LF, CJK, combining marks, a
    // spacing mark, prepend, ZWJ, emoji with modifier, regional indicators, Hangul jamo and
    // syllables, a variation selector, a lone continuation byte.
    const std::vector<std::string> pieces = {
        "a", " ", ".", "\r", "\n", "\xE4\xB8\xAD", "\xE3\x80\x82", "\xCC\x81", "\xE0\xA4\xBE", "\xD8\x80",
        "\xE2\x80\x8D", "\xF0\x9F\x91\xA8", "\xF0\x9F\x8F\xBD", "\xF0\x9F\x87\xA9", "\xF0\x9F\x87\xAA", "\xE1\x84\x80",
        "\xE1\x85\xA1", "\xE1\x86\xA8", "\xEA\xB0\x80", "\xEF\xB8\x8F", "\xE2\x9D\xA4", "\x80",
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        const Platform::Characters chars(text);
        ASSERT_EQ(chars.boundaries(), icuBoundaries(text)) << "text: " << text;
    }
}

TEST(Characters, CountsAgreeWithTheBreakIteratorOnMixedText) {
    // ASCII runs of every length around the 8-byte scan, "\r" and "\n" on both sides of a run's
    // end, and what can join the ASCII byte before it: combining marks, a spacing mark, ZWJ, a
    // variation selector; also prepend, CJK, emoji and stray UTF-8 bytes.
    const std::vector<std::string> pieces = {
        "a", "ab", "abcdefg", "abcdefgh", "abcdefghijklmnopq", " ", "\r", "\n", "\r\n", "x\r", "\r\nx",
        "\xCC\x81", "\xCC\x81\xCC\xA7", "\xE0\xA4\xBE", "\xE2\x80\x8D", "\xEF\xB8\x8F", "\xD8\x80", "\xE4\xB8\xAD",
        "\xF0\x9F\x91\x8D", "\xF0\x9F\x8F\xBD", "\xF0\x9F\x87\xA9", "\x80", "\xC3",
    };
    std::mt19937 rng(11);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 16);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        const auto reference = icuBoundaries(text);
        const Platform::Characters chars(text);
        ASSERT_EQ(chars.count(), static_cast<std::int64_t>(reference.size()) - 1) << "text: " << text;
        ASSERT_EQ(Platform::characterCount(text), chars.count()) << "text: " << text;
        const std::size_t i = rng() % reference.size(), j = i + rng() % (reference.size() - i);
        ASSERT_EQ(chars.count(reference[i], reference[j]), static_cast<std::int64_t>(j - i))
            << "text: " << text << " from " << reference[i] << " to " << reference[j];
    }
}

} // namespace

/*
 * Checks the preset theme lists against fixed expectations: the order of every id, that the dark
 * and light lists are the two halves of the full list in that order, per-theme data rules such as
 * unique ids and lower-case seven-character hex colours, lookups by id and the two defaults, which
 * presets set the optional typography texts, and that concurrent first calls all see one list. The
 * counts 20 dark and 13 light, 33 in all, recur across these tests, so adding or removing a preset
 * means updating each of them.
 */
#include "QuenfoldKit/PresetThemes.hpp"

#include "Platform/Color.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace QuenfoldKit;

namespace {

// Joining every id with a trailing space turns an order mismatch into one readable string
// difference instead of many index failures.
TEST(PresetThemes, ListsHoldThePresetsInOrder) {
    const auto& all = PresetThemes::allThemes();
    std::string ids;
    for (const auto& t : all) ids += t.id() + " ";
    EXPECT_EQ(ids,
              "pelko-dark codex-dark dracula catppuccin-mocha catppuccin-macchiato nord one-dark-pro tokyo-night "
              "gruvbox-dark kanagawa rose-pine github-dark material-palenight ayu-dark vitesse-dark "
              "mpe-atom-material mpe-gothic mpe-monokai mpe-night mpe-solarized-dark "
              "pelko-light codex-light catppuccin-latte github-light gruvbox-light kanagawa-lotus one-light "
              "rose-pine-dawn mpe-atom-light mpe-medium mpe-newsprint mpe-solarized-light mpe-vue ");
    // ASSERT rather than EXPECT, because the loops below index both lists by these sizes and would
    // read past their ends otherwise.
    ASSERT_EQ(PresetThemes::darkThemes().size(), 20u);
    ASSERT_EQ(PresetThemes::lightThemes().size(), 13u);
    // The full list must be the dark list followed by the light one, so index 20 + i of the full
    // list matches index i of the light list.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(all[i], PresetThemes::darkThemes()[i]);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(all[20 + i], PresetThemes::lightThemes()[i]);
    // Compares addresses, so themesByType must hand back the very same list objects, not equal
    // copies.
    EXPECT_EQ(&PresetThemes::themesByType(ThemeType::dark), &PresetThemes::darkThemes());
    EXPECT_EQ(&PresetThemes::themesByType(ThemeType::light), &PresetThemes::lightThemes());
}

TEST(PresetThemes, DataInvariantsHold) {
    std::set<std::string> ids;
    for (const auto& t : PresetThemes::allThemes()) {
        SCOPED_TRACE(t.id());
        // insert leaves .second false when the id is already in the set, which flags a duplicate
        // id.
        EXPECT_TRUE(ids.insert(t.id()).second);
        // Pointers to the five colour texts let one loop check each colour with the same rules.
        for (const std::string* colour : {&t.surface(), &t.ink(), &t.accent(), &t.success(), &t.danger()}) {
            EXPECT_TRUE(Platform::Color::fromHex(*colour));
            // Asserted before [0] is read; a colour of another length, such as a three-digit short
            // form, stops the checks for this theme here.
            ASSERT_EQ(colour->size(), 7u);
            EXPECT_EQ((*colour)[0], '#');
            // Searching from position 1 skips the '#'; any upper-case digit or other character is
            // found, so preset colours must be written in lower case.
            EXPECT_EQ(colour->find_first_not_of("0123456789abcdef", 1), std::string::npos);
        }
        EXPECT_FALSE(t.borderRadius());
    }
    for (const auto& t : PresetThemes::darkThemes()) EXPECT_EQ(t.type(), ThemeType::dark);
    for (const auto& t : PresetThemes::lightThemes()) EXPECT_EQ(t.type(), ThemeType::light);
}

TEST(PresetThemes, LookupsByIdAndType) {
    const auto nord = PresetThemes::themeById("nord");
    ASSERT_TRUE(nord);
    EXPECT_EQ(nord->name(), "Nord");
    EXPECT_EQ(nord->surface(), "#2e3440");
    EXPECT_EQ(nord->contrast(), 55);
    // Lookup is exact: a different case, surrounding spaces and the empty text all miss.
    for (const char* id : {"Nord", "nord ", " nord", ""}) EXPECT_FALSE(PresetThemes::themeById(id)) << id;
    EXPECT_EQ(PresetThemes::themeById("mpe-vue")->name(), "Vue");

    // The two defaults are the first entry of each list in the order checked above: pelko-dark at
    // index 0 and pelko-light at index 20.
    const ThemeDefinition dark = PresetThemes::defaultTheme(ThemeType::dark);
    EXPECT_EQ(dark.id(), "pelko-dark");
    EXPECT_EQ(dark.name(), "Default Dark");
    EXPECT_EQ(dark.surface(), "#18181a");
    EXPECT_EQ(dark.contrast(), 60);
    const ThemeDefinition light = PresetThemes::defaultTheme(ThemeType::light);
    EXPECT_EQ(light.id(), "pelko-light");
    EXPECT_EQ(light.surface(), "#ffffff");
    EXPECT_EQ(light.contrast(), 45);
}

TEST(PresetThemes, OptionalTextsAreSetOnlyWhereListed) {
    const auto vue = *PresetThemes::themeById("mpe-vue");
    EXPECT_EQ(vue.letterSpacing(), "0");
    EXPECT_EQ(vue.headingFontFamily(), "Dosis,Source Sans Pro,Helvetica Neue,Arial,sans-serif");
    EXPECT_FALSE(vue.codeFontFamily());
    const auto gothic = *PresetThemes::themeById("mpe-gothic");
    EXPECT_EQ(gothic.bodyFontFamily(), "Raleway,sans-serif");
    EXPECT_EQ(gothic.lineHeight(), "1.75rem");
    // One check for five absences: any single present optional makes the whole expression true and
    // fails it.
    EXPECT_FALSE(gothic.headingFontFamily() || gothic.codeFontFamily() || gothic.bodyFontSize() ||
                 gothic.letterSpacing() || gothic.borderRadius());
    const auto medium = *PresetThemes::themeById("mpe-medium");
    EXPECT_EQ(medium.bodyFontSize(), "18px");
    EXPECT_EQ(medium.letterSpacing(), "-0.003em");
    std::size_t withOptionals = 0, optionalCount = 0;
    for (const auto& t : PresetThemes::allThemes()) {
        // Each has_value adds as 0 or 1, so n counts how many of the six optional texts a theme
        // sets; border radius is left out since the data test expects it absent everywhere.
        const std::size_t n = t.bodyFontFamily().has_value() + t.headingFontFamily().has_value() +
                              t.codeFontFamily().has_value() + t.bodyFontSize().has_value() +
                              t.lineHeight().has_value() + t.letterSpacing().has_value();
        // withOptionals counts themes with at least one optional text and optionalCount all such
        // texts over all presets: 10 themes holding 26 texts between them.
        withOptionals += n > 0;
        optionalCount += n;
    }
    EXPECT_EQ(withOptionals, 10u);
    EXPECT_EQ(optionalCount, 26u);
}

TEST(PresetThemes, FirstUseFromManyThreadsBuildsOneList) {
    // Each thread writes only its own slot, so the threads share no element; if the first use
    // built the list more than once, the recorded addresses would differ.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &PresetThemes::allThemes(); });
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(PresetThemes::allThemes().size(), 33u);
}

} // namespace

/*
 * Checks the localization keys and their per-language tables: the keys' order, names and round
 * trip through their raw names, that every table holds every key with the same placeholders, a few
 * fixed texts, the shape of the AI prompt template, how tr fills placeholders, and first lookups
 * from several threads at once. The helper placeholders pulls each brace group out of a text so
 * tables can be compared by placeholders alone, and tableOf maps a language to its table for
 * direct lookups beside tr.
 */
#include <QuenfoldKit/CriticMarkupFragments.hpp>
#include <QuenfoldKit/L10n.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <unordered_set>

using QuenfoldKit::Language;
using QuenfoldKit::L10n::Key;
using QuenfoldKit::L10n::tr;
namespace L10n = QuenfoldKit::L10n;

namespace {

// Every "{...}" of a text, braces included, taking "{{...}}" as one placeholder.
std::multiset<std::string> placeholders(std::string_view text) {
    std::multiset<std::string> found;
    // Each pass jumps to the next brace of either kind; "Version {version}" gives the single entry
    // "{version}".
    for (std::size_t i = 0; (i = text.find_first_of("{}", i)) != std::string_view::npos;) {
        const bool doubled = text.substr(i, 2) == "{{";
        const std::string_view close = doubled ? "}}" : "}";
        // A closing brace met first has no opener, so it, like an opener without its close, is
        // recorded as "unbalanced:" plus the rest of the text, and the scan stops there.
        const std::size_t end = text[i] == '{' ? text.find(close, i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            found.insert("unbalanced:" + std::string(text.substr(i)));
            break;
        }
        found.insert(std::string(text.substr(i, end + close.size() - i)));
        i = end + close.size();
    }
    return found;
}

// English is also the fallback for any language value the switch does not list.
const L10n::Table& tableOf(Language language) {
    switch (language.value()) {
    case Language::zhCN: return L10n::zhCNStrings();
    case Language::zhTW: return L10n::zhTWStrings();
    case Language::en: break;
    }
    return L10n::enStrings();
}

} // namespace

TEST(L10nKey, AllCasesInDeclarationOrderWithTheirNames) {
    const auto& keys = Key::allCases();
    // The count and the indices below pin the declaration order, so adding, removing or moving a
    // key means updating them.
    ASSERT_EQ(keys.size(), 189u);
    EXPECT_EQ(keys.front(), Key::appName);
    EXPECT_EQ(keys.back(), Key::unsupportedFileTypeAlert);
    EXPECT_EQ(Key(Key::appName).rawValue(), "appName");
    EXPECT_EQ(Key(Key::unsupportedFileTypeAlert).rawValue(), "unsupportedFileTypeAlert");
    // Spot checks of the group boundaries in the declaration order.
    EXPECT_EQ(keys[53], Key::settingsAppearanceContentPadding);
    EXPECT_EQ(keys[54], Key::languageAuto);
    EXPECT_EQ(keys[113], Key::aiPromptDefaultTemplate);
    EXPECT_EQ(keys[152], Key::updateAvailableTitle);
    EXPECT_EQ(keys[187], Key::exportPDFFailed);

    std::unordered_set<std::string_view> names;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key's value must equal its position, and its raw name must be unique and map back
        // to the same key.
        EXPECT_EQ(keys[i].value(), i);
        EXPECT_TRUE(names.insert(keys[i].rawValue()).second) << keys[i].rawValue();
        EXPECT_EQ(Key::fromRawValue(keys[i].rawValue()), keys[i]);
    }
}

TEST(L10nKey, FromRawValueIsExact) {
    EXPECT_EQ(Key::fromRawValue("appName"), Key::appName);
    // Lookup by raw name must be exact: case, whitespace and the empty name all fail.
    for (const char* bad : {"AppName", "", "appname", "appName ", "unknownKey"})
        EXPECT_FALSE(Key::fromRawValue(bad).has_value()) << bad;
}

TEST(L10nTables, EveryTableHasEveryKeyAndPlaceholdersAgree) {
    const std::set<std::string> placeholderKeys{"fileDeletedMessage", "renameMessage", "deleteMessage",
                                                "deleteDirectoryMessage", "updateAvailableVersion",
                                                "unsupportedFileTypeAlert"};
    const std::set<std::string> promptKeys{"aiPromptDefaultTemplate", "settingsAIPromptDescription"};
    for (Language language : Language::allCases()) {
        EXPECT_EQ(tableOf(language).size(), Key::count) << language.rawValue();
    }
    for (Key key : Key::allCases()) {
        const std::string name(key.rawValue());
        std::multiset<std::string> expected;
        // Six keys carry exactly one placeholder each: "{version}", "{ext}" or "{name}"; the two
        // prompt keys carry the doubled one; every other key must carry none.
        if (placeholderKeys.count(name)) {
            expected = {key == Key::updateAvailableVersion     ? "{version}"
                        : key == Key::unsupportedFileTypeAlert ? "{ext}"
                                                               : "{name}"};
        } else if (promptKeys.count(name)) {
            expected = {"{{Ovelline:content}}"};
        }
        for (Language language : Language::allCases()) {
            const auto& table = tableOf(language);
            const auto it = table.find(key);
            ASSERT_NE(it, table.end()) << name << " missing in " << language.rawValue();
            EXPECT_FALSE(it->second.empty()) << name << " in " << language.rawValue();
            // Without pairs, tr must give back the table text unchanged.
            EXPECT_EQ(tr(key, language), it->second);
            // The template's CriticMarkup examples such as "{++ addition ++}" would count as
            // placeholders here; its ending is checked in the prompt test instead.
            if (key == Key::aiPromptDefaultTemplate) continue; // its mark syntax holds braces by design
            EXPECT_EQ(placeholders(it->second), expected) << name << " in " << language.rawValue();
        }
    }
}

TEST(L10nTables, NamesAndTellingTexts) {
    struct Case {
        Key key;
        Language language;
        const char* text;
    };
    const Case cases[] = {
        {Key::appName, Language::en, "Ovelline"},
        {Key::languageZhCN, Language::zhTW, "简体中文"},
        {Key::confirm, Language::en, "OK"},
        {Key::displayModeRendered, Language::zhCN, "渲染"},
        {Key::displayModeRaw, Language::zhCN, "编辑"},
        {Key::displayModeRaw, Language::zhTW, "編輯"},
        {Key::titleBarToggleSidebar, Language::en, "Toggle Sidebar (⌘\\)"},
        {Key::unsavedDontSave, Language::en, "Don't Save"},
        {Key::renameMessage, Language::en, "Enter a new name for \"{name}\":"},
        {Key::loading, Language::zhTW, "載入中..."},
    };
    for (const Case& c : cases) EXPECT_EQ(tr(c.key, c.language), c.text) << c.key.rawValue();
}

TEST(L10nTables, AIPromptIsTenLinesWithThePlaceholderLast) {
    // The Simplified Chinese prompt is the annotation export's built-in template.
    EXPECT_EQ(tr(Key::aiPromptDefaultTemplate, Language::zhCN), QuenfoldKit::CriticMarkup::defaultAIPrompt);

    for (Language language : Language::allCases()) {
        const std::string prompt = tr(Key::aiPromptDefaultTemplate, language);
        // Nine newlines make ten lines, the last of them the placeholder after a blank line, a
        // rule and another blank line.
        EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 9) << language.rawValue();
        EXPECT_TRUE(prompt.ends_with("\n\n---\n\n{{Ovelline:content}}")) << language.rawValue();
    }
    EXPECT_TRUE(tr(Key::aiPromptDefaultTemplate, Language::en)
                    .starts_with("The content below contains review annotations in CriticMarkup syntax:\n"
                                 "- {++ addition ++}        suggested addition\n"
                                 "- {-- deletion --}        suggested removal\n"
                                 "- {~~ old ~> new ~~}      suggested replacement\n"));
    EXPECT_TRUE(tr(Key::aiPromptDefaultTemplate, Language::zhTW)
                    .starts_with("下面的內容中包含使用 CriticMarkup 語法的審閱標註，標記含義如下：\n"
                                 "- {++ 新增內容 ++}        建議新增\n"));
}

TEST(L10nTr, FillsPlaceholdersPairByPair) {
    EXPECT_EQ(tr(Key::fileDeletedMessage, Language::en, {{"name", "a.md"}}),
              "The file \"a.md\" was deleted externally. You have unsaved changes.");
    EXPECT_EQ(tr(Key::updateAvailableVersion, Language::zhCN, {{"version", "2.0"}}), "版本 2.0");
    // A pair missing for a placeholder leaves it as written, and a pair with no placeholder in the
    // text changes nothing.
    EXPECT_EQ(tr(Key::updateAvailableVersion, Language::zhCN, {}), "版本 {version}");
    EXPECT_EQ(tr(Key::renameMessage, Language::zhCN, {{"ext", "md"}}), tr(Key::renameMessage, Language::zhCN));
    EXPECT_EQ(tr(Key::unsupportedFileTypeAlert, Language::en, {{"ext", "txt"}, {"name", "unused"}}),
              "Unsupported file type (.txt). Only Markdown files can be opened.");
    // Names are matched case-sensitively, and a value is not searched again by its own pair.
    EXPECT_EQ(tr(Key::updateAvailableVersion, Language::en, {{"Version", "9"}}), "Version {version}");
    // The value "{version}" is not searched again by the same pair, so the text stays as it was
    // instead of looping.
    EXPECT_EQ(tr(Key::updateAvailableVersion, Language::en, {{"version", "{version}"}}), "Version {version}");
    // A value holding a placeholder of a pair applied later is filled by that pair.
    EXPECT_EQ(tr(Key::updateAvailableVersion, Language::en, {{"version", "{x}.1"}, {"x", "3"}}), "Version 3.1");
    // The AI prompt's placeholder is not one of tr's.
    EXPECT_EQ(tr(Key::settingsAIPromptDescription, Language::en, {{"content", "X"}}),
              tr(Key::settingsAIPromptDescription, Language::en));
}

TEST(L10nTables, FirstLookupsFromSeveralThreads) {
    // Each test runs in a process of its own, so the tables are built here, under contention.
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (Key key : Key::allCases()) {
                // Eight threads over three languages give indices 0, 1, 2, 0, 1, 2, 0, 1, so each
                // table is first reached by more than one thread.
                const Language language = Language::allCases()[static_cast<std::size_t>(t) % 3];
                // An empty text counts as a failed lookup; the atomic counter lets every thread
                // add to it without a race.
                if (tr(key, language).empty()) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // A lookup after the threads joined must still give the right text.
    EXPECT_EQ(tr(Key::confirm, Language::zhTW), "確認");
}

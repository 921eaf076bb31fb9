/*
 * Checks the two language enums and the code around them: their fixed case order and raw texts,
 * exact parsing, hashing, mapping a preference to a language, detecting the language from LANG,
 * LC_MESSAGES and LC_ALL, display names, JSON coding, and passing a language down a view tree.
 * Tests that read the locale wrap it in ScopedLocaleEnvironment, which saves the three variables
 * on construction and restores them on destruction, so each case starts from the values it sets
 * and leaves the process as it found it. Inside one scope, the static set() changes the variables
 * again, so a test can show that detection sees each change on the next call.
 */
#include <QuenfoldKit/Language.hpp>

#include <Platform/JSONCoding.hpp>

#include <gtest/gtest.h>
#include <Platform/Locale.hpp>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>

using QuenfoldKit::Language;
using QuenfoldKit::LanguagePref;
namespace LanguageService = QuenfoldKit::LanguageService;

namespace {

// Sets the locale environment (LC_ALL, LC_MESSAGES, LANG) for one test and puts the previous one
// back afterwards. Each argument is a value, or nullptr for unset.
class ScopedLocaleEnvironment {
public:
    // Saves each variable that is currently set before anything is overwritten. An unset one
    // leaves its slot empty, so the destructor unsets it again instead of setting it to an empty
    // text.
    explicit ScopedLocaleEnvironment(const char* lang, const char* lcMessages = nullptr, const char* lcAll = nullptr) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (const char* v = std::getenv(names[i])) saved_[i] = v;
        set(lang, lcMessages, lcAll);
    }
    // Puts back each variable in the order of names: the saved text if there was one, otherwise
    // unset.
    ~ScopedLocaleEnvironment() {
        for (std::size_t i = 0; i < names.size(); ++i) assign(names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // Each scope must restore exactly once. A copy would restore the same saved values a second
    // time.
    ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
    ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

    // Sets all three variables at once. Any argument left at nullptr unsets its variable, so a
    // later set("x") also clears LC_MESSAGES and LC_ALL left over from an earlier call in the same
    // scope.
    static void set(const char* lang, const char* lcMessages = nullptr, const char* lcAll = nullptr) {
        assign("LANG", lang);
        assign("LC_MESSAGES", lcMessages);
        assign("LC_ALL", lcAll);
    }

private:
    // The order must match saved_: slot i of saved_ holds the earlier value of names[i].
    static constexpr std::array<const char*, 3> names{"LANG", "LC_MESSAGES", "LC_ALL"};
    // setenv with overwrite 1 replaces an existing value. nullptr maps to unsetenv, so the code
    // under test sees an unset variable and an empty one as two distinct states.
    static void assign(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty optional means the variable was unset when the scope began.
    std::array<std::optional<std::string>, 3> saved_;
};

} // namespace

// allCases follows declaration order, and id() equals rawValue() for every case.
TEST(Language, RawValuesAndCasesInDeclarationOrder) {
    ASSERT_EQ(Language::allCases().size(), 3u);
    EXPECT_EQ(Language::allCases()[0], Language::zhCN);
    EXPECT_EQ(Language::allCases()[1], Language::zhTW);
    EXPECT_EQ(Language::allCases()[2], Language::en);
    EXPECT_EQ(Language(Language::zhCN).rawValue(), "zh-CN");
    EXPECT_EQ(Language(Language::zhTW).id(), "zh-TW");
    EXPECT_EQ(Language(Language::en).rawValue(), "en");

    // auto_ comes first, ahead of the three cases that mirror Language. Its raw text is "auto".
    const std::array<LanguagePref, 4> prefs{LanguagePref::auto_, LanguagePref::zhCN, LanguagePref::zhTW,
                                            LanguagePref::en};
    EXPECT_EQ(LanguagePref::allCases(), prefs);
    const char* raw[] = {"auto", "zh-CN", "zh-TW", "en"};
    for (std::size_t i = 0; i < prefs.size(); ++i) {
        EXPECT_EQ(prefs[i].rawValue(), raw[i]);
        EXPECT_EQ(prefs[i].id(), raw[i]);
    }
}

// Each raw value parses back to its own case. Anything that is not byte-for-byte equal fails: a
// change of case, an underscore for the hyphen, padding or a script tag. "auto" parses only as a
// LanguagePref, never as a Language.
TEST(Language, FromRawValueIsExact) {
    for (Language l : Language::allCases()) EXPECT_EQ(Language::fromRawValue(l.rawValue()), l);
    for (LanguagePref p : LanguagePref::allCases()) EXPECT_EQ(LanguagePref::fromRawValue(p.rawValue()), p);

    for (const char* bad : {"zh-cn", "zh_CN", "", "EN", " en", "en ", "zh-Hant", "auto"})
        EXPECT_FALSE(Language::fromRawValue(bad).has_value()) << bad;
    for (const char* bad : {"Auto", "AUTO", "", "zh_TW", "de"})
        EXPECT_FALSE(LanguagePref::fromRawValue(bad).has_value()) << bad;
    EXPECT_EQ(LanguagePref::fromRawValue("auto"), LanguagePref::auto_);
}

// Inserting en again into a set that already holds all three cases leaves the size at 3, so equal
// values hash and compare equal.
TEST(Language, EqualityAndHashingByValue) {
    std::unordered_set<Language> languages(Language::allCases().begin(), Language::allCases().end());
    languages.insert(Language::en);
    EXPECT_EQ(languages.size(), 3u);
    std::unordered_set<LanguagePref> prefs(LanguagePref::allCases().begin(), LanguagePref::allCases().end());
    EXPECT_EQ(prefs.size(), 4u);
    EXPECT_NE(Language(Language::zhCN), Language(Language::zhTW));
}

// toLanguage is empty only for auto_. Each fixed preference maps to the Language case of the same
// name.
TEST(LanguagePref, ToLanguageAndResolvedLanguage) {
    EXPECT_FALSE(LanguagePref(LanguagePref::auto_).toLanguage().has_value());
    EXPECT_EQ(LanguagePref(LanguagePref::zhCN).toLanguage(), Language::zhCN);
    EXPECT_EQ(LanguagePref(LanguagePref::zhTW).toLanguage(), Language::zhTW);
    EXPECT_EQ(LanguagePref(LanguagePref::en).toLanguage(), Language::en);

    // A fixed preference ignores the locale.
    ScopedLocaleEnvironment locale("zh_TW.UTF-8");
    // A zh_TW locale would resolve auto_ to zhTW, yet en and zhCN come back as themselves.
    EXPECT_EQ(LanguagePref(LanguagePref::en).resolvedLanguage(), Language::en);
    EXPECT_EQ(LanguagePref(LanguagePref::zhCN).resolvedLanguage(), Language::zhCN);
}

// One auto_ value gives three results as set() changes LANG within a single scope: zh_HK gives
// zhTW, zh_CN gives zhCN, and de_DE falls back to en.
TEST(LanguagePref, AutoFollowsTheLocaleOnEveryCall) {
    const LanguagePref pref = LanguagePref::auto_;
    ScopedLocaleEnvironment locale("zh_HK.UTF-8");
    EXPECT_EQ(pref.resolvedLanguage(), Language::zhTW);
    ScopedLocaleEnvironment::set("zh_CN.UTF-8");
    EXPECT_EQ(pref.resolvedLanguage(), Language::zhCN);
    ScopedLocaleEnvironment::set("de_DE.UTF-8");
    EXPECT_EQ(pref.resolvedLanguage(), Language::en);
}

TEST(LanguageService, DetectsFromLanguageScriptAndRegion) {
    struct Case {
        const char* locale;
        Language expected;
    };
    // Chinese is zhCN unless a Hant script or a TW/HK/MO region marks it as traditional, and
    // either one is enough: zh_Hant_CN gives zhTW through the script, and zh_Hans_HK gives zhTW
    // through the region. Only the language part zh counts, so en_Hant_TW and yue_Hant_HK stay en.
    const Case cases[] = {
        {"zh_Hans_CN", Language::zhCN}, {"zh", Language::zhCN},         {"zh_SG", Language::zhCN},
        {"zh_Hans", Language::zhCN},    {"zh_Hant_CN", Language::zhTW}, {"zh_Hant", Language::zhTW},
        {"zh_Hans_HK", Language::zhTW}, {"zh_MO", Language::zhTW},      {"zh_TW", Language::zhTW},
        {"zh_HK", Language::zhTW},      {"en_US", Language::en},        {"ja_JP", Language::en},
        {"fr_FR", Language::en},        {"en_Hant_TW", Language::en},   {"yue_Hant_HK", Language::en},
        {"en_US_POSIX", Language::en},
    };
    for (const Case& c : cases) {
        ScopedLocaleEnvironment locale(c.locale);
        EXPECT_EQ(LanguageService::detectLanguage(), c.expected) << c.locale;
    }
    // No locale, or one that names no language.
    for (const char* none : {static_cast<const char*>(nullptr), "", "C", "POSIX", "C.UTF-8"}) {
        // nullptr unsets LANG. An empty value, C, POSIX and C.UTF-8 name no language, so each of
        // them falls back to en.
        ScopedLocaleEnvironment locale(none);
        EXPECT_EQ(LanguageService::detectLanguage(), Language::en) << (none ? none : "unset");
    }
}

TEST(LanguageService, ReadsTheLocaleOnEveryCall) {
    ScopedLocaleEnvironment locale("zh_TW.UTF-8");
    EXPECT_EQ(LanguageService::detectLanguage(), Language::zhTW);
    ScopedLocaleEnvironment::set("zh_CN.UTF-8");
    EXPECT_EQ(LanguageService::detectLanguage(), Language::zhCN);
    ScopedLocaleEnvironment::set("en_US.UTF-8");
    EXPECT_EQ(LanguageService::detectLanguage(), Language::en);
    // LC_ALL before LC_MESSAGES before LANG; an empty value counts as unset.
    ScopedLocaleEnvironment::set("en_US.UTF-8", "zh_HK.UTF-8");
    // LANG says en_US, but LC_MESSAGES zh_HK outranks it, giving zhTW.
    EXPECT_EQ(LanguageService::detectLanguage(), Language::zhTW);
    ScopedLocaleEnvironment::set("zh_TW.UTF-8", "zh_CN.UTF-8", "fr_FR.UTF-8");
    // LC_ALL fr_FR outranks both Chinese values, so the result is en.
    EXPECT_EQ(LanguageService::detectLanguage(), Language::en);
    ScopedLocaleEnvironment::set("zh_TW.UTF-8", "", "");
    // Empty LC_MESSAGES and LC_ALL are skipped, and LANG zh_TW decides.
    EXPECT_EQ(LanguageService::detectLanguage(), Language::zhTW);
}

// The identifier drops the .codeset and @modifier parts, keeps a script part such as Hant, and
// uses the same LC_ALL, then LC_MESSAGES, then LANG order. It is empty for C, POSIX, C.UTF-8 or no
// locale. For example, sr_RS.UTF-8@latin gives sr_RS, and LC_ALL=C hides an en_US LANG.
TEST(Locale, CurrentLocaleIdentifier) {
    struct Case {
        const char *lang, *lcMessages, *lcAll, *identifier;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", nullptr, nullptr, "zh_TW"},
        {"sr_RS.UTF-8@latin", nullptr, nullptr, "sr_RS"},
        {"de_DE@euro", nullptr, nullptr, "de_DE"},
        {"zh_Hant_HK", nullptr, nullptr, "zh_Hant_HK"},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, "ja_JP"},
        {"en_US.UTF-8", "ja_JP.UTF-8", "ko_KR.UTF-8", "ko_KR"},
        {"en_US.UTF-8", "", "", "en_US"},
        {"C.UTF-8", nullptr, nullptr, ""},
        {"POSIX", nullptr, nullptr, ""},
        {"en_US.UTF-8", nullptr, "C", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedLocaleEnvironment locale(c.lang, c.lcMessages, c.lcAll);
        EXPECT_EQ(Platform::currentLocaleIdentifier(), c.identifier) << (c.lang ? c.lang : "unset");
    }
}

// The regions that make a Chinese locale traditional, in this order.
TEST(LanguageService, TraditionalChineseRegions) {
    const std::array<std::string_view, 3> expected{"TW", "HK", "MO"};
    EXPECT_EQ(LanguageService::traditionalChineseRegions, expected);
}

// A fresh process that sets the environment before anything else reads a locale.
TEST(LanguageServiceDeathTest, ReadsTheLocaleFromTheEnvironment) {
    // The threadsafe style starts the test binary again for each death statement, so the child
    // reads the locale in a new process after setenv has run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto detectWith = [](const char* lcAll) {
        setenv("LC_ALL", lcAll, 1);
        // The detected case is handed back as the exit status. ExitedWithCode converts the
        // expected case to a number the same way, so each case's value must fit in an exit code.
        std::exit(static_cast<int>(LanguageService::detectLanguage().value()));
    };
    EXPECT_EXIT(detectWith("zh_TW.UTF-8"), testing::ExitedWithCode(Language::zhTW), "");
    EXPECT_EXIT(detectWith("zh_CN.UTF-8"), testing::ExitedWithCode(Language::zhCN), "");
    EXPECT_EXIT(detectWith("de_DE.UTF-8"), testing::ExitedWithCode(Language::en), "");
}

// Names follow the display language. Under both Chinese displays each Chinese case keeps its
// Chinese name, under an English display the names are English, and en is "English" under every
// display.
TEST(Language, LocalizedName) {
    EXPECT_EQ(Language(Language::zhCN).localizedName(Language::en), "Simplified Chinese");
    EXPECT_EQ(Language(Language::zhCN).localizedName(Language::zhTW), "简体中文");
    struct Case {
        Language language, display;
        const char* name;
    };
    const Case cases[] = {
        {Language::zhCN, Language::zhCN, "简体中文"}, {Language::zhTW, Language::zhCN, "繁體中文"},
        {Language::en, Language::zhCN, "English"},    {Language::zhTW, Language::zhTW, "繁體中文"},
        {Language::en, Language::zhTW, "English"},    {Language::zhTW, Language::en, "Traditional Chinese"},
        {Language::en, Language::en, "English"},
    };
    // On failure, the message names both cases by raw value.
    for (const Case& c : cases)
        EXPECT_EQ(c.language.localizedName(c.display), c.name) << c.language.rawValue() << " in " << c.display.rawValue();
}

// A Language encodes to its raw value as a JSON string and decodes back to the same case.
// LanguagePref round-trips the same way, "auto" included.
TEST(LanguageCoding, StoredAsTheRawValueText) {
    for (Language l : Language::allCases()) {
        auto text = Platform::JSON::encode(l);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, "\"" + std::string(l.rawValue()) + "\"");
        auto back = Platform::JSON::decode<Language>(std::string_view(*text));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, l);
    }
    for (LanguagePref p : LanguagePref::allCases()) {
        auto back = Platform::JSON::decode<LanguagePref>(std::string_view(*Platform::JSON::encode(p)));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, p);
    }
    EXPECT_EQ(*Platform::JSON::encode(LanguagePref(LanguagePref::zhTW)), "\"zh-TW\"");

    // Inside a record, under a key of its own.
    nlohmann::json record = nlohmann::json::object();
    // The encoder writes into record. The keyed container stores the preference under "language"
    // as its raw text, and dump prints compact JSON with no spaces.
    auto encoder = Platform::JSON::makeEncoder(record);
    auto keyed = encoder->keyedContainer();
    ASSERT_TRUE(keyed.ok());
    ASSERT_TRUE((*keyed)->encodeValue("language", LanguagePref(LanguagePref::auto_)).ok());
    EXPECT_EQ(Platform::JSON::dump(record), R"({"language":"auto"})");
}

// Every string that is not an exact raw value fails as corrupted data in the coding error domain,
// for both types. "auto" is valid only for LanguagePref.
TEST(LanguageCoding, OtherTextsAreCorruptData) {
    for (const char* stored : {"\"de\"", "\"zh_CN\"", "\"Auto\"", "\"\""}) {
        auto language = Platform::JSON::decode<Language>(std::string_view(stored));
        ASSERT_FALSE(language.ok()) << stored;
        EXPECT_EQ(language.error().domain, Platform::codingErrorDomain);
        EXPECT_EQ(language.error().code, Platform::decodingDataCorruptedError) << stored;
        auto pref = Platform::JSON::decode<LanguagePref>(std::string_view(stored));
        ASSERT_FALSE(pref.ok()) << stored;
        EXPECT_EQ(pref.error().code, Platform::decodingDataCorruptedError) << stored;
    }
    EXPECT_FALSE(Platform::JSON::decode<Language>(std::string_view("\"auto\"")).ok());
    // Anything but a text is the coder's own error, passed on unchanged.
    auto number = Platform::JSON::decode<LanguagePref>(std::string_view("3"));
    // A number fails as a type mismatch, not as corrupted data.
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.error().code, Platform::decodingTypeMismatchError);
}

// The language travels down the view tree. With nothing set, every view reads en. withLanguage
// returns the view it was given and sets zhTW for panel and its descendants only, not for root or
// the sibling.
TEST(LanguageEnvironment, EnglishUnlessAViewAroundSetsIt) {
    Platform::View root;
    Platform::View& panel = root.addChild();
    Platform::View& label = panel.addChild();
    Platform::View& sibling = root.addChild();
    EXPECT_EQ(QuenfoldKit::language(label.environment()), Language::en);

    EXPECT_EQ(&QuenfoldKit::withLanguage(panel, Language::zhTW), &panel);
    EXPECT_EQ(QuenfoldKit::language(label.environment()), Language::zhTW);
    EXPECT_EQ(QuenfoldKit::language(sibling.environment()), Language::en);
    EXPECT_EQ(QuenfoldKit::language(root.environment()), Language::en);

    QuenfoldKit::withLanguage(label, Language::zhCN); // the nearest setting wins
    EXPECT_EQ(QuenfoldKit::language(label.environment()), Language::zhCN);
    // label's own setting does not travel up to its parent.
    EXPECT_EQ(QuenfoldKit::language(panel.environment()), Language::zhTW);

    // values is a copy held by the test: setLanguage changes only it, and the sibling view still
    // reads en afterwards.
    Platform::EnvironmentValues values = sibling.environment();
    QuenfoldKit::setLanguage(values, Language::zhCN);
    EXPECT_EQ(QuenfoldKit::language(values), Language::zhCN);
    EXPECT_EQ(QuenfoldKit::language(sibling.environment()), Language::en);
}

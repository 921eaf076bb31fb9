/*
 * Checks ThemeType and ThemeDefinition as records: exact raw values for the type, field-by-field
 * equality under canonical text equivalence, JSON coding that writes optional keys only when
 * present, and reading that ignores unknown keys and fails at the first bad key in field order. A
 * FailingEncoder takes the place of a real encoder so that the order of written keys and the
 * passing on of an encoder's own error can be seen. Errors are checked by domain, code and the
 * coding path kept under codingPathErrorKey.
 */
#include "QuenfoldKit/ThemeDefinition.hpp"

#include "Platform/JSONCoding.hpp"

#include <gtest/gtest.h>

using namespace QuenfoldKit;
using nlohmann::json;
using Platform::Result;

namespace {

constexpr std::nullopt_t none = std::nullopt;

// A dark theme with fixed colours whose body font, contrast and border radius can each vary, to
// test one field at a time.
ThemeDefinition plainTheme(std::optional<std::string> bodyFontFamily = none, std::int64_t contrast = 50,
                           std::optional<std::string> borderRadius = none) {
    return ThemeDefinition({.id = "t", .name = "T", .type = ThemeType::dark, .surface = "#000000", .ink = "#ffffff",
                            .accent = "#111111", .success = "#222222", .danger = "#333333", .contrast = contrast,
                            .bodyFontFamily = std::move(bodyFontFamily), .borderRadius = std::move(borderRadius)});
}

// Every optional is set, letter spacing as the empty text, and contrast is negative, to show that
// both come through coding intact.
ThemeDefinition fullTheme() {
    return ThemeDefinition({.id = "id", .name = "Name", .type = ThemeType::light, .surface = "s", .ink = "i",
                            .accent = "a", .success = "g", .danger = "d", .contrast = -3, .bodyFontFamily = "b",
                            .headingFontFamily = "h", .codeFontFamily = "c", .bodyFontSize = "f", .lineHeight = "l",
                            .letterSpacing = "", .borderRadius = "r"});
}

// nlohmann::json objects keep their keys sorted by default, which is why expected key lists are
// alphabetical.
std::vector<std::string> keysOf(const json& j) {
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

// A failed encode is recorded as a test failure and an empty json returned, so the calling test
// can go on.
json jsonOf(const ThemeDefinition& theme) {
    auto j = Platform::JSON::encodeToJSON(theme);
    EXPECT_TRUE(j);
    return j ? *j : json();
}

Result<ThemeDefinition> read(const json& j) { return Platform::JSON::decode<ThemeDefinition>(j); }

// An encoder that logs each key written and fails with its own error at one chosen key, to show
// that the record code stops there and hands that error on unchanged.
struct FailingEncoder final : Platform::Encoder {
    // Shared by the encoder and every container and nested encoder made from it, so all keys land
    // in one list and all see the same failAt.
    struct Log {
        std::vector<std::string> keys;
        std::string failAt;
    };
    std::shared_ptr<Log> log;
    std::string key; // set for the encoder of one key
    explicit FailingEncoder(std::shared_ptr<Log> l, std::string k = {}) : log(std::move(l)), key(std::move(k)) {}

    // A fixed error with its own domain and code, so a test can tell it from any error the record
    // code makes itself.
    static Platform::Error ownError() { return Platform::Error{"Test.Encoder", 42, {{"why", "full"}}}; }

    struct Keyed final : Platform::KeyedEncodingContainer {
        std::shared_ptr<Log> log;
        explicit Keyed(std::shared_ptr<Log> l) : log(std::move(l)) {}
        // Fails before logging, so the failing key is never in the list, while every key written
        // before it is.
        Result<void> write(std::string_view k) {
            if (k == log->failAt) return ownError();
            log->keys.emplace_back(k);
            return {};
        }
        std::vector<std::string> codingPath() const override { return {}; }
        Result<void> encodeNil(std::string_view k) override { return write(k); }
        Result<void> encodeBool(std::string_view k, bool) override { return write(k); }
        Result<void> encodeInt64(std::string_view k, std::int64_t) override { return write(k); }
        Result<void> encodeDouble(std::string_view k, double) override { return write(k); }
        Result<void> encodeString(std::string_view k, std::string_view) override { return write(k); }
        // A nested value goes through a fresh FailingEncoder that knows its key, and its
        // single-value container logs under that key; this is how the type, written as one text,
        // appears as 'type'.
        std::unique_ptr<Platform::Encoder> encoderForKey(std::string_view k) override {
            return std::make_unique<FailingEncoder>(log, std::string(k));
        }
    };
    struct Single final : Platform::SingleValueEncodingContainer {
        Keyed keyed;
        std::string key;
        Single(std::shared_ptr<Log> l, std::string k) : keyed(std::move(l)), key(std::move(k)) {}
        std::vector<std::string> codingPath() const override { return {key}; }
        Result<void> encodeNil() override { return keyed.write(key); }
        Result<void> encodeBool(bool) override { return keyed.write(key); }
        Result<void> encodeInt64(std::int64_t) override { return keyed.write(key); }
        Result<void> encodeDouble(double) override { return keyed.write(key); }
        Result<void> encodeString(std::string_view) override { return keyed.write(key); }
    };
    std::vector<std::string> codingPath() const override { return {}; }
    Result<std::unique_ptr<Platform::KeyedEncodingContainer>> keyedContainer() override {
        // failAt '<open>' makes opening the keyed container itself fail, before any key is
        // written.
        if (log->failAt == "<open>") return ownError();
        return std::unique_ptr<Platform::KeyedEncodingContainer>(std::make_unique<Keyed>(log));
    }
    Result<std::unique_ptr<Platform::SingleValueEncodingContainer>> singleValueContainer() override {
        return std::unique_ptr<Platform::SingleValueEncodingContainer>(std::make_unique<Single>(log, key));
    }
};

TEST(ThemeType, RawValuesAreExactAndCodeAsOneText) {
    EXPECT_EQ(ThemeType::fromRawValue("light"), ThemeType(ThemeType::light));
    EXPECT_EQ(ThemeType::fromRawValue("dark"), ThemeType(ThemeType::dark));
    for (const char* raw : {"Dark", "LIGHT", " dark", "dark ", "", "darkness"})
        EXPECT_EQ(ThemeType::fromRawValue(raw), std::nullopt) << raw;
    ASSERT_EQ(ThemeType::allCases().size(), 2u);
    EXPECT_EQ(ThemeType::allCases()[0].rawValue(), "light");
    EXPECT_EQ(ThemeType::allCases()[1].rawValue(), "dark");

    EXPECT_EQ(Platform::JSON::encode(ThemeType(ThemeType::dark)).value(), "\"dark\"");
    EXPECT_EQ(Platform::JSON::decode<ThemeType>(std::string_view("\"light\"")).value(), ThemeType::light);
    // Wrong case, the empty text and a trailing space are data corruption; a number where a text
    // belongs is a type mismatch instead.
    for (const char* text : {"\"Light\"", "\"\"", "\"dark \""}) {
        auto bad = Platform::JSON::decode<ThemeType>(std::string_view(text));
        ASSERT_FALSE(bad) << text;
        EXPECT_EQ(bad.error().code, Platform::decodingDataCorruptedError);
    }
    EXPECT_EQ(Platform::JSON::decode<ThemeType>(std::string_view("1")).error().code, Platform::decodingTypeMismatchError);
}

TEST(ThemeDefinition, EqualityIsFieldByFieldUnderCanonicalEquivalence) {
    EXPECT_EQ(plainTheme(), plainTheme());
    EXPECT_NE(plainTheme(none), plainTheme("")); // absent never equals the empty text
    EXPECT_NE(plainTheme("x"), plainTheme("X"));
    EXPECT_NE(plainTheme(none, 50), plainTheme(none, 51));
    EXPECT_NE(plainTheme(none, 50, none), plainTheme(none, 50, ""));
    EXPECT_EQ(plainTheme("caf\xC3\xA9"), plainTheme("cafe\xCC\x81")); // precomposed and decomposed é
}

TEST(ThemeCoding, RoundTripsAndWritesOptionalKeysOnlyWhenPresent) {
    // Round trips for no optionals, an empty body font, contrast 0 with an empty radius, and every
    // field set.
    for (const ThemeDefinition& theme : {plainTheme(), plainTheme(""), plainTheme("Georgia", 0, ""), fullTheme()}) {
        auto back = read(jsonOf(theme));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, theme);
    }
    // An absent optional writes no key, so a plain theme has only the nine required keys.
    const std::vector<std::string> nine{"accent", "contrast", "danger", "id", "ink", "name", "success", "surface", "type"};
    EXPECT_EQ(keysOf(jsonOf(plainTheme())), nine);
    const json withEmptyRadius = jsonOf(plainTheme(none, 50, ""));
    // An empty radius is present, so it adds a tenth key.
    EXPECT_EQ(withEmptyRadius.size(), 10u);
    EXPECT_EQ(withEmptyRadius.at("borderRadius"), "");
    // 16 keys: the nine required and all seven optional ones.
    EXPECT_EQ(jsonOf(fullTheme()).size(), 16u);
    EXPECT_EQ(jsonOf(plainTheme()).at("type"), "dark"); // the plain text, not a nested record
    EXPECT_EQ(jsonOf(fullTheme()).at("type"), "light");
    EXPECT_EQ(jsonOf(fullTheme()).at("contrast"), -3);
}

TEST(ThemeCoding, EncoderErrorsPassThroughAndStopTheWrite) {
    auto log = std::make_shared<FailingEncoder::Log>();
    // Id and name are written before type, so failing at type leaves exactly those two in the log.
    log->failAt = "type";
    FailingEncoder encoder(log);
    auto r = fullTheme().encode(encoder);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FailingEncoder::ownError());
    EXPECT_EQ(log->keys, (std::vector<std::string>{"id", "name"}));

    log->keys.clear();
    // The same encoder is reused; the log ends with lineHeight, the field written just before
    // letterSpacing.
    log->failAt = "letterSpacing";
    EXPECT_EQ(fullTheme().encode(encoder).error(), FailingEncoder::ownError());
    EXPECT_EQ(log->keys.back(), "lineHeight");
    EXPECT_EQ(log->keys.size(), 14u); // nine required keys and four optional ones

    log->failAt = "<open>";
    EXPECT_EQ(fullTheme().encode(encoder).error(), FailingEncoder::ownError());
}

TEST(ThemeCoding, ReadingTakesMissingOrNullOptionalsAsAbsentAndIgnoresUnknownKeys) {
    // Starts from a theme with a body font, so removing or nulling that one key is what makes it
    // equal the plain theme.
    json stored = jsonOf(plainTheme("Georgia"));
    stored.erase("bodyFontFamily");
    EXPECT_EQ(read(stored).value(), plainTheme());
    stored["bodyFontFamily"] = nullptr;
    EXPECT_EQ(read(stored).value(), plainTheme());
    // Unknown keys are ignored, including one that differs from a known key only in case.
    stored["version"] = 2;
    stored["Surface"] = "#ffffff"; // keys are case-sensitive: not "surface"
    EXPECT_EQ(read(stored).value(), plainTheme());
}

TEST(ThemeCoding, ReadingFailsOnTheFirstBadKeyInFieldOrder) {
    const json good = jsonOf(fullTheme());
    // Each case changes a copy of a good full theme and names the error code and coding path
    // expected.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        Platform::CodingErrorCode code;
        const char* path;
    } cases[] = {
        {"no contrast", [](json& j) { j.erase("contrast"); }, Platform::decodingKeyNotFoundError, "contrast"},
        {"null contrast", [](json& j) { j["contrast"] = nullptr; }, Platform::decodingValueNotFoundError, "contrast"},
        {"text contrast", [](json& j) { j["contrast"] = "60"; }, Platform::decodingTypeMismatchError, "contrast"},
        {"type Dark", [](json& j) { j["type"] = "Dark"; }, Platform::decodingDataCorruptedError, "type"},
        {"no type", [](json& j) { j.erase("type"); }, Platform::decodingKeyNotFoundError, "type"},
        {"null type", [](json& j) { j["type"] = nullptr; }, Platform::decodingValueNotFoundError, "type"},
        {"nested type", [](json& j) { j["type"] = json{{"dark", json::object()}}; }, Platform::decodingTypeMismatchError, "type"},
        {"no name and no contrast", [](json& j) { j.erase("name"); j.erase("contrast"); }, Platform::decodingKeyNotFoundError, "name"},
        {"Surface for surface", [](json& j) { j["Surface"] = j["surface"]; j.erase("surface"); }, Platform::decodingKeyNotFoundError, "surface"},
        {"numeric optional", [](json& j) { j["lineHeight"] = 1.5; }, Platform::decodingTypeMismatchError, "lineHeight"},
        {"not a record", [](json& j) { j = json::array(); }, Platform::decodingTypeMismatchError, ""},
    };
    // With name and contrast both missing the path is name, the earlier in field order; a
    // top-level array fails with the empty path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json stored = good;
        c.change(stored);
        auto r = read(stored);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().domain, Platform::codingErrorDomain);
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_EQ(r.error().userInfo.at(Platform::codingPathErrorKey), c.path);
    }
}

} // namespace

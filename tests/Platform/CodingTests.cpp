/*
 * Exercises the keyed encoding layer and the environment values that views carry. A local Sample
 * record encodes and decodes itself through keyed containers, and its Shade enumeration goes
 * through a Codable specialization as a bare raw-value string. The JSON tests round-trip Sample,
 * check which error code and key path each bad input reports, and show that encoding failures come
 * back as errors rather than exceptions. The last test builds a small view tree and checks that a
 * value set on a view reaches its descendants until a nearer view overrides it.
 */
#include "Platform/Environment.hpp"
#include "Platform/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Platform;
using nlohmann::json;

namespace {

enum class Shade { pale, deep };
// Matching is case-sensitive, so "Pale" yields nullopt, which decoding reports as corrupted data.
std::optional<Shade> shadeFromRawValue(std::string_view raw) {
    if (raw == "pale") return Shade::pale;
    if (raw == "deep") return Shade::deep;
    return std::nullopt;
}

// A small record in the shape of the library's stored records: required text, raw-value
// enumeration and integer, then an optional text.
struct Sample {
    std::string name;
    Shade shade = Shade::pale;
    std::int64_t level = 0;
    // Optional: it is written only when present, and read back as absent when the key is missing
    // or null.
    std::optional<std::string> note;

    // Member-wise equality lets the tests compare decoded records as a whole.
    friend bool operator==(const Sample&, const Sample&) = default;

    // Writes the keys in field order and returns the first failure. The JSON text still lists keys
    // alphabetically, as the round-trip test's expected text shows.
    Result<void> encode(Encoder& encoder) const {
        auto c = encoder.keyedContainer();
        if (!c) return c.error();
        auto& k = **c;
        if (auto r = k.encodeString("name", name); !r) return r;
        if (auto r = k.encodeValue("shade", shade); !r) return r;
        if (auto r = k.encodeInt64("level", level); !r) return r;
        return k.encodeStringIfPresent("note", note);
    }
    // Reads in field order and returns at the first error. That is why a record missing both name
    // and level reports only name.
    static Result<Sample> decode(const Decoder& decoder) {
        auto c = decoder.keyedContainer();
        if (!c) return c.error();
        auto& k = **c;
        auto name = k.decodeString("name");
        if (!name) return name.error();
        auto shade = k.decodeValue<Shade>("shade");
        if (!shade) return shade.error();
        auto level = k.decodeInt64("level");
        if (!level) return level.error();
        auto note = k.decodeStringIfPresent("note");
        if (!note) return note.error();
        return Sample{*name, *shade, *level, *note};
    }
};

} // namespace

template <>
struct Platform::Codable<Shade> {
    // Each Shade is stored as the single string "pale" or "deep". Decoding maps that string back
    // through shadeFromRawValue, which rejects anything else.
    static Result<void> encode(Shade s, Encoder& e) { return encodeRawValue(e, s == Shade::pale ? "pale" : "deep"); }
    static Result<Shade> decode(const Decoder& d) { return decodeRawValue<Shade>(d, shadeFromRawValue, "Shade"); }
};

namespace {

std::int64_t codeOf(const Error& e) { return e.code; }
// Uses at(), so an error that lacks the coding-path entry throws and fails the test instead of
// comparing as empty.
std::string pathOf(const Error& e) { return e.userInfo.at(codingPathErrorKey); }

// The three records cover an absent note, empty strings, the minimum int64 and a present note. The
// note key must appear exactly when the value holds one.
TEST(Coding, RoundTripWritesOptionalOnlyWhenPresent) {
    for (const Sample& s : {Sample{"a", Shade::deep, -7, std::nullopt}, Sample{"", Shade::pale, 0, ""},
                            Sample{"x", Shade::pale, std::numeric_limits<std::int64_t>::min(), "n"}}) {
        auto j = JSON::encodeToJSON(s);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->contains("note"), s.note.has_value());
        EXPECT_TRUE((*j)["shade"].is_string()); // a single value, not a nested record
        auto back = JSON::decode<Sample>(*j);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, s);
    }
    auto text = JSON::encode(Sample{"a", Shade::deep, 3, std::nullopt});
    ASSERT_TRUE(text);
    // Compact text, keys in sorted order, and no note key.
    EXPECT_EQ(*text, R"({"level":3,"name":"a","shade":"deep"})");
}

// Each case gives the code and the key path of the first key that fails; the path is empty when
// the top level itself is wrong, such as an array, null, truncated text or text that is not UTF-8.
// Numbers must fit an int64 exactly, so 1.5 and a value beyond the int64 range count as corrupted
// data rather than a type mismatch.
TEST(Coding, DecodingErrorsNameTheFirstFailingKey) {
    struct Case { const char* text; CodingErrorCode code; const char* path; } cases[] = {
        {R"({"shade":"pale"})", decodingKeyNotFoundError, "name"},             // name and level missing
        {R"({"name":null,"shade":"pale","level":1})", decodingValueNotFoundError, "name"},
        {R"({"name":"a","shade":"Pale","level":1})", decodingDataCorruptedError, "shade"},
        {R"({"name":"a","shade":1,"level":1})", decodingTypeMismatchError, "shade"},
        {R"({"name":"a","shade":"pale","level":"1"})", decodingTypeMismatchError, "level"},
        {R"({"name":"a","shade":"pale","level":1.5})", decodingDataCorruptedError, "level"},
        {R"({"name":"a","shade":"pale","level":18446744073709551615})", decodingDataCorruptedError, "level"},
        {R"({"name":"a","shade":"pale","level":1,"note":5})", decodingTypeMismatchError, "note"},
        {R"(["name"])", decodingTypeMismatchError, ""},
        {R"(null)", decodingValueNotFoundError, ""},
        {R"({"name":)", decodingDataCorruptedError, ""},
        {"{\"name\":\"\xFF\"}", decodingDataCorruptedError, ""}, // not UTF-8: not JSON
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = JSON::decode<Sample>(std::string_view(c.text));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().domain, codingErrorDomain);
        EXPECT_EQ(codeOf(r.error()), c.code);
        EXPECT_EQ(pathOf(r.error()), c.path);
        EXPECT_FALSE(r.error().localizedDescription().empty());
    }
}

// A whole-valued float such as 2.0 decodes as an integer, and a null note reads as absent. Key
// matching is case-sensitive, so "Name" is treated like any other unknown key and ignored.
TEST(Coding, MissingOrNullOptionalIsAbsentAndUnknownKeysAreIgnored) {
    for (const char* text : {R"({"name":"a","shade":"pale","level":2.0})",
                             R"({"name":"a","shade":"pale","level":2,"note":null,"Name":"b","extra":[1]})"}) {
        auto r = JSON::decode<Sample>(std::string_view(text));
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(*r, (Sample{"a", Shade::pale, 2, std::nullopt}));
    }
}

// Starts from a discarded JSON value as the target. Encoding NaN must return an invalid-value
// error whose path is the key "d", not throw.
TEST(Coding, EncodingFailuresAreErrorsNotExceptions) {
    json target(json::value_t::discarded);
    auto encoder = JSON::makeEncoder(target);
    auto keyed = encoder->keyedContainer();
    ASSERT_TRUE(keyed);
    auto r = (*keyed)->encodeDouble("d", std::nan(""));
    ASSERT_FALSE(r);
    EXPECT_EQ(codeOf(r.error()), encodingInvalidValueError);
    EXPECT_EQ(pathOf(r.error()), "d");

    // A nested record replaced by its parent: writes through the old container fail cleanly.
    auto nested = (*keyed)->encoderForKey("n")->keyedContainer();
    // Once the parent writes a plain string at "n", writes through the nested container fail.
    // After the root is replaced by a single value, writes through both old keyed containers fail,
    // and the target holds only that value.
    ASSERT_TRUE(nested);
    ASSERT_TRUE((*nested)->encodeString("x", "1"));
    ASSERT_TRUE((*keyed)->encodeString("n", "flat"));
    EXPECT_FALSE((*nested)->encodeString("y", "2"));
    auto single = encoder->singleValueContainer();
    ASSERT_TRUE((*single)->encodeString("root"));
    EXPECT_FALSE((*nested)->encodeString("z", "3"));
    EXPECT_FALSE((*keyed)->encodeString("z", "3"));
    EXPECT_EQ(target, json("root"));

    // Ill-formed UTF-8 in a stored text does not make the JSON text throw.
    auto text = JSON::encode(Sample{"\xFF", Shade::pale, 0, std::nullopt});
    // The invalid byte is replaced in the output, so encoding still succeeds.
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\xEF\xBF\xBD"), std::string::npos);
}

// Environment keys are types with a Value alias and a defaultValue, which is returned when no view
// up the chain has set that key.
struct Count {
    using Value = int;
    static Value defaultValue() { return 7; }
};
struct Label {
    using Value = std::string;
    static Value defaultValue() { return "none"; }
};

// A value set on a view applies to that view and its descendants, not to its siblings or parent. A
// later change at the root shows wherever no nearer view has set the key.
TEST(Environment, ViewsInheritAndOverrideForTheirSubtree) {
    View root;
    View& a = root.addChild();
    View& a1 = a.addChild();
    View& b = root.addChild();
    EXPECT_EQ(a1.environment().get<Count>(), 7);
    a.environment<Count>(3);
    a1.environment<Label>("inner");
    EXPECT_EQ(root.environment().get<Count>(), 7);
    EXPECT_EQ(a.environment().get<Count>(), 3);
    EXPECT_EQ(a1.environment().get<Count>(), 3);
    EXPECT_EQ(a1.environment().get<Label>(), "inner");
    EXPECT_EQ(a.environment().get<Label>(), "none");
    EXPECT_EQ(b.environment().get<Count>(), 7);
    root.environment<Count>(1); // an outer change shows through where nothing nearer overrides it
    EXPECT_EQ(b.environment().get<Count>(), 1);
    EXPECT_EQ(a1.environment().get<Count>(), 3);

    // The merged values come back as an ordinary value, so setting a key on a copy leaves the
    // original unchanged.
    EnvironmentValues values = a1.environment();
    EnvironmentValues copy = values;
    copy.set<Count>(9);
    EXPECT_EQ(values.get<Count>(), 3); // a value: copies are independent
    EXPECT_EQ(copy.get<Count>(), 9);
}

} // namespace

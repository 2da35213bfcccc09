/*
 * Fixes how JSON text turns into typed values, how a failed read is described, and how a tree is
 * written back as sorted text. The kind tests send one literal at a time through parseJsonDocument
 * and a JsonNode getter, then compare either the value or the failure's kind, path and key. The
 * parser tests take nlohmann's own reading as the reference for repeated keys, and the writing
 * tests compare sortedJsonText with a dump of the tree from toSortedJson. The tests build their
 * own documents and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "Core/Configuration/JsonDecoding.hpp"
#include "ConfigTestSupport.hpp"

namespace veltrana {
namespace {

using test::failureOf;
using Kind = DecodingFailureKind;

// Expected outcome of reading {"v": <literal>}: a value or a failure kind.
template <class T>
struct KindCase {
    // Spliced into the document as it stands, so a JSON string needs its own quotes: "6" is the
    // number and "\"6\"" is the text.
    const char* literal;
    // The alternative held picks the check: a T must be read and compare equal, a Kind must be the
    // kind of the failure.
    std::variant<T, Kind> expected;
};

// Callers name T themselves, because a braced list of cases gives the compiler nothing to deduce
// it from. The getter under test is passed in as read and must look up the key "v".
template <class T, class Read>
void runKindCases(const std::vector<KindCase<T>>& cases, Read&& read, std::string_view expectedType) {
    for (const auto& c : cases) {
        // The cases share the same assertion lines, so the literal in the trace is what tells
        // which of them failed.
        SCOPED_TRACE(c.literal);
        // The literal 6.5 becomes {"v": 6.5}. The first piece has to be a std::string, since two
        // character pointers cannot be added.
        OrderedJson document = parseJsonDocument(std::string(R"({"v": )") + c.literal + "}");
        JsonNode root(document);
        if (const T* value = std::get_if<T>(&c.expected)) {
            EXPECT_EQ(read(root), *value);
            continue;
        }
        auto failure = failureOf([&] { read(root); });
        // A failed ASSERT returns from this function and skips the remaining cases; it must come
        // before the lines that dereference failure.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, std::get<Kind>(c.expected));
        // For a value that is present but unusable the path includes the key itself, unlike the
        // path of a missing key.
        EXPECT_EQ(failure->codingPath, CodingPath{"v"});
        EXPECT_EQ(failure->key, "v");
        // A dataCorrupted failure passes whatever its expected type says; mismatches and nulls
        // must name the type the getter wanted.
        if (failure->kind != Kind::dataCorrupted) {
            EXPECT_EQ(failure->expectedType, expectedType);
        }
    }
}

// Numbers and quoted text are not converted to booleans, and null counts as a missing value rather
// than a wrong type.
TEST(JsonKinds, BooleanIsOnlyTrueOrFalse) {
    runKindCases<bool>({{"true", true},
                        {"false", false},
                        {"1", Kind::typeMismatch},
                        {"0.0", Kind::typeMismatch},
                        {"\"true\"", Kind::typeMismatch},
                        {"[]", Kind::typeMismatch},
                        {"null", Kind::valueNotFound}},
                       [](const JsonNode& n) { return n.requiredBool("v"); }, json_type::boolean);
}

// The value decides, not the spelling: 6.0 and 6e2 read as 6 and 600, while 6.5 is a type
// mismatch. A number too large for the type is a different failure: 9223372036854775808, one above
// the maximum, is dataCorrupted.
TEST(JsonKinds, IntegerIsAWholeNumberWithinSigned64Bits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // C++ has no literal for this value: -9223372036854775808 is a minus sign applied to a number
    // that does not fit the type.
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    runKindCases<std::int64_t>({{"6", 6},
                                {"-6", -6},
                                {"6.0", 6},
                                {"-6.0", -6},
                                {"6e2", 600},
                                {"9223372036854775807", max},
                                {"-9223372036854775808", min},
                                {"6.5", Kind::typeMismatch},
                                {"-0.25", Kind::typeMismatch},
                                {"true", Kind::typeMismatch},
                                {"false", Kind::typeMismatch},
                                {"\"6\"", Kind::typeMismatch},
                                {"{}", Kind::typeMismatch},
                                {"null", Kind::valueNotFound},
                                {"9223372036854775808", Kind::dataCorrupted},
                                {"18446744073709551615", Kind::dataCorrupted},
                                {"1e19", Kind::dataCorrupted},
                                {"-9.3e18", Kind::dataCorrupted},
                                {"123456789012345678901234567890", Kind::dataCorrupted},
                                {"1e300", Kind::dataCorrupted}},
                               [](const JsonNode& n) { return n.requiredInt("v"); }, json_type::integer);
}

// The 30-digit literal that fails as an integer is accepted here and becomes the nearest double.
TEST(JsonKinds, NumberIsAnyJsonNumber) {
    runKindCases<double>({{"6", 6.0},
                          {"6.5", 6.5},
                          {"-1e300", -1e300},
                          {"18446744073709551615", 18446744073709551615.0},
                          {"123456789012345678901234567890", 1.2345678901234568e29},
                          {"true", Kind::typeMismatch},
                          {"\"1\"", Kind::typeMismatch},
                          {"null", Kind::valueNotFound}},
                         [](const JsonNode& n) { return n.requiredNumber("v"); }, json_type::number);
}

TEST(JsonKinds, TextIsAJsonString) {
    runKindCases<std::string>({{"\"x\"", "x"},
                               {"\"\"", ""},
                               {"\"H\\u00f6he\"", "H\xC3\xB6he"},
                               {"1", Kind::typeMismatch},
                               {"[\"x\"]", Kind::typeMismatch},
                               {"null", Kind::valueNotFound}},
                              [](const JsonNode& n) { return n.requiredString("v"); }, json_type::string);
}

// A null and a missing key both give nullopt, but a present value of the wrong kind still fails,
// as the 5 under "s" does.
TEST(JsonKinds, OptionalKeysTreatNullAsAbsentButStillCheckTheKind) {
    OrderedJson document = parseJsonDocument(R"({"n": null, "b": true, "s": 5})");
    JsonNode root(document);
    EXPECT_EQ(root.optionalBool("n"), std::nullopt);
    EXPECT_EQ(root.optionalBool("missing"), std::nullopt);
    EXPECT_EQ(root.optionalBool("b"), true);
    auto failure = failureOf([&] { root.optionalString("s"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::typeMismatch);
}

// The path leads to the offending element, with array positions counted from 0: in ["x", 1] the
// number is at Index 1. A null member of a map is reported instead of being skipped.
TEST(JsonKinds, StringArraysAndMapsRejectOtherElementsIncludingNull) {
    OrderedJson document = parseJsonDocument(R"({"a": ["x", 1], "m": {"k": "v", "n": null}, "ok": ["x", "y"]})");
    JsonNode root(document);
    EXPECT_EQ(root.required("ok").asStringArray(), (std::vector<std::string>{"x", "y"}));

    auto element = failureOf([&] { root.required("a").asStringArray(); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->kind, Kind::typeMismatch);
    EXPECT_EQ(element->pathText(), "a -> Index 1");

    auto member = failureOf([&] { root.required("m").asStringMap(); });
    ASSERT_TRUE(member);
    EXPECT_EQ(member->kind, Kind::valueNotFound);
    EXPECT_EQ(member->pathText(), "m -> n");
}

// For a missing key the path stops at the object that lacks it and the key is held apart, so "d"
// is not part of "a -> b -> Index 0".
TEST(DecodingFailure, MissingKeyNamesTheObjectThatLacksIt) {
    OrderedJson document = parseJsonDocument(R"({"a": {"b": [{"c": 1}]}})");
    JsonNode item = JsonNode(document).required("a").required("b").elements().at(0);
    auto failure = failureOf([&] { item.requiredString("d"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::keyNotFound);
    EXPECT_EQ(failure->key, "d");
    EXPECT_EQ(failure->pathText(), "a -> b -> Index 0");
    EXPECT_EQ(failure->code(), 1);
    EXPECT_EQ(failure->description(), "Missing required key 'd' at: a -> b -> Index 0");
}

// The codes go with the kinds: 1 for a missing key, 2 for a type mismatch, 3 for a null, and 4 for
// corrupt data, which the parser test below checks.
TEST(DecodingFailure, DescriptionsFollowTheLoadersWording) {
    OrderedJson document = parseJsonDocument(R"({"s": {"t": 1, "u": null, "i": 2.5}})");
    JsonNode section = JsonNode(document).required("s");

    auto mismatch = failureOf([&] { section.requiredString("t"); });
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->code(), 2);
    EXPECT_EQ(mismatch->description(), "Type mismatch for 's -> t': expected String");

    auto null = failureOf([&] { section.requiredBool("u"); });
    ASSERT_TRUE(null);
    EXPECT_EQ(null->code(), 3);
    EXPECT_EQ(null->description(), "Missing value for 's -> u': expected Bool");

    auto fraction = failureOf([&] { section.requiredInt("i"); });
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->code(), 2);
    EXPECT_EQ(fraction->description(), "Type mismatch for 's -> i': expected Int64");

    // The path of the root is empty, so the message ends right after "at: ", trailing space
    // included.
    auto root = failureOf([&] { JsonNode(document).requiredString("version"); });
    ASSERT_TRUE(root);
    EXPECT_EQ(root->description(), "Missing required key 'version' at: ");
}

// Text that cannot be parsed is reported at the root even when the bad bytes sit inside a member's
// string. Numbers belong here too: 1e400 fails while parsing, before a getter asks for it.
TEST(ParseJsonDocument, BadBytesGiveACorruptDataFailureAtTheRoot) {
    // Even 100000 open brackets must end in an ordinary failure and not exhaust the stack.
    const std::string deep(100000, '[');
    // A hex escape swallows the hex digits that follow it. "H\xF6he" works because h is not one; a
    // letter from a to f in that place would change the byte.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"unterminated object", "{"},
        {"not JSON", "version: 1.0"},
        {"trailing content", R"({"version": "1.0"} x)"},
        {"comment", "{/* c */}"},
        {"lone high byte", "\xFF"},
        {"Latin-1 text inside a string", "{\"version\": \"H\xF6he\"}"},
        {"truncated sequence", "{\"version\": \"\xC3\"}"},
        {"overlong slash", "{\"version\": \"\xC0\xAF\"}"},
        {"encoded surrogate", "{\"version\": \"\xED\xA0\x80\"}"},
        {"beyond U+10FFFF", "{\"version\": \"\xF4\x90\x80\x80\"}"},
        {"deep nesting", deep},
        {"deep nesting of objects", std::string(20000, '{')},
        {"number beyond double", R"({"version": "1.0", "x": 1e400})"},
        {"negative number beyond double", R"({"x": -1e400})"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // clang 14 captures no structured binding; an init-capture names it anew.
        auto failure = failureOf([&input = bytes] { parseJsonDocument(input); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, Kind::dataCorrupted);
        EXPECT_TRUE(failure->codingPath.empty());
        EXPECT_EQ(failure->code(), 4);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the description begins with this prefix. The quotes in it are empty because the path is.
        EXPECT_EQ(failure->description().rfind("Invalid data at '': ", 0), 0u) << failure->description();
        EXPECT_FALSE(failure->detail.empty());
    }
}

// Two-byte and four-byte sequences must come back byte for byte.
TEST(ParseJsonDocument, AcceptsValidUTF8AndNestingWithinTheLimit) {
    EXPECT_EQ(parseJsonDocument("{\"n\": \"H\xC3\xB6he \xF0\x9F\x9B\xA9\"}")["n"], "H\xC3\xB6he \xF0\x9F\x9B\xA9");

    std::string nested(maxJsonNestingDepth, '[');
    nested += std::string(maxJsonNestingDepth, ']');
    EXPECT_NO_THROW(parseJsonDocument(nested));
    // One more pair of brackets keeps the text well formed, so depth alone can be the reason for
    // the failure.
    std::string tooDeep = "[" + nested + "]";
    EXPECT_THROW(parseJsonDocument(tooDeep), DecodingError);

    // Brackets inside strings are text, not nesting.
    std::string brackets = "{\"t\": \"" + std::string(2000, '[') + "\"}";
    EXPECT_NO_THROW(parseJsonDocument(brackets));
}

TEST(ParseJsonDocument, KeepsTheWrittenOrderOfMembers) {
    OrderedJson document = parseJsonDocument(R"({"zeta": 1, "alpha": 2, "mid": 3})");
    EXPECT_EQ(test::keysOf(document), (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

// Large objects are read through an index; small and large ones must give
// the tree nlohmann's own reader gives: written order, and a repeated key
// keeping its first place with its last value.
TEST(ParseJsonDocument, LargeAndSmallObjectsMatchTheLibrarysOwnReading) {
    // The sizes have to lie on both sides of the point where reading goes over to the index, or
    // just one of the two ways is compared.
    for (int members : {3, 15, 16, 17, 500}) {
        std::string text = "{";
        // Members run downwards so that written order differs from sorted order, then the first
        // and last keys are repeated. For 3 the text holds k3, k2, k1, k3, k1 and must give k3,
        // k2, k1, with the array under k3 and "last" under k1.
        for (int i = members; i >= 1; --i) text += "\"k" + std::to_string(i) + "\": {\"n\": " + std::to_string(i) + "},";
        text += "\"k" + std::to_string(members) + "\": [1, {\"a\": null}], \"k1\": \"last\"}";
        const OrderedJson ours = parseJsonDocument(text);
        const OrderedJson library = OrderedJson::parse(text);
        EXPECT_EQ(ours, library) << members;
        EXPECT_EQ(test::keysOf(ours), test::keysOf(library)) << members;
        EXPECT_EQ(ours["k1"], "last") << members;
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(members)) << members;
    }
}

// Keys are sorted as text, not as numbers: sessions added as 2, 10, 1 are written as 1, 10, 2.
TEST(SortedWriting, FileFormSortsEveryObjectWhileTheEncodedFormKeepsItsOrder) {
    OrderedJson encoded = OrderedJson::object();
    encoded["version"] = "1.0";
    encoded["sessionControl"] = OrderedJson::object();
    for (const char* session : {"2", "10", "1"}) encoded["sessionControl"][session] = OrderedJson::object();
    encoded["sessionControl"]["2"]["outputEnable"] = true;
    encoded["sessionControl"]["2"]["endTime"] = "1:00.00";

    EXPECT_EQ(encoded.dump(),
              R"({"version":"1.0","sessionControl":{"2":{"outputEnable":true,"endTime":"1:00.00"},"10":{},"1":{}}})");
    EXPECT_EQ(toSortedJson(encoded).dump(),
              R"({"sessionControl":{"1":{},"10":{},"2":{"endTime":"1:00.00","outputEnable":true}},"version":"1.0"})");
    // Without an indent argument the text is indented by two spaces.
    EXPECT_EQ(sortedJsonText(encoded), toSortedJson(encoded).dump(2));
    EXPECT_NE(sortedJsonText(encoded).find("\n  \"sessionControl\": {"), std::string::npos);
}

// The byte FF cannot occur in UTF-8, and nlohmann's dump throws on it by default. Here it is
// written as EF BF BD, the replacement character U+FFFD.
TEST(SortedWriting, InvalidUTF8SetByCodeIsReplacedNotThrown) {
    OrderedJson encoded = OrderedJson::object();
    encoded["name"] = std::string("bad \xFF byte");
    std::string text;
    EXPECT_NO_THROW(text = sortedJsonText(encoded));
    EXPECT_NE(text.find("bad \xEF\xBF\xBD byte"), std::string::npos);
}

TEST(SortedJsonText, WritesTheSortedTreesTextWithoutCopyingIt) {
    // The key "a" is added twice on purpose. Whichever value toSortedJson settles on, the text
    // written directly has to agree with it.
    OrderedJson duplicated = OrderedJson::object();
    appendNewMember(duplicated, "b", 1);
    appendNewMember(duplicated, "a", "first");
    appendNewMember(duplicated, "a", "second");
    const std::vector<OrderedJson> documents = {
        OrderedJson::parse(R"({"z": 1, "a": {"y": [1, 2.5, {"d": null, "c": true}], "b": {}}, "m": [], "e": "é\n\"q\""})"),
        OrderedJson::parse(R"([{"b": 1, "a": 2}, [], [[]], "x", -0.0, 1e300, 18446744073709551615])"),
        OrderedJson::parse(R"({"sessionControl": {"10": {"outputEnable": true}, "9": {"outputEnable": false}}})"),
        OrderedJson("plain"),
        OrderedJson::object(),
        OrderedJson{{"bad", std::string("\xff\xfe text")}, {"B", "upper"}},
        duplicated,
    };
    for (const OrderedJson& document : documents) {
        // An indent of -1 writes one line, and 0 breaks lines without indenting them.
        for (int indent : {-1, 0, 2, 4}) {
            // One document holds invalid bytes, so the trace needs the replacing handler too; the
            // default one would throw while building the message.
            SCOPED_TRACE(document.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + " indent " +
                         std::to_string(indent));
            EXPECT_EQ(sortedJsonText(document, indent),
                      toSortedJson(document).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }
}

}  // namespace
}  // namespace veltrana

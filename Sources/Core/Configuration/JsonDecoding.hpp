#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Only the declarations: the full library costs every file that includes
// this header seconds of compile time, and most of them only pass trees on.
// A file that builds, reads or writes a tree includes <nlohmann/json.hpp>.
#include <nlohmann/json_fwd.hpp>

namespace veltrana {

// Configuration documents are read into an insertion-ordered tree so that the
// order in which the user wrote members stays available (summary field maps).
// Files, on the other hand, are always written with sorted keys: convert with
// toSortedJson() right before serialising to disk.
using OrderedJson = nlohmann::ordered_json;

// A map that keeps its entries in the order they were inserted (or read).
// The arguments are spelled out because the declaration alone carries no
// defaults; they are the library's own, so this is the same type as
// nlohmann::ordered_map<std::string, Value>.
template <class Value>
using InsertionOrderedMap = nlohmann::ordered_map<std::string, Value, std::less<std::string>,
                                                  std::allocator<std::pair<const std::string, Value>>>;

// The chain of member names (and "Index <n>" for array positions) from the
// document root to a value.
using CodingPath = std::vector<std::string>;

enum class DecodingFailureKind : std::uint8_t {
    keyNotFound,    // a required key is missing
    typeMismatch,   // a value has the wrong JSON kind
    valueNotFound,  // a required value is null
    dataCorrupted,  // anything else: not JSON, not UTF-8, out of range, unknown enumeration text
};

// Names of the expected value types as they appear in failures.
namespace json_type {
inline constexpr std::string_view string = "String";
inline constexpr std::string_view boolean = "Bool";
inline constexpr std::string_view integer = "Int64";
inline constexpr std::string_view number = "Double";
inline constexpr std::string_view object = "Dictionary";
inline constexpr std::string_view array = "Array";
}  // namespace json_type

// Everything known about the first fault that stopped a decoding.
struct DecodingFailure {
    DecodingFailureKind kind = DecodingFailureKind::dataCorrupted;
    // For keyNotFound the path of the object that lacks the key; otherwise
    // the path of the faulty value itself (empty for the root).
    CodingPath codingPath;
    // The key concerned: the missing key, or the last element of the path.
    std::string key;
    // The expected value type (typeMismatch, valueNotFound); else empty.
    std::string expectedType;
    // The decoder's own explanation.
    std::string detail;

    // The coding path joined with " -> ".
    std::string pathText() const;
    // The path of the value at fault: for keyNotFound the object's path with
    // the missing key, otherwise the coding path.
    CodingPath valuePath() const;
    // 1 keyNotFound, 2 typeMismatch, 3 valueNotFound, 4 dataCorrupted.
    int code() const;
    // The user-facing description:
    //   "Missing required key '<key>' at: <path>"
    //   "Type mismatch for '<path>': expected <type>"
    //   "Missing value for '<path>': expected <type>"
    //   "Invalid data at '<path>': <detail>"
    std::string description() const;

    bool operator==(const DecodingFailure&) const = default;
};

// The one exception the configuration decoders throw; what() is description().
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(DecodingFailure failure);
    const DecodingFailure& failure() const { return failure_; }

private:
    DecodingFailure failure_;
};

// Documents nested deeper than this are refused before they are parsed.
inline constexpr std::size_t maxJsonNestingDepth = 512;

// Parses the bytes of one JSON document. Bytes that are not UTF-8, nesting
// deeper than maxJsonNestingDepth, syntax errors and numbers beyond the range
// of a double all throw DecodingError (dataCorrupted, empty path); nothing
// else escapes.
OrderedJson parseJsonDocument(std::string_view bytes);

// A JSON value together with its coding path. Every accessor checks the exact
// JSON kind (a Boolean is only true/false; an integer is a whole number within
// the signed 64-bit range, 6.0 included, 6.5 not) and throws DecodingError
// with the failure kind, key and path otherwise. The node refers to the tree
// it was made from, which must outlive it.
class JsonNode {
public:
    explicit JsonNode(const OrderedJson& value, CodingPath path = {});

    const OrderedJson& json() const { return *value_; }
    const CodingPath& path() const { return path_; }
    // The last path element, empty at the root.
    std::string key() const { return path_.empty() ? std::string() : path_.back(); }
    bool isNull() const;

    std::string asString() const;
    bool asBool() const;
    std::int64_t asInt() const;
    double asNumber() const;
    std::vector<std::string> asStringArray() const;
    // An object whose member values are all text. A map member is an entry,
    // not an optional key: a null value there is a fault (valueNotFound).
    std::map<std::string, std::string> asStringMap() const;

    // Throws unless the value is an object.
    void requireObject() const;
    // The elements of an array, each with "Index <n>" appended to the path.
    std::vector<JsonNode> elements() const;
    // The members of an object in written order, null ones included.
    std::vector<JsonNode> members() const;

    // A member of this object. Missing throws keyNotFound; a null member is
    // returned as is so that the conversion reports valueNotFound with the
    // type it expected.
    JsonNode required(std::string_view key) const;
    // A member of this object, or nothing when it is missing or null.
    std::optional<JsonNode> optional(std::string_view key) const;

    std::string requiredString(std::string_view key) const { return required(key).asString(); }
    bool requiredBool(std::string_view key) const { return required(key).asBool(); }
    std::int64_t requiredInt(std::string_view key) const { return required(key).asInt(); }
    double requiredNumber(std::string_view key) const { return required(key).asNumber(); }

    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<std::int64_t> optionalInt(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;

    // Failure builders, for decoders with rules of their own.
    [[noreturn]] void failTypeMismatch(std::string_view expectedType, std::string detail = {}) const;
    [[noreturn]] void failDataCorrupted(std::string detail) const;

private:
    void expectKind(bool matches, std::string_view expectedType) const;

    const OrderedJson* value_;
    CodingPath path_;
};

// Runs a section decoder and turns its failure into absence: for the sections
// whose faults drop just the section, never the document.
template <class Decode>
auto decodeOrDrop(Decode&& decode) -> std::optional<decltype(decode())> {
    try {
        return decode();
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Decodes every member of an object with the given decoder, keyed by member
// name (a null member fails like any other value of the wrong kind).
template <class Value, class Decode>
std::map<std::string, Value> decodeMap(const JsonNode& node, Decode&& decode) {
    std::map<std::string, Value> result;
    for (const JsonNode& member : node.members()) result.emplace(member.key(), decode(member));
    return result;
}

// Adds a member to an object (which must be one) that the caller knows has
// no member of that name yet, e.g. while copying from a std::map; unlike
// operator[] it does not search the existing members.
void appendNewMember(OrderedJson& object, const std::string& key, OrderedJson value);

// A map of text to text as one JSON object, in key order.
OrderedJson encodeStringMap(const std::map<std::string, std::string>& map);

// The same tree with the members of every object sorted by key: the form in
// which every configuration file is written.
nlohmann::json toSortedJson(const OrderedJson& value);

// Pretty-printed text of the sorted tree, as the file writers store it.
// Invalid UTF-8 inside texts is replaced rather than thrown on.
std::string sortedJsonText(const OrderedJson& value, int indent = 2);

}  // namespace veltrana

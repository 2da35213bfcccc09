/*
 * Reads JSON text into an ordered tree, gives typed access to it with errors that name the place,
 * and writes it back with sorted keys. parseJsonDocument checks encoding and nesting on the raw
 * bytes before the parser builds the tree. JsonNode then walks that tree, extending its path at
 * each step, and both report trouble as a DecodingError. A node only points into the tree, so the
 * document must outlive the nodes made from it and must not be changed under them. The writer at
 * the end works on the tree directly.
 */
#include "Core/Configuration/JsonDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Core/Support/Format.hpp"

namespace veltrana {
namespace {

// The expected type arrives as a view and is copied, because the failure travels inside an
// exception and can outlive the text behind the view.
DecodingFailure makeFailure(DecodingFailureKind kind, CodingPath path, std::string key, std::string_view expectedType,
                            std::string detail) {
    DecodingFailure failure;
    failure.kind = kind;
    failure.codingPath = std::move(path);
    failure.key = std::move(key);
    failure.expectedType = std::string(expectedType);
    failure.detail = std::move(detail);
    return failure;
}

// Used for trouble with the document as a whole, where no value can be named, so path and key stay
// empty.
[[noreturn]] void throwCorruptDocument(std::string detail) {
    throw DecodingError(makeFailure(DecodingFailureKind::dataCorrupted, {}, {}, {}, std::move(detail)));
}

// The three ways of storing a number share one wording, since the reader of a message only sees a
// number in the file.
std::string foundKind(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::null: return "null";
        case OrderedJson::value_t::boolean: return "a Boolean";
        case OrderedJson::value_t::number_integer:
        case OrderedJson::value_t::number_unsigned:
        case OrderedJson::value_t::number_float: return "a number";
        case OrderedJson::value_t::string: return "a string";
        case OrderedJson::value_t::array: return "an array";
        case OrderedJson::value_t::object: return "an object";
        case OrderedJson::value_t::binary: return "binary data";
        case OrderedJson::value_t::discarded: break;
    }
    return "an unknown value";
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
// Returns the offset of the first bad byte, or npos.
std::size_t firstInvalidUTF8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The second byte's range depends on the lead byte. E0 and F0 raise the lower bound to
        // shut out overlong forms, ED lowers the upper bound to shut out surrogates, and F4 lowers
        // it to stop at U+10FFFF. For example ED A0 80 would be U+D800, and fails because A0 is
        // above 9F.
        unsigned char low = 0x80, high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            // Reached by a continuation byte without a lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and above.
            return i;
        }
        // Has to come before the reads below, which would otherwise run past the end of a sequence
        // cut short. The offset returned is that of the sequence's first byte, here and in the
        // checks that follow.
        if (i + length > n) return i;
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < low || b1 > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < 0x80 || b > 0xBF) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// The deepest nesting of arrays and objects, counted outside strings; stops
// counting once the limit is passed.
std::size_t nestingDepth(std::string_view bytes, std::size_t limit) {
    // Only counts and does not check that brackets match, which is left to the parser. "[[{}]]"
    // gives 3, and brackets inside a string do not count.
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : bytes) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and an escaped backslash does not escape what follows it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter
            // round to a huge value.
            --depth;
        }
    }
    return deepest;
}

// nlohmann prefixes its messages with "[json.exception.<name>.<id>] ".
std::string withoutExceptionTag(const char* what) {
    std::string text(what);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; a tag without its end
    // leaves the text whole.
    if (text.rfind("[json.exception.", 0) == 0) {
        std::size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}


// Builds the ordered tree the way nlohmann's own DOM builder does, except
// that an object's members are found through a hash index while it is being
// read. The ordered map looks keys up by walking its members, which made a
// section of n members cost n² comparisons (100,000 sessions: minutes).
// Duplicate keys keep the first position and the last value, as before.
class IndexedDocumentBuilder {
public:
    explicit IndexedDocumentBuilder(OrderedJson& root) : root_(root) {}

    // The parser calls these handlers in document order, and returning true tells it to go on.
    // Inside an object, key() comes before each value, and place() relies on that.
    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(OrderedJson::number_integer_t value) { return place(value); }
    bool number_unsigned(OrderedJson::number_unsigned_t value) { return place(value); }
    bool number_float(OrderedJson::number_float_t value, const OrderedJson::string_t&) { return place(value); }
    bool string(OrderedJson::string_t& value) { return place(std::move(value)); }
    bool binary(OrderedJson::binary_t& value) { return place(OrderedJson::binary(std::move(value))); }

    bool start_object(std::size_t) {
        // place() returns the address of the new container inside its parent. That container
        // becomes the current level, so the values that follow land in it.
        open(place(OrderedJson::object()));
        return true;
    }
    bool key(OrderedJson::string_t& name) {
        Level& level = levels_.back();
        // nlohmann's ordered map derives from this vector type; the cast reaches the member list
        // without the map's own key search.
        auto& members = static_cast<MemberVector&>(level.value->get_ref<OrderedJson::object_t&>());
        std::optional<std::size_t> existing = level.find(members, name);
        // A repeated key reuses its slot: {"a":1,"b":2,"a":3} is read as a = 3, then b = 2.
        if (existing) {
            member_ = &members[*existing].second;
            *member_ = nullptr;
        } else {
            // Must run before the append: it records the current size as the new member's
            // position, and the append moves the name away.
            level.remember(members, name);
            // Growing here, whenever the vector is full, means that emplace_back never has to
            // reallocate by itself. The address for member_ is taken afterwards, since growing
            // moves the members.
            if (members.size() == members.capacity()) grow(members);
            members.emplace_back(std::move(name), nullptr);
            member_ = &members.back().second;
        }
        return true;
    }
    bool end_object() {
        // The parent becomes current again. member_ may still point into the closed object, but an
        // object parent gets a new key() before its next value.
        levels_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open(place(OrderedJson::array()));
        return true;
    }
    bool end_array() {
        levels_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // Throws a copy as the base exception type, which keeps the message and is the type
        // parseJsonDocument catches.
        throw error;
    }

private:
    using MemberVector = std::vector<std::pair<const std::string, OrderedJson>>;
    static constexpr std::size_t kIndexFrom = 16;  // small objects are searched directly

    // The vector's own growth copies every member's value whole (a member's
    // key is const, so the pair's move may throw): an object of an entry per
    // session was copied over and over while it was read. Moved here; only
    // the keys are copied.
    static void grow(MemberVector& members) {
        MemberVector grown;
        // Capacity goes 0, 8, 16, 32 and so on; doubling keeps the average cost of an append
        // constant.
        grown.reserve(std::max<std::size_t>(8, 2 * members.size()));
        for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
        members.swap(grown);
    }

    // One container that is still being read. The index maps a key to its position in the member
    // list, which stays correct because members are only appended, never removed or reordered.
    // Arrays leave it empty.
    struct Level {
        OrderedJson* value;
        std::unordered_map<std::string, std::size_t> index;

        std::optional<std::size_t> find(const MemberVector& members, const std::string& name) const {
            // From 16 members on only the index is asked, so it must by then hold every key;
            // remember() sees to that.
            if (members.size() < kIndexFrom) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members[i].first == name) return i;
                }
                return std::nullopt;
            }
            auto it = index.find(name);
            return it == index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        void remember(const MemberVector& members, const std::string& name) {
            // With 14 members the 15th is not indexed. With 15 members the first 15 are entered
            // together and the new one follows at position 15, so the index is complete when
            // find() first meets 16 members.
            if (members.size() + 1 < kIndexFrom) return;
            if (index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
            }
            index.emplace(name, members.size());
        }
    };

    // Stores a value where the document has arrived and returns its address: the root when nothing
    // is open, a new element in an array, or else the slot that key() prepared.
    template <class Value>
    OrderedJson* place(Value&& value) {
        if (levels_.empty()) {
            root_ = OrderedJson(std::forward<Value>(value));
            return &root_;
        }
        OrderedJson& container = *levels_.back().value;
        if (container.is_array()) {
            auto& elements = container.get_ref<OrderedJson::array_t&>();
            // Appending may move the array's elements, which is harmless to levels_: the array is
            // the innermost open container, so no level points at one of its elements.
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *member_ = OrderedJson(std::forward<Value>(value));
        return member_;
    }
    void open(OrderedJson* value) { levels_.push_back(Level{value, {}}); }

    OrderedJson& root_;
    // The open containers, outermost first. A parent gets no new entries while a child is open, so
    // the pointers held here stay valid until their level is popped.
    std::vector<Level> levels_;
    OrderedJson* member_ = nullptr;
};

}  // namespace

// A path of "a" and "Index 2" gives "a -> Index 2"; an empty path gives an empty string.
std::string DecodingFailure::pathText() const {
    std::string text;
    for (std::size_t i = 0; i < codingPath.size(); ++i) {
        if (i > 0) text += " -> ";
        text += codingPath[i];
    }
    return text;
}

// A missing key is reported with the path of the object that lacks it, so the key is added here.
// For the other kinds the path already ends at the value itself.
CodingPath DecodingFailure::valuePath() const {
    CodingPath path = codingPath;
    if (kind == DecodingFailureKind::keyNotFound) path.push_back(key);
    return path;
}

int DecodingFailure::code() const {
    switch (kind) {
        case DecodingFailureKind::keyNotFound: return 1;
        case DecodingFailureKind::typeMismatch: return 2;
        case DecodingFailureKind::valueNotFound: return 3;
        case DecodingFailureKind::dataCorrupted: return 4;
    }
    // Satisfies the compiler for a value outside the enumeration; the cases above cover the four
    // kinds.
    return 4;
}

std::string DecodingFailure::description() const {
    switch (kind) {
        case DecodingFailureKind::keyNotFound: return "Missing required key '" + key + "' at: " + pathText();
        case DecodingFailureKind::typeMismatch: return "Type mismatch for '" + pathText() + "': expected " + expectedType;
        case DecodingFailureKind::valueNotFound: return "Missing value for '" + pathText() + "': expected " + expectedType;
        case DecodingFailureKind::dataCorrupted: return "Invalid data at '" + pathText() + "': " + detail;
    }
    return detail;
}

// The base class is initialised before the member, so the description is read from the failure
// before it is moved away.
DecodingError::DecodingError(DecodingFailure failure)
    : std::runtime_error(failure.description()), failure_(std::move(failure)) {}

// Either returns a complete tree or throws a DecodingError for bad encoding, too deep nesting or
// malformed JSON. Other exceptions, such as running out of memory, pass through unchanged.
OrderedJson parseJsonDocument(std::string_view bytes) {
    if (std::size_t bad = firstInvalidUTF8(bytes); bad != std::string_view::npos) {
        throwCorruptDocument(cformat("The given data was not valid UTF-8 (byte %zu).", bad));
    }
    // Limits depth before a tree exists, which also bounds code that recurses once per level over
    // a parsed document, such as SortedJsonWriter.
    if (nestingDepth(bytes, maxJsonNestingDepth) > maxJsonNestingDepth) {
        throwCorruptDocument(cformat("The given data nests arrays and objects deeper than %zu levels.",
                                     maxJsonNestingDepth));
    }
    try {
        OrderedJson document;
        IndexedDocumentBuilder builder(document);
        // The result needs no test, because the builder's parse_error throws instead of returning
        // false. Text after the first complete value is an error too.
        OrderedJson::sax_parse(bytes.begin(), bytes.end(), &builder);
        return document;
    } catch (const nlohmann::json::exception& error) {
        throwCorruptDocument("The given data was not valid JSON: " + withoutExceptionTag(error.what()));
    }
}

JsonNode::JsonNode(const OrderedJson& value, CodingPath path) : value_(&value), path_(std::move(path)) {}

bool JsonNode::isNull() const { return value_->is_null(); }

// Null is kept apart from a wrong type: it gives valueNotFound, other kinds give typeMismatch.
void JsonNode::expectKind(bool matches, std::string_view expectedType) const {
    if (matches) return;
    if (value_->is_null()) {
        throw DecodingError(makeFailure(DecodingFailureKind::valueNotFound, path_, key(), expectedType,
                                        "Expected " + std::string(expectedType) + " value but found null instead."));
    }
    failTypeMismatch(expectedType);
}

void JsonNode::failTypeMismatch(std::string_view expectedType, std::string detail) const {
    if (detail.empty()) {
        detail = "Expected to decode " + std::string(expectedType) + " but found " + foundKind(*value_) + " instead.";
    }
    throw DecodingError(makeFailure(DecodingFailureKind::typeMismatch, path_, key(), expectedType, std::move(detail)));
}

void JsonNode::failDataCorrupted(std::string detail) const {
    throw DecodingError(makeFailure(DecodingFailureKind::dataCorrupted, path_, key(), {}, std::move(detail)));
}

std::string JsonNode::asString() const {
    expectKind(value_->is_string(), json_type::string);
    return value_->get_ref<const std::string&>();
}

bool JsonNode::asBool() const {
    expectKind(value_->is_boolean(), json_type::boolean);
    return value_->get<bool>();
}

// Accepts a number in whichever form it is stored, as long as it is whole and fits in 64 signed
// bits. So 2.0 reads as 2, 2.5 is a type mismatch, and 1e19 is corrupt data.
std::int64_t JsonNode::asInt() const {
    expectKind(value_->is_number(), json_type::integer);
    // is_number_integer is also true for unsigned values, hence the second test; those need the
    // range check below.
    if (value_->is_number_integer() && !value_->is_number_unsigned()) return value_->get<std::int64_t>();
    if (value_->is_number_unsigned()) {
        auto u = value_->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
        failDataCorrupted("Parsed JSON number <" + value_->dump() + "> does not fit in Int64.");
    }
    double d = value_->get<double>();
    if (std::isfinite(d) && d != std::trunc(d)) {
        failTypeMismatch(json_type::integer, "Expected to decode Int64 but found the fractional number " +
                                                 value_->dump() + " instead.");
    }
    // 2^63 is exactly representable; every double below it and at or above
    // -2^63 converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // Has to come before the cast, since converting a double outside the range is undefined in
    // C++. -2^63 itself passes.
    if (!std::isfinite(d) || d >= limit || d < -limit) {
        failDataCorrupted("Parsed JSON number <" + value_->dump() + "> does not fit in Int64.");
    }
    return static_cast<std::int64_t>(d);
}

double JsonNode::asNumber() const {
    expectKind(value_->is_number(), json_type::number);
    // Whole numbers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    return value_->get<double>();
}

// The first element that is not a string throws, with its index in the path; no partial list is
// returned.
std::vector<std::string> JsonNode::asStringArray() const {
    std::vector<std::string> result;
    for (const JsonNode& element : elements()) result.push_back(element.asString());
    return result;
}

std::map<std::string, std::string> JsonNode::asStringMap() const {
    std::map<std::string, std::string> result;
    // emplace would keep the first of equal keys, but a parsed document holds each key once. The
    // result is in key order, not document order.
    for (const JsonNode& member : members()) result.emplace(member.key(), member.asString());
    return result;
}

void JsonNode::requireObject() const { expectKind(value_->is_object(), json_type::object); }

// Each node gets its own copy of the path plus "Index n", counted from 0, so an error names the
// element it came from.
std::vector<JsonNode> JsonNode::elements() const {
    expectKind(value_->is_array(), json_type::array);
    std::vector<JsonNode> result;
    result.reserve(value_->size());
    std::size_t index = 0;
    for (const OrderedJson& element : *value_) {
        CodingPath path = path_;
        path.push_back("Index " + std::to_string(index++));
        result.emplace_back(element, std::move(path));
    }
    return result;
}

// The nodes come in the order of the document.
std::vector<JsonNode> JsonNode::members() const {
    requireObject();
    std::vector<JsonNode> result;
    result.reserve(value_->size());
    for (auto it = value_->begin(); it != value_->end(); ++it) {
        CodingPath path = path_;
        path.push_back(it.key());
        result.emplace_back(it.value(), std::move(path));
    }
    return result;
}

// A key that holds null counts as present: its node is returned, and a typed read of it then
// throws valueNotFound.
JsonNode JsonNode::required(std::string_view key) const {
    // Without this check a search in a value that is not an object would just find nothing and be
    // reported as a missing key.
    requireObject();
    auto it = value_->find(key);
    if (it == value_->end()) {
        throw DecodingError(makeFailure(DecodingFailureKind::keyNotFound, path_, std::string(key), {},
                                        "No value associated with key '" + std::string(key) + "'."));
    }
    CodingPath path = path_;
    path.emplace_back(key);
    return JsonNode(*it, std::move(path));
}

// Absent and null both give nullopt. The typed variants below still throw when a value is present
// with the wrong type, so a mistake in the file is not taken for a missing setting.
std::optional<JsonNode> JsonNode::optional(std::string_view key) const {
    requireObject();
    auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    CodingPath path = path_;
    path.emplace_back(key);
    return JsonNode(*it, std::move(path));
}

std::optional<std::string> JsonNode::optionalString(std::string_view key) const {
    if (auto node = optional(key)) return node->asString();
    return std::nullopt;
}

std::optional<bool> JsonNode::optionalBool(std::string_view key) const {
    if (auto node = optional(key)) return node->asBool();
    return std::nullopt;
}

std::optional<std::int64_t> JsonNode::optionalInt(std::string_view key) const {
    if (auto node = optional(key)) return node->asInt();
    return std::nullopt;
}

std::optional<double> JsonNode::optionalNumber(std::string_view key) const {
    if (auto node = optional(key)) return node->asNumber();
    return std::nullopt;
}

OrderedJson encodeStringMap(const std::map<std::string, std::string>& map) {
    OrderedJson object = OrderedJson::object();
    // The map's keys are unique, which meets appendNewMember's condition.
    for (const auto& [key, value] : map) appendNewMember(object, key, value);
    return object;
}

// The key must not be in the object yet; that is up to the caller, as a duplicate would stay as a
// second member. A value that is not an object makes get_ref throw.
void appendNewMember(OrderedJson& object, const std::string& key, OrderedJson value) {
    // Straight onto the member list: the ordered map's own insertion would
    // first look for the key among all members.
    auto& members = static_cast<std::vector<std::pair<const std::string, OrderedJson>>&>(
        object.get_ref<OrderedJson::object_t&>());
    // May move the existing members, so nodes and pointers into this object must not be used
    // afterwards.
    members.emplace_back(key, std::move(value));
}

// The plain json type keeps its members in a std::map, which puts the keys in order.
nlohmann::json toSortedJson(const OrderedJson& value) { return nlohmann::json(value); }

namespace {

// Writes `value` as toSortedJson(value).dump(indent) would, without the
// sorted copy: a new per-log file of a long log holds an entry per session,
// and the copy cost several times the log's size on top of the document.
class SortedJsonWriter {
public:
    SortedJsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}

    // Recurses once per nesting level. The depth is that of the value itself; its children are
    // written one deeper.
    void write(const OrderedJson& value, std::size_t depth) {
        if (value.is_object()) {
            writeObject(value, depth);
        } else if (value.is_array()) {
            writeArray(value, depth);
        } else {
            // Strings are escaped by nlohmann, and bytes that are not valid UTF-8 come out as
            // U+FFFD instead of making dump throw.
            out_ += value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        }
    }

private:
    void writeObject(const OrderedJson& object, std::size_t depth) {
        if (object.empty()) {
            out_ += "{}";
            return;
        }
        // The sorted tree's map keeps the first of equal keys.
        std::vector<const OrderedJson::object_t::value_type*> members;
        members.reserve(object.size());
        // Only pointers are gathered and sorted, so the members are neither copied nor moved.
        for (const auto& member : object.get_ref<const OrderedJson::object_t&>()) members.push_back(&member);
        // A stable sort keeps equal keys in member order, and unique, which only drops neighbours,
        // then leaves the first of them.
        std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        members.erase(std::unique(members.begin(), members.end(),
                                  [](const auto* a, const auto* b) { return a->first == b->first; }),
                      members.end());
        out_ += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) out_ += ',';
            newLine(depth + 1);
            // The key is wrapped as a JSON string to get its quotes and escapes.
            out_ += OrderedJson(members[i]->first).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
            out_ += indent_ >= 0 ? ": " : ":";
            write(members[i]->second, depth + 1);
        }
        newLine(depth);
        out_ += '}';
    }

    void writeArray(const OrderedJson& array, std::size_t depth) {
        if (array.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const OrderedJson& element : array) {
            if (!first) out_ += ',';
            first = false;
            newLine(depth + 1);
            write(element, depth + 1);
        }
        newLine(depth);
        out_ += ']';
    }

    // A negative indent gives everything on one line: {"b":[1],"a":2} is written as
    // {"a":2,"b":[1]}. With indent 2, depth 1 starts a new line with two spaces; indent 0 still
    // breaks lines.
    void newLine(std::size_t depth) {
        if (indent_ < 0) return;
        out_ += '\n';
        out_.append(depth * static_cast<std::size_t>(indent_), ' ');
    }

    std::string& out_;
    const int indent_;
};

}  // namespace

// Starts at depth 0 and adds no newline after the last bracket.
std::string sortedJsonText(const OrderedJson& value, int indent) {
    std::string text;
    SortedJsonWriter(text, indent).write(value, 0);
    return text;
}

}  // namespace veltrana

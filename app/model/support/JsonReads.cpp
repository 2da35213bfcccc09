/*
 * Reads typed values out of a parsed JSON tree, and checks raw JSON text for content the tree
 * could not keep. The typed reads go through one lookup and then test the stored type, so a wrong
 * type ends like an absent key, in nullptr, nullopt or an empty list. The returned pointers refer
 * into the caller's tree and last only as long as it stays unchanged. The text check works on the
 * bytes instead, because a finished tree no longer shows repeated keys or the digits of oversized
 * numbers.
 */
#include "model/support/JsonReads.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrana::app::json_reads {

const OrderedJson* member(const OrderedJson& object, std::string_view key)
{
    if (!object.is_object()) return nullptr;
    // The result points at the element inside the object, so nothing is copied.
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

const OrderedJson* objectMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

const OrderedJson* arrayMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<std::int64_t> asInteger(const OrderedJson& value)
{
    // The unsigned test has to come first: is_number_integer is also true for unsigned values, and
    // reading 9223372036854775808 as signed would turn it negative instead of rejecting it.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    return value ? asInteger(*value) : std::nullopt;
}

std::optional<double> numberMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    // Integers are converted too, so one beyond 2^53 may come back rounded to the nearest double.
    return value->get<double>();
}

std::optional<bool> flagMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<QString> stringMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

bool isArrayOfObjects(const OrderedJson& value)
{
    if (!value.is_array()) return false;
    // An empty array has no element to fail on and so counts as an array of objects.
    for (const OrderedJson& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

const OrderedJson* objectArrayMember(const OrderedJson& object, std::string_view key)
{
    const OrderedJson* value = member(object, key);
    return value && isArrayOfObjects(*value) ? value : nullptr;
}

std::vector<std::int64_t> integerArrayMember(const OrderedJson& object, std::string_view key)
{
    std::vector<std::int64_t> result;
    const OrderedJson* value = arrayMember(object, key);
    if (!value) return result;
    result.reserve(value->size());
    for (const OrderedJson& element : *value) {
        const auto integer = asInteger(element);
        // One unsuitable element discards those already collected: [1, 2.5] gives an empty list,
        // which a caller cannot tell from a missing member or an empty array.
        if (!integer) return {};
        result.push_back(*integer);
    }
    return result;
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both empty text and a lone sign.
    if (text.empty()) return std::nullopt;
    // Checking each character here also turns down a second sign, as in "+-5", and trailing text,
    // as in "12a".
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // With only digits left, the remaining failure is a magnitude beyond the unsigned 64-bit
    // range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further than the positive. A magnitude of
        // 9223372036854775808 does not fit a signed value before negation, so the minimum is
        // returned directly.
        if (magnitude > limit + 1) return std::nullopt;
        return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

namespace {

// Walks the text's events once, without building a tree.
class RewriteCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set by the callback that stops the walk, so it holds the first problem in text order; it
    // stays empty when neither kind turns up.
    std::optional<QString> finding;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t& text) override
    {
        // Whole numbers arrive here only when they fit no 64-bit integer.
        if (text.find_first_of(".eE") != string_t::npos) return true;
        finding = QStringLiteral("the whole number %1, too large to keep exactly").arg(QString::fromStdString(text));
        return false;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        // Each object gets its own key set, so the same key in a parent and its child, or in two
        // sibling objects, is no repetition.
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& key) override
    {
        // The insert fails when the innermost open object already has this key; returning false
        // ends the parse there.
        if (keys_.back().insert(key).second) return true;
        finding = QStringLiteral("the key \"%1\" more than once in one object").arg(QString::fromStdString(key));
        return false;
    }
    bool end_object() override
    {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Stops without setting a finding, so malformed text gives the same empty answer as text with
    // nothing to report.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // One set per object currently open, innermost last; start_object and end_object keep it in
    // step with the nesting.
    std::vector<std::set<std::string>> keys_;
};

}  // namespace

std::optional<QString> contentChangedByRewrite(std::string_view bytes)
{
    RewriteCheck check;
    // The returned flag is not needed, as the finding carries the answer. The last argument turns
    // strict mode off, so the walk ends with the first complete value and does not look at what
    // follows it.
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &check, nlohmann::json::input_format_t::json, false);
    return check.finding;
}

}  // namespace veltrana::app::json_reads

#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::app {

// Typed reads of the members of a JSON document read as a tree (setup files,
// configuration sections, library files). Every read is by type: a missing
// member and a member of another JSON type are alike. The rules are the same
// for every reader:
//  - an integer is a whole number within the signed 64-bit range (6 and 6.0,
//    not 6.5, not true);
//  - a number is any integer or floating value (not true or false);
//  - a flag is true or false only;
//  - an array "of objects" or "of integers" counts as missing as soon as one
//    element is of another type.
namespace json_reads {

// The member `key` of `object`, or nullptr when `object` is no object or has
// no such member.
const OrderedJson* member(const OrderedJson& object, std::string_view key);
// The member when it is an object / an array, else nullptr.
const OrderedJson* objectMember(const OrderedJson& object, std::string_view key);
const OrderedJson* arrayMember(const OrderedJson& object, std::string_view key);

std::optional<std::int64_t> asInteger(const OrderedJson& value);
std::optional<std::int64_t> integerMember(const OrderedJson& object, std::string_view key);
std::optional<double> numberMember(const OrderedJson& object, std::string_view key);
std::optional<bool> flagMember(const OrderedJson& object, std::string_view key);
std::optional<QString> stringMember(const OrderedJson& object, std::string_view key);

bool isArrayOfObjects(const OrderedJson& value);
// The member when it is an array of objects, else nullptr.
const OrderedJson* objectArrayMember(const OrderedJson& object, std::string_view key);
// The member's elements when it is an array of integers, else empty.
std::vector<std::int64_t> integerArrayMember(const OrderedJson& object, std::string_view key);

// A decimal integer with an optional leading "+" or "-" and nothing else
// (no spaces); nothing when the text is not one or leaves the 64-bit range.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// What a document's text holds that reading it into a tree and writing it
// back would change: an integer beyond the 64-bit ranges (which the tree
// keeps only as an approximate floating value) or a key repeated within one
// object (of which the tree keeps one). A text for the user naming the
// first such thing, or nothing when the file can be rewritten faithfully.
// Meant for text parseJsonDocument accepted.
std::optional<QString> contentChangedByRewrite(std::string_view bytes);

// Text trimmed of spaces and tabs at both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);

}  // namespace json_reads
}  // namespace veltrana::app

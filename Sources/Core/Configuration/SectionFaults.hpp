#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::config {

// How a fault inside a section is met, chosen by the caller of the section's
// decoder: without a list it is thrown (the first one ends the decoding, and
// the per-log file drops the section); with one it is listed and the value
// read as absent, the reading going on with the next key (a settings level
// of the window loses only what it got wrong). The readers below state each
// check once for both answers.
class SectionFaults {
public:
    explicit SectionFaults(std::vector<DecodingFailure>* list) : list_(list) {}

    // Runs one read; a kept fault gives a value-initialised result.
    template <class Read>
    auto read(Read&& readValue) const -> decltype(readValue()) {
        if (!list_) return readValue();
        try {
            return readValue();
        } catch (const DecodingError& error) {
            list_->push_back(error.failure());
            return {};
        }
    }

    // Whether the node is an object; a kept fault answers false.
    bool isObject(const JsonNode& node) const {
        return read([&] {
            node.requireObject();
            return true;
        });
    }

private:
    std::vector<DecodingFailure>* list_;
};

inline std::optional<double> number(const JsonNode& node, std::string_view key, const SectionFaults& faults) {
    return faults.read([&] { return node.optionalNumber(key); });
}
inline std::optional<std::int64_t> integer(const JsonNode& node, std::string_view key, const SectionFaults& faults) {
    return faults.read([&] { return node.optionalInt(key); });
}
inline std::optional<bool> flag(const JsonNode& node, std::string_view key, const SectionFaults& faults) {
    return faults.read([&] { return node.optionalBool(key); });
}
inline std::optional<std::string> text(const JsonNode& node, std::string_view key, const SectionFaults& faults) {
    return faults.read([&] { return node.optionalString(key); });
}
// A required number: missing, null or mistyped is a fault; kept, it reads as absent.
inline std::optional<double> requiredNumber(const JsonNode& node, std::string_view key, const SectionFaults& faults) {
    return faults.read([&]() -> std::optional<double> { return node.requiredNumber(key); });
}

// A nested object decoded by `decodeRecord(node, faults)`: absent when the
// key is missing or null (or, when `required`, a fault).
template <class Record, class DecodeRecord>
std::optional<Record> record(const JsonNode& node, std::string_view key, const SectionFaults& faults,
                             DecodeRecord decodeRecord, bool required = false) {
    return faults.read([&]() -> std::optional<Record> {
        std::optional<JsonNode> member = required ? std::optional(node.required(key)) : node.optional(key);
        if (!member) return std::nullopt;
        // The first read inside would fail the same way; checked here, a
        // kept fault leaves the whole object absent with one entry.
        member->requireObject();
        return decodeRecord(*member, faults);
    });
}

}  // namespace veltrana::config

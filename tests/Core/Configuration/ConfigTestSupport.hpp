#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {

// Readable values in assertion messages.
inline void PrintTo(const UnifiedConfig& config, std::ostream* os) { *os << config.encode().dump(); }

}  // namespace veltrana

namespace veltrana::test {

// The member names of a JSON object in their stored order.
inline std::vector<std::string> keysOf(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The failure a decoding throws, or nothing (with a test failure) when it succeeds.
template <class Decode>
std::optional<DecodingFailure> failureOf(Decode&& decode) {
    try {
        decode();
    } catch (const DecodingError& error) {
        return error.failure();
    }
    ADD_FAILURE() << "decoding was expected to fail";
    return std::nullopt;
}

inline std::optional<DecodingFailure> documentFailure(std::string_view text) {
    return failureOf([&] { UnifiedConfig::decodeText(text); });
}

// A document with one section under test beside two sections that must
// survive whatever happens to it.
inline std::string documentWith(std::string_view key, std::string_view value) {
    std::string text = R"({"version": "1.0", )";
    if (key != "lastSelectedSession") text += R"("lastSelectedSession": 3, )";
    if (key != "userNames") text += R"("userNames": {"gps_altitude": "Height"}, )";
    return text + "\"" + std::string(key) + "\": " + std::string(value) + "}";
}

// What a section's fault does to the document.
enum class Outcome { decodes, dropsSection, failsDocument };

inline const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::decodes: return "decodes";
        case Outcome::dropsSection: return "dropsSection";
        case Outcome::failsDocument: return "failsDocument";
    }
    return "?";
}

// One row of a section's table of values and what each does to the document.
struct SectionCase {
    const char* value;
    Outcome outcome;
};

// Decodes documentWith(key, value) and checks the outcome; `present` tells
// whether the section survived in a decoded document. Returns the decoded
// document when it decoded.
template <class Present>
std::optional<UnifiedConfig> expectOutcome(std::string_view key, std::string_view value, Outcome expected,
                                           Present&& present) {
    std::string text = documentWith(key, value);
    SCOPED_TRACE(text);
    try {
        UnifiedConfig config = UnifiedConfig::decodeText(text);
        Outcome actual = present(config) ? Outcome::decodes : Outcome::dropsSection;
        EXPECT_EQ(outcomeName(actual), outcomeName(expected));
        // Whatever happened to the section, the rest of the document is kept.
        if (key != "lastSelectedSession") {
            EXPECT_EQ(config.lastSelectedSession, 3);
        }
        if (key != "userNames") {
            EXPECT_TRUE(config.userNames.has_value());
        }
        return config;
    } catch (const DecodingError& error) {
        EXPECT_EQ(outcomeName(Outcome::failsDocument), outcomeName(expected)) << error.what();
        return std::nullopt;
    }
}

}  // namespace veltrana::test

/*
 * Covers the questions a ConfigurationManager answers about single sessions: whether they are
 * enabled, what output they get, their flight detection status and their time range. The managers
 * are loaded from small documents in memory, so no file is involved. Time limits are stored as
 * text, and parseTimeString turns such text into seconds. A session without an entry falls back to
 * defaults that restrict nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"

using namespace veltrana;

namespace {

// The argument is pasted unquoted into the document as the value of sessionControl, so it must
// itself be valid JSON.
std::unique_ptr<ConfigurationManager> managerWithSessions(const std::string& sessionControl) {
    auto manager = std::make_unique<ConfigurationManager>();
    manager->loadConfigurationDocument(
        parseJsonDocument(R"({"version": "1", "sessionControl": )" + sessionControl + "}"), std::nullopt);
    return manager;
}

}  // namespace

TEST(ParseTimeString, TextsAndTheirSeconds) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Two or three parts are needed: "1:02:03" is 3600 + 120 + 3 = 3723. Empty parts are skipped,
    // so "1::30" still has two, while ":30" is left with one and is refused. Parts have no upper
    // limit ("1:75" is 60 + 75 = 135), and a sign belongs to its own part, so "-1:30" is -60 + 30
    // = -30. Exponents are accepted, but spaces, hex, inf, nan and overflowing numbers are not.
    const Case cases[] = {
        {"2:30", 150.0},
        {"1:02:03", 3723.0},
        {"3:07.25", 187.25},
        {"90", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1:3O", std::nullopt},
        {" 1:30", std::nullopt},
        {"1:30 ", std::nullopt},
        {"1::30", 90.0},
        {"1:30:", 90.0},
        {":30", std::nullopt},
        {"", std::nullopt},
        {"0:90", 90.0},
        {"1:75", 135.0},
        {"-1:30", -30.0},
        {"1e1:0", 600.0},
        {"+1:00", 60.0},
        {"1,5:00", std::nullopt},
        {"inf:00", std::nullopt},
        {"nan:00", std::nullopt},
        {"0x10:00", std::nullopt},
        {"1e999:00", std::nullopt},
        {"1:2.5.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfigurationManager::parseTimeString(c.text), c.seconds) << "'" << c.text << "'";
    }
}

TEST(SessionQueries, TimeRangeEdgesAreInclusive) {
    struct Case {
        const char* entry;
        std::uint32_t timestamp;
        bool inRange;
    };
    const char* both = R"({"sessionEnable": true, "outputEnable": true, "startTime": "1:00", "endTime": "2:00"})";
    const char* endOnly = R"({"sessionEnable": true, "outputEnable": true, "endTime": "0:30"})";
    const char* badStart = R"({"sessionEnable": true, "outputEnable": true, "startTime": "soon", "endTime": "0:30"})";
    const char* reversed = R"({"sessionEnable": true, "outputEnable": true, "startTime": "2:00", "endTime": "1:00"})";
    // Timestamps count hundredths of a second, so "1:00" is 6000 and "2:00" is 12000, and both
    // edges are in range. A start that cannot be parsed sets no lower limit, but the end still
    // applies. With start and end reversed nothing matches, not even the edges themselves.
    const Case cases[] = {
        {both, 6000, true},   {both, 12000, true},   {both, 5999, false},  {both, 12001, false},
        {endOnly, 0, true},   {endOnly, 3000, true}, {endOnly, 3001, false},
        {badStart, 0, true},  {badStart, 3001, false},
        {reversed, 9000, false}, {reversed, 6000, false}, {reversed, 12000, false},
    };
    for (const Case& c : cases) {
        const auto manager = managerWithSessions(std::string(R"({"1": )") + c.entry + "}");
        EXPECT_EQ(manager->isTimestampInRange(1, c.timestamp), c.inRange) << c.entry << " @" << c.timestamp;
        EXPECT_TRUE(manager->isTimestampInRange(2, c.timestamp));  // no entry: no limit
    }
}

TEST(SessionQueries, EntriesAndTheirDefaults) {
    const auto manager = managerWithSessions(R"({
        "1": {"sessionEnable": false, "outputEnable": false, "startTime": "0:05.00", "endTime": null,
              "flightDetection": "true", "gpxOutputEnable": true},
        "2": {"sessionEnable": true, "outputEnable": true, "flightDetection": null},
        "10": {"sessionEnable": true, "outputEnable": false, "flightDetection": "undefined"}})");

    EXPECT_FALSE(manager->isSessionEnabled(1));
    EXPECT_FALSE(manager->isSessionOutputEnabled(1));
    // GPX output has its own flag and stays on although the session and its output are disabled.
    EXPECT_TRUE(manager->isGPXOutputEnabled(1));
    EXPECT_EQ(manager->getFlightDetectionStatus(1), "true");
    // The range returns the text as written, "0:05.00", without converting it; a null end becomes
    // an absent text.
    EXPECT_EQ(manager->getSessionTimeRange(1), (ConfigurationManager::SessionTimeRange{"0:05.00", std::nullopt}));

    // Present entry without times: a present pair of two absent texts.
    EXPECT_EQ(manager->getSessionTimeRange(2), (ConfigurationManager::SessionTimeRange{}));
    EXPECT_FALSE(manager->isGPXOutputEnabled(2));
    // A null status reads the same as no entry at all: a dash is returned. The text "undefined" in
    // session 10 is passed through unchanged.
    EXPECT_EQ(manager->getFlightDetectionStatus(2), "\u2014");

    EXPECT_FALSE(manager->isSessionOutputEnabled(10));  // looked up as "10"
    EXPECT_EQ(manager->getFlightDetectionStatus(10), "undefined");

    // Session 3 has no entry.
    EXPECT_TRUE(manager->isSessionEnabled(3));
    EXPECT_TRUE(manager->isSessionOutputEnabled(3));
    EXPECT_FALSE(manager->isGPXOutputEnabled(3));
    EXPECT_EQ(manager->getFlightDetectionStatus(3), "\u2014");
    // No entry gives no pair at all, unlike session 2, whose pair exists but is empty.
    EXPECT_FALSE(manager->getSessionTimeRange(3));
    EXPECT_TRUE(manager->isTimestampInRange(3, 0));
    // The largest possible timestamp shows that no hidden upper limit applies.
    EXPECT_TRUE(manager->isTimestampInRange(3, UINT32_MAX));
}

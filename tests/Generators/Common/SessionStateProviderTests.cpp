/*
 * Exercises the session state provider from fixture records to finished states. A test fills a
 * fixture parser with readings at ticks of a hundredth of a second, builds a provider from it, and
 * compares bucket times and looked-up states with worked values. Small builders make the payloads,
 * and a helper keeps the timing lines printed during building out of the test output. Bucket
 * lookup comes first, then home position, radio channels, the debug file, printed lines and number
 * text. The last test compares a provider that keeps whole states with one that keeps just bucket
 * times and forms the states again on demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/StateProviderFixtures.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

// The voltage is in hundredths of a volt, so 1100 reads back as 11.0. Speed and current carry
// 0xFFFF, the marker for no reading, so neither of them changes the state.
ESCData escWithVoltage(std::uint16_t voltage) {
    ESCData e;
    e.voltage = voltage;
    e.RPM = 0xFFFF;
    e.current = 0xFFFF;
    return e;
}

// Takes decimal degrees. Tests pass 0.0 or -0.0 as a coordinate to stand for a receiver without a
// fix. The altitude is a constant because no test here expects a particular one.
GPSLocationData fix(double latitude, double longitude) {
    GPSLocationData l;
    l.latitude = latitude;
    l.longitude = longitude;
    l.altitudeLow = 10.0;
    return l;
}

// Builds a provider for session 1, the one session the fixture parser has records for, without
// model parameters. Building prints timing lines, so standard output is captured around that call
// alone.
std::unique_ptr<TelemetryStateProvider> sessionProvider(const std::shared_ptr<test::StateFixtureParser>& parser,
                                                        double bucket = 1.0) {
    test::StdoutCapture quiet;
    auto provider = makeStateProvider(*parser, 1, bucket, std::nullopt);
    quiet.finish();
    return provider;
}

// A newline at the end of the text adds no empty last element, so six printed lines count as
// exactly six.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Points the Documents folder at a temporary folder while it lives.
class DocumentsFolderOverride {
public:
    explicit DocumentsFolderOverride(const std::string& folder) {
        // The old value is copied before the variable is overwritten, because setenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("XDG_DOCUMENTS_DIR")) saved_ = old;
        ::setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    }
    // Puts the environment back even when a failed assertion leaves the test early. A variable
    // that was unset is removed again rather than left as an empty string.
    ~DocumentsFolderOverride() {
        if (saved_) {
            ::setenv("XDG_DOCUMENTS_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DOCUMENTS_DIR");
        }
    }

private:
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string.
    std::optional<std::string> saved_;
};

}  // namespace

TEST(SessionStateProvider, LookupFallsBackToTheLatestBucketAtOrBeforeTheTime) {
    auto parser = test::StateFixtureParser::make();
    parser->add(100, escWithVoltage(1100)).add(150, escWithVoltage(1150)).add(250, escWithVoltage(1250));
    auto provider = sessionProvider(parser);

    // Each reading first shows at the bucket time at or after it.
    EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{1.0, 2.0, 3.0}));
    struct Case {
        double at;
        std::optional<double> bucket;  // none: the empty state
        std::optional<double> voltage;
    };
    // The times just below, on and between the buckets pin the comparison down to at or before. A
    // time before the first bucket, a negative time and NaN find no bucket.
    const Case cases[] = {
        {0.5, std::nullopt, std::nullopt}, {1.0, 1.0, 11.0},  {1.5, 1.0, 11.0},
        {1.999, 1.0, 11.0},                {2.0, 2.0, 11.5},  {2.5, 2.0, 11.5},
        {3.0, 3.0, 12.5},                  {99.0, 3.0, 12.5}, {-1.0, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        TelemetryState state = provider->getState(c.at);
        EXPECT_EQ(state.sessionNumber, 1);
        // A found state carries its bucket's time, not the time asked for; the empty state carries
        // 0.0.
        EXPECT_EQ(state.timestamp, c.bucket.value_or(0.0));
        EXPECT_EQ(state.escVoltage, c.voltage);
        // Compares the whole state, so that no field, not just the voltage, can be filled in
        // before the first bucket.
        if (!c.bucket) {
            EXPECT_EQ(state, TelemetryState(1));
        }
    }
}

TEST(SessionStateProvider, RecordsOutOfOrderAreSortedAndUndecodableRecordsOpenNoBucket) {
    auto parser = test::StateFixtureParser::make();
    parser->add(250, escWithVoltage(1250))
        .add(100, escWithVoltage(1100))
        .addUndecodable(310, SensorType::esc)  // closes bucket 3.0 but opens nothing
        .add(320, escWithVoltage(1320))
        .addUndecodable(50, SensorType::sessionStart)
        .addUndecodable(60, SensorType::nullSensor);
    auto provider = sessionProvider(parser);
    EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{1.0, 3.0, 4.0}));
    EXPECT_EQ(provider->getState(1.0).escVoltage, 11.0);
    EXPECT_EQ(provider->getState(3.0).escVoltage, 12.5);
    EXPECT_EQ(provider->getState(4.0).escVoltage, 13.2);
}

TEST(SessionStateProvider, BucketsOfHalfASecond) {
    auto parser = test::StateFixtureParser::make();
    parser->add(12375, escWithVoltage(1000)).add(12349, escWithVoltage(900)).add(12400, escWithVoltage(1100));
    auto provider = sessionProvider(parser, 0.5);
    EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{123.5, 124.0}));
    EXPECT_EQ(provider->getState(123.5).escVoltage, 9.0);
    // The readings at 123.75 and exactly at 124.0 both stand at 124.0.
    EXPECT_EQ(provider->getState(124.0).escVoltage, 11.0);
}

// The fix at 1.0 has latitude zero and is passed over, so home becomes 47.0, 8.0 at the second
// record. The last record uses -0.0, which must count as zero too.
TEST(SessionStateProvider, HomeIsTheFirstFixWithBothCoordinatesNonZero) {
    auto parser = test::StateFixtureParser::make();
    parser->add(100, fix(0.0, 5.0)).add(200, fix(47.0, 8.0)).add(300, fix(47.01, 8.0)).add(400, fix(-0.0, 9.0));
    auto provider = sessionProvider(parser);

    // A receiver without a fix gives no position (this once read 0, 5).
    TelemetryState zero = provider->getState(1.0);
    EXPECT_FALSE(zero.latitude);
    EXPECT_FALSE(zero.longitude);
    EXPECT_FALSE(zero.gpsDistance);
    EXPECT_FALSE(zero.gpsHeadingToModel);

    // The fix that sets home is also measured against it, giving exactly zero for distance and
    // heading rather than empty fields.
    TelemetryState home = provider->getState(2.0);
    EXPECT_EQ(home.gpsDistance, 0.0);
    EXPECT_EQ(home.gpsHeadingToModel, 0.0);

    TelemetryState north = provider->getState(3.0);
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(north.gpsDistance);
    EXPECT_NEAR(*north.gpsDistance, GPSComputations::haversineDistance(47.0, 8.0, 47.01, 8.0), 1e-9);
    // A worked number beside the library's own formula: a hundredth of a degree of latitude is
    // about 1112 metres. The model lies due north, so its heading is 0.
    EXPECT_NEAR(*north.gpsDistance, 1111.95, 0.01);
    EXPECT_EQ(north.gpsHeadingToModel, 0.0);

    // A zero coordinate is no fix: neither the position nor distance or heading moves.
    TelemetryState onZero = provider->getState(4.0);
    EXPECT_EQ(onZero.latitude, 47.01);
    EXPECT_EQ(onZero.longitude, 8.0);
    EXPECT_EQ(onZero.gpsDistance, north.gpsDistance);
}

// Record number 1 carries channels 1 to 7, and record number 0 carries channels 8 to 12 in its
// first five values; its last two go unused. Channels 1 to 7 are filled when a record 0 arrives
// with a record 1 already pending.
TEST(SessionStateProvider, RadioInputPairsFillTwelveChannels) {
    auto parser = test::StateFixtureParser::make();
    parser->addRadioInput(100, 0, {900, 901, 902, 903, 904, 905, 906})  // no partner yet: 8 to 12 only
        .addRadioInput(150, 1, {1000, 1001, 1002, 1003, 1004, 1005, 1006})
        .addRadioInput(151, 0, {2000, 2001, 2002, 2003, 2004, 2005, 2006})
        .addRadioInput(300, 0, {3000, 3001});  // reuses the pending values; 10 to 12 beyond its list
    auto provider = sessionProvider(parser);

    TelemetryState lone = provider->getState(1.0);
    EXPECT_FALSE(lone.channel1);
    EXPECT_EQ(lone.channel8, 900);
    EXPECT_EQ(lone.channel12, 904);

    TelemetryState pair = provider->getState(2.0);
    // The record 1 values start at 1000 for channel 1, hence 999 + n. The record 0 values start at
    // 2000 for channel 8, hence 1992 + n.
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(pair.channel(n), 999 + n) << n;
    for (int n = 8; n <= 12; ++n) EXPECT_EQ(pair.channel(n), 1992 + n) << n;

    TelemetryState shortList = provider->getState(3.0);
    EXPECT_EQ(shortList.channel1, 1000);
    EXPECT_EQ(shortList.channel8, 3000);
    EXPECT_EQ(shortList.channel9, 3001);
    // Channel 10 held 2002 in the bucket before. A list too short to reach a channel clears it
    // instead of keeping the old value.
    EXPECT_FALSE(shortList.channel10);
}

// These records are added through the plain fixture call and so are not TLM records with a record
// number. Without that number the values cannot be assigned to channels.
TEST(SessionStateProvider, RadioInputOfAnotherReaderNeverSetsAChannel) {
    auto parser = test::StateFixtureParser::make();
    RadioInputData data;
    data.channels = {1500, 1501};
    parser->add(100, data).add(150, data);
    auto provider = sessionProvider(parser);
    for (int n = 1; n <= 12; ++n) EXPECT_FALSE(provider->getState(1.0).channel(n)) << n;
}

TEST(SessionStateProvider, UnhandledKindsAreNotedOnlyInAnExistingDebugFile) {
    test::TempDir documents;
    // Must be in place before a provider is built, so that the debug file is looked for in the
    // temporary folder.
    DocumentsFolderOverride override(documents.path().string());
    const std::string debugFile = documents.file("session_state_debug.txt");

    auto parser = test::StateFixtureParser::make();
    SmartBatteryData battery;
    battery.voltage = 1260;
    parser->add(150, battery).add(1230, TextGenData{});

    // The first provider is built while the file does not exist, and must not create it. The
    // battery payload at 1.50 is also not turned into a battery voltage.
    auto without = sessionProvider(parser);
    EXPECT_FALSE(std::filesystem::exists(debugFile));
    EXPECT_FALSE(without->getState(2.0).batteryVoltage);

    test::writeText(debugFile, "kept\n");
    // Building is enough to write the notes, so the provider is dropped. Notes are appended after
    // the existing text and give the bucket time, not the reading's: 1.50 becomes 2.0s and 12.30
    // becomes 13.0s.
    sessionProvider(parser);
    EXPECT_EQ(test::readText(debugFile),
              "kept\n"
              "[DEBUG] SessionStateProvider: Unknown sensor type 'SmartBatteryData' at 2.0s\n"
              "[DEBUG] SessionStateProvider: Unknown sensor type 'TextGenData' at 13.0s\n");
}

// Session 7 has no records in the fixture. Even so the timing lines are printed, and a lookup
// gives an empty state that still carries the session number.
TEST(SessionStateProvider, PrintsTimingLinesForAnEmptySession) {
    auto parser = test::StateFixtureParser::make();
    test::StdoutCapture capture;
    auto provider = makeStateProvider(*parser, 7, 1.0, std::nullopt);
    std::vector<std::string> printed = lines(capture.finish());

    EXPECT_TRUE(provider->getStateTimestamps().empty());
    EXPECT_EQ(provider->getState(5.0), TelemetryState(7));
    // Must hold before the loop, which indexes the six prefixes by line number.
    ASSERT_EQ(printed.size(), 6u);
    const char* prefixes[] = {
        "[StateProvider] Got 0 records: ",
        "[StateProvider] Sorted records: ",
        "[StateProvider] Processed 0 records into 0 buckets: ",
        "[StateProvider]   - Time copying state: ",
        "[StateProvider]   - Time parsing sensor data: ",
        "[StateProvider]   - Time updating state: ",
    };
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // A result of 0 from rfind with start 0 means the line begins with the prefix. The
        // measured times after it vary from run to run and are not compared.
        EXPECT_EQ(printed[i].rfind(prefixes[i], 0), 0u) << printed[i];
    }
    EXPECT_EQ(printed[3].substr(printed[3].size() - 2), "%)");
}

// The undecodable record counts among the 3 records but not among the 2 buckets, which are 1.0 and
// 3.0.
TEST(SessionStateProvider, CountsEveryFetchedRecordAndEveryBucketInItsTimingLine) {
    auto parser = test::StateFixtureParser::make();
    parser->addUndecodable(10, SensorType::sessionStart).add(100, escWithVoltage(1)).add(250, escWithVoltage(2));
    test::StdoutCapture capture;
    makeStateProvider(*parser, 1, 1.0, std::nullopt);
    std::string text = capture.finish();
    EXPECT_NE(text.find("[StateProvider] Processed 3 records into 2 buckets: "), std::string::npos) << text;
}

// Whole numbers keep a trailing .0, while very small and very large ones switch to an exponent of
// at least two digits: 0.0001 stays plain but 0.00001 becomes 1e-05.
TEST(SessionStateProvider, SecondsPrintInTheirShortestRoundTripForm) {
    const std::pair<double, const char*> cases[] = {
        {5.0, "5.0"},     {0.0, "0.0"},       {0.0123, "0.0123"},  {1e-05, "1e-05"},   {0.0001, "0.0001"},
        {1.5e-05, "1.5e-05"}, {123.5, "123.5"}, {1e16, "1e+16"},    {-2.25, "-2.25"},   {0.1, "0.1"},
        {1234567.0, "1234567.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(shortestDoubleText(value), text) << value;
}

TEST(SessionStateProvider, KeepingOnlyBucketTimesGivesTheSameStatesWhenTheyAreFormedAgain) {
    // Records out of time order, home and distance from the fixes, statuses
    // carried to later buckets, radio-input pairs across a bucket's edge
    // and an undecodable record: everything the running state carries.
    auto parser = test::StateFixtureParser::make();
    // Each round starts 0.07 seconds after the last, so three or four rounds share a bucket of
    // 0.25 seconds. The extra records stay within 5 ticks of the start and never overlap the next
    // round.
    for (std::uint32_t i = 0; i < 400; ++i) {
        const std::uint32_t t = 100 + i * 7;
        parser->add(t, escWithVoltage(static_cast<std::uint16_t>(1000 + i)));
        // Longitude is zero at rounds 0, 120, 240 and 360, so the first fix is unusable and home
        // comes from round 3.
        if (i % 3 == 0) parser->add(t + 1, fix(47.0 + i * 1e-4, i % 40 == 0 ? 0.0 : 8.0 + i * 1e-4));
        if (i % 5 == 0) {
            GPSStatusData status;
            status.speed = i * 0.5;
            status.numSats = static_cast<std::uint8_t>(i % 12);
            status.altitudeHigh = static_cast<std::uint8_t>(i / 150);
            // Just every second status carries a distance, so states mix distances from the status
            // with ones computed from fixes.
            if (i % 10 == 0) status.distance = i * 2.0;
            parser->add(t + 2, status);
        }
        if (i % 9 == 0) {
            const auto word = static_cast<std::uint16_t>(i);
            // The pair lies two ticks apart, so a bucket's edge can fall between its halves and
            // the pending channels must be carried across.
            parser->addRadioInput(t + 3, 1, {word, 2, 3, 4, 5, 6, 7});
            parser->addRadioInput(t + 5, 0, {9, 10, word, 11, 12});
        }
        if (i % 37 == 0) parser->addUndecodable(t + 4, SensorType::esc);
    }
    parser->add(50, escWithVoltage(900));  // out of time order
    test::StdoutCapture quiet;
    const SessionStateProvider kept(parser, 1, 0.25, std::nullopt);
    const SessionStateProvider times(parser, 1, 0.25, std::nullopt, SessionStateProvider::Keep::timestamps);
    quiet.finish();

    ASSERT_EQ(times.getStateTimestamps(), kept.getStateTimestamps());
    std::vector<std::pair<double, TelemetryState>> formed;
    times.forEachState([&](double bucket, const TelemetryState& state) { formed.emplace_back(bucket, state); });
    const std::vector<double> buckets = kept.getStateTimestamps();
    // Guards the indexing of both lists in the loop below.
    ASSERT_EQ(formed.size(), buckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        EXPECT_EQ(formed[i].first, buckets[i]);
        EXPECT_EQ(formed[i].second, kept.getState(buckets[i])) << buckets[i];
    }
    // Formed twice, the states are the same again; a lookup between buckets
    // and before the first answers as the kept states do.
    std::size_t again = 0;
    times.forEachState([&](double, const TelemetryState& state) { EXPECT_EQ(state, formed[again++].second); });
    // The first bucket is 0.5, opened by the record at tick 50, so 0.1 asks before it, while 1e9
    // asks far past the last one.
    for (double at : {0.1, 1.3, buckets[buckets.size() / 2] + 0.01, 1e9}) EXPECT_EQ(times.getState(at), kept.getState(at)) << at;
}

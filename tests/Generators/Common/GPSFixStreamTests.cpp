#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/ExportFixtures.hpp"

using namespace veltrana;
using test::ExportFixtureParser;
using test::exportFixtureLocation;
using test::exportFixtureStatus;

namespace {

// One location as a reader hands it out, in a form two readers can be compared in.
struct ReadFix {
    std::uint32_t ticks;
    RecordView record;
    std::optional<GPSStatusData> status;
    bool isFix;
    std::optional<std::uint8_t> altitudeHigh;
    std::optional<double> altitude;
    bool operator==(const ReadFix&) const = default;
};

std::vector<ReadFix> listedFixes(const ExportFixtureParser& parser, int session) {
    const SessionGPSFixes fixes = readSessionGPSFixes(parser, parser.getSessionRecords(session));
    std::vector<ReadFix> out;
    for (std::size_t i = 0; i < fixes.locations.size(); ++i) {
        const GPSFixReading& r = fixes.readings[i];
        out.push_back({fixes.locations[i].ticks, fixes.locations[i].record,
                       r.status ? std::optional<GPSStatusData>(*r.status) : std::nullopt, r.isFix, r.altitudeHigh,
                       r.altitude});
    }
    return out;
}

std::vector<ReadFix> streamedFixes(const ExportFixtureParser& parser, int session, std::vector<bool>& superseded) {
    GPSFixStream stream(parser, parser.getSessionRecords(session));
    std::vector<ReadFix> out;
    while (const GPSFixStream::Entry* e = stream.next()) {
        const GPSFixReading& r = e->reading;
        out.push_back({e->location.ticks, e->location.record,
                       r.status ? std::optional<GPSStatusData>(*r.status) : std::nullopt, r.isFix, r.altitudeHigh,
                       r.altitude});
        superseded.push_back(e->superseded);
    }
    return out;
}

// Each status carries its own speed, so that the status a location is
// paired with is known by its value.
GPSStatusData status(double id, std::uint8_t altitudeHigh, std::uint8_t sats = 9) {
    return exportFixtureStatus(id, sats, altitudeHigh);
}

// A long session: fixes every 20 to 40 ticks, some sharing a tick, a few
// without a fix, statuses that lag, drop out for seconds and roll the
// altitude's thousands, and the odd record that does not decode.
void addLongSession(ExportFixtureParser& parser, int number, unsigned seed) {
    parser.addSession(number, "Long");
    std::mt19937 random(seed);
    std::uint32_t ticks = 500;
    double altitude = 950.0;
    int statusId = 0;
    std::uint32_t statusTicks = 0;  // statuses keep their own time order
    for (int i = 0; i < 4000; ++i) {
        ticks += (random() % 8 == 0) ? 0 : 20 + random() % 21;
        altitude += static_cast<double>(random() % 21) - 10.0;
        const double low = std::fmod(std::fabs(altitude), 1000.0);
        const bool noFix = random() % 50 == 0;
        parser.add(ticks, exportFixtureLocation(noFix ? 0.0 : 47.0 + i * 1e-5, 8.5, low));
        if (random() % 200 == 0) parser.addUndecodable(ticks, SensorType::gpsLocation, rawValue(SensorType::gpsLocation));
        const bool dropout = (i / 300) % 5 == 4;
        if (!dropout && random() % 3 != 0) {
            statusTicks = std::max<std::uint32_t>(statusTicks, ticks + random() % 30);
            parser.add(statusTicks, status(++statusId, static_cast<std::uint8_t>(std::fabs(altitude) / 1000.0)));
            if (random() % 10 == 0) parser.add(statusTicks, status(++statusId, 1));  // a second at the same tick
        }
        if (random() % 300 == 0) parser.addUndecodable(ticks, SensorType::gpsStatus, rawValue(SensorType::gpsStatus));
    }
}

// A track a few metres a tick apart with positions the model never was at
// among its fixes: alone, in a pair and a run of three, first and last,
// beside locations without a fix, and one outside the box around its
// neighbours yet slower than the jump speed.
void addJumpSession(ExportFixtureParser& parser, int number) {
    parser.addSession(number, "Jumps");
    enum Kind { fix, falseFix, noFix, outsideTheBox };
    std::vector<Kind> kinds(80, fix);
    for (int i : {0, 15, 30, 31, 45, 55, 61, 62, 63, 79}) kinds[i] = falseFix;
    for (int i : {16, 17, 46, 47, 48, 70, 78}) kinds[i] = noFix;
    kinds[50] = outsideTheBox;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto ticks = static_cast<std::uint32_t>(100 + 10 * i);
        const double latitude = 47.0 + static_cast<double>(i) * 1e-5;
        const double offsets[] = {0.0, 0.5, 0.0, 0.002};
        parser.add(ticks, exportFixtureLocation(kinds[i] == noFix ? 0.0 : latitude + offsets[kinds[i]], 8.5, 100.0));
        if (i % 2 == 0) parser.add(ticks + 5, status(static_cast<double>(i), 0));
    }
}

}  // namespace

namespace {

// Sessions 1 to 8: statuses late, missing, tied, ending early, undecodable,
// two long sessions, and a track with false positions.
void addFixSessions(ExportFixtureParser& parser) {
    // Locations before the first status take its thousands once it comes.
    parser.addSession(1, "Late status");
    parser.add(100, exportFixtureLocation(47.1, 8.5, 120.0))
        .add(150, exportFixtureLocation(47.2, 8.5, 130.0))
        .add(150, exportFixtureLocation(0.0, 0.0, 135.0))
        .add(400, exportFixtureLocation(47.3, 8.5, 140.0))
        .add(420, status(1, 2))
        .add(600, exportFixtureLocation(47.4, 8.5, 990.0))
        .add(650, status(2, 2));
    // No status at all: nothing is held back for ever.
    parser.addSession(2, "No status");
    parser.add(100, exportFixtureLocation(47.1, 8.5, 10.0)).add(200, exportFixtureLocation(47.2, 8.5, 20.0));
    // Ties between statuses, a status far before and one far after.
    parser.addSession(3, "Ties");
    parser.add(100, status(1, 0))
        .add(1000, status(2, 0))
        .add(1010, status(3, 0))
        .add(1010, status(4, 0))
        .add(1005, exportFixtureLocation(47.1, 8.5, 10.0))
        .add(1200, status(5, 0))
        .add(1250, exportFixtureLocation(47.2, 8.5, 10.0))
        .add(1300, status(6, 0))
        .add(1500, exportFixtureLocation(47.3, 8.5, 10.0))
        .add(5000, status(7, 0));
    // Statuses stop long before the locations do; the session ends on a shared tick.
    parser.addSession(4, "Statuses end");
    parser.add(100, exportFixtureLocation(47.1, 8.5, 10.0)).add(110, status(1, 0));
    for (std::uint32_t t = 200; t < 3000; t += 100) parser.add(t, exportFixtureLocation(47.2, 8.5, 10.0));
    parser.add(3000, exportFixtureLocation(47.3, 8.5, 11.0)).add(3000, exportFixtureLocation(47.4, 8.5, 12.0));
    // Nothing but records that do not decode, and no GPS at all.
    parser.addSession(5, "Undecodable");
    parser.addUndecodable(100, SensorType::gpsLocation, rawValue(SensorType::gpsLocation))
        .addUndecodable(110, SensorType::gpsStatus, rawValue(SensorType::gpsStatus));
    addLongSession(parser, 6, 7);
    addLongSession(parser, 7, 11);
    addJumpSession(parser, 8);
}

}  // namespace

TEST(GPSFixStream, ReadsEverySessionAsTheListsDo) {
    ExportFixtureParser parser;
    addFixSessions(parser);

    for (int session = 1; session <= 8; ++session) {
        SCOPED_TRACE(session);
        const std::vector<ReadFix> listed = listedFixes(parser, session);
        std::vector<bool> superseded;
        EXPECT_EQ(streamedFixes(parser, session, superseded), listed);
        ASSERT_EQ(superseded.size(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(superseded[i], i + 1 < listed.size() && listed[i + 1].ticks == listed[i].ticks) << i;
        }

        // The survey counts what the lists hold, and a cursor asked record
        // by record answers as the lists' lookup does.
        const SessionRecords records = parser.getSessionRecords(session);
        const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
        std::size_t visited = 0;
        const GPSRecordSurvey survey =
            GPSRecordSurvey::of(parser, records, [&](const TimedGPSLocation& location, bool supersededHere) {
                ASSERT_LT(visited, listed.size());
                EXPECT_EQ(location.record, listed[visited].record);
                EXPECT_EQ(supersededHere, superseded[visited]);
                ++visited;
            });
        EXPECT_TRUE(survey.inTimeOrder);
        EXPECT_EQ(visited, listed.size());
        EXPECT_EQ(survey.locationRecords, fixes.locationRecords);
        EXPECT_EQ(survey.statusRecords, fixes.statusRecords);
        EXPECT_EQ(survey.failures, fixes.failures);
        EXPECT_EQ(survey.failedLocationTicks, fixes.failedLocationTicks);
        EXPECT_EQ(survey.locations, fixes.locations.size());
        EXPECT_EQ(survey.lastLocationTicks.has_value(), !fixes.locations.empty());
        if (survey.lastLocationTicks) {
            EXPECT_EQ(*survey.lastLocationTicks, fixes.locations.back().ticks);
        }

        GPSFixCursor cursor(parser, records);
        for (RecordView record : records) {
            const GPSFixReading* expected = fixes.readingOf(record);
            const GPSFixReading* got = cursor.readingOf(record);
            ASSERT_EQ(got != nullptr, expected != nullptr);
            if (!got) continue;
            EXPECT_EQ(got->isFix, expected->isFix);
            EXPECT_EQ(got->altitude, expected->altitude);
            EXPECT_EQ(got->altitudeHigh, expected->altitudeHigh);
            ASSERT_EQ(got->status != nullptr, expected->status != nullptr);
            if (got->status) {
                EXPECT_EQ(*got->status, *expected->status);
            }
        }
    }
}

TEST(GPSFixStream, RecordsOutOfTimeOrderAreNoticedAndTheCursorStillAnswersAsTheLists) {
    ExportFixtureParser parser;
    parser.addSession(1, "Shuffled");
    parser.add(300, exportFixtureLocation(47.3, 8.5, 10.0))
        .add(100, exportFixtureLocation(47.1, 8.5, 10.0))
        .add(120, status(1, 3))
        .add(310, status(2, 3))
        .add(200, exportFixtureLocation(47.2, 8.5, 10.0));
    // A location written before another of the same tick but lying later in the file.
    parser.addSession(2, "Offsets");
    parser.add(100, exportFixtureLocation(47.1, 8.5, 10.0), 400).add(100, exportFixtureLocation(47.2, 8.5, 10.0), 200);
    for (int session : {1, 2}) {
        SCOPED_TRACE(session);
        const SessionRecords records = parser.getSessionRecords(session);
        EXPECT_FALSE(GPSRecordSurvey::of(parser, records).inTimeOrder);
        const SessionGPSFixes fixes = readSessionGPSFixes(parser, records);
        GPSFixCursor cursor(parser, records);
        for (RecordView record : records) {
            const GPSFixReading* expected = fixes.readingOf(record);
            const GPSFixReading* got = cursor.readingOf(record);
            ASSERT_EQ(got != nullptr, expected != nullptr);
            if (got) {
                EXPECT_EQ(got->altitude, expected->altitude);
            }
        }
    }
}

namespace {

// A session's fixes read from its GPS records handed over in record order,
// as a pass that decodes them anyway hands them; statuses only when taken.
std::vector<GPSFixFeed::Fix> fedFixes(const ExportFixtureParser& parser, int session, bool withStatuses,
                                      bool promptly) {
    std::vector<GPSFixFeed::Fix> out;
    GPSFixFeed feed([&](const GPSFixFeed::Fix& fix) { out.push_back(fix); }, promptly);
    for (RecordView record : parser.getSessionRecords(session)) {
        const std::optional<SensorPayload> payload = parser.parseSensorData(record);
        if (!payload) continue;
        if (const auto* location = std::get_if<GPSLocationData>(&*payload)) {
            feed.addLocation(record->timestamp(), *location);
        } else if (const auto* status = std::get_if<GPSStatusData>(&*payload); status && withStatuses) {
            feed.addStatus(record->timestamp(), *status);
        }
    }
    feed.finish();
    return out;
}

}  // namespace

TEST(GPSFixFeed, ReadsEverySessionAsTheStreamDoes) {
    ExportFixtureParser parser;
    addFixSessions(parser);
    for (int session = 1; session <= 8; ++session) {
        for (bool withStatuses : {true, false}) {
            SCOPED_TRACE(std::to_string(session) + (withStatuses ? " with statuses" : " without statuses"));
            // The feed is handed payloads, not records, and keeps no statuses.
            std::vector<GPSFixFeed::Fix> streamed;
            GPSFixStream stream(parser, parser.getSessionRecords(session), withStatuses);
            while (const GPSFixStream::Entry* e = stream.next()) {
                const GPSFixReading& r = e->reading;
                std::optional<GPSFixFeed::PairedStatus> paired;
                if (r.status) paired = GPSFixFeed::PairedStatus{r.status->speed, r.status->numSats};
                streamed.push_back({e->location.ticks, r.isFix, r.jump, r.altitudeHigh, r.altitude, paired});
            }
            // Handed out promptly or in batches, the same fixes.
            EXPECT_EQ(fedFixes(parser, session, withStatuses, true), streamed);
            EXPECT_EQ(fedFixes(parser, session, withStatuses, false), streamed);
            if (session == 8) {
                // The false positions alone and in pairs go; each of a run of
                // three has only two of its four neighbours far, and stays.
                std::vector<std::uint32_t> jumps;
                for (const GPSFixFeed::Fix& fix : streamed) {
                    if (fix.jump) jumps.push_back((fix.ticks - 100) / 10);
                }
                EXPECT_EQ(jumps, (std::vector<std::uint32_t>{0, 15, 30, 31, 45, 55, 79}));
            }
        }
    }
}

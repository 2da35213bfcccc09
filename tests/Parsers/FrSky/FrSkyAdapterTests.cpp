/*
 * Checks how FrSky rows turn into sensor records, payloads and log lines. Rows are built around
 * kBase, grouped into sessions and handed to a session wrapper or to the adapter, which serves the
 * records of several sessions. Expected results are either written out as literals or made by
 * expanding each row on its own. Expansion prints while a wrapper or adapter is constructed, so
 * standard output is captured around construction. The last tests swap in loggers of their own to
 * compare those lines.
 */
#include "Parsers/FrSky/FrSkyAdapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"
#include "Generators/Common/StateProviders.hpp"
#include "Parsers/FrSky/FrSkyAdapterTestSupport.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace veltrana {
namespace {

using test::bundledFrSkyMetadata;
using test::expandFrSkyRow;
using test::frskyRowOf;
using test::kBase;

// The base is not derived from the rows: ticks count from the instant given here, so a session
// whose rows start elsewhere needs its own base, or its ticks are shifted or clamped.
FrSkySession frskySessionOf(int number, std::vector<FrSkyRecord> rows, Instant base = kBase) {
    FrSkySession s;
    s.sessionNumber = number;
    s.modelName = "Cub";
    s.baseTimestamp = base;
    s.records = std::move(rows);
    return s;
}

// For tests that do not look at the construction lines: the capture spans the constructor, and its
// text is dropped. The shared_ptr lets a test watch who keeps the adapter alive.
std::shared_ptr<FrSkyAdapter> quietFrSkyAdapter(std::vector<FrSkySession> sessions) {
    test::StdoutCapture capture;
    auto adapter = std::make_shared<FrSkyAdapter>(std::move(sessions), bundledFrSkyMetadata());
    capture.finish();
    return adapter;
}

// Equal payloads, a field of no reading (NaN: a course or HDOP the log does
// not have) equal to another of none.
bool samePayload(const std::optional<SensorPayload>& a, const std::optional<SensorPayload>& b) {
    if (!a || !b) return !a && !b;
    // Must come before the loop, which takes the field count from a and reads the same positions
    // from b; that makes sense only when both hold the same kind.
    if (a->index() != b->index()) return false;
    for (std::size_t i = 0; i < payloadFields(*a).size(); ++i) {
        const FieldValue x = fieldValue(*a, i);
        const FieldValue y = fieldValue(*b, i);
        const double* dx = std::get_if<double>(&x);
        const double* dy = std::get_if<double>(&y);
        // NaN never equals itself, so the plain comparison below would call two missing readings
        // different. NaN against a number still reaches that comparison and fails.
        if (dx && dy && std::isnan(*dx) && std::isnan(*dy)) continue;
        if (!(x == y)) return false;
    }
    return true;
}

// Five rows cover the special cases of wrapping: two kinds from one row, no kind at all, a time
// before the base, a time between ticks and a time beyond the tick range.
TEST(FrSkySessionWrapping, RowsShareTheirIndexAndTickAndLateRowsAreClamped) {
    // Ticks are hundredths of a second, so 32 bits last 42949672.95 s, a little over 497 days. 500
    // days is 43200000 s or 4320000000 ticks, just past the limit.
    const double kDay = 86400.0;
    std::vector<FrSkyRecord> rows = {
        frskyRowOf({{&FrSkyRecord::current, 1}, {&FrSkyRecord::accelX, 1}}, 0.0),
        frskyRowOf({}, 0.5),                                   // gives nothing
        frskyRowOf({{&FrSkyRecord::rssiPrimary, 60}}, -2.0),  // before the base
        frskyRowOf({{&FrSkyRecord::gpsSpeed, 30}, {&FrSkyRecord::baroAltitude, 3}}, 12.345),
        frskyRowOf({{&FrSkyRecord::current, 2}}, 500 * kDay),
    };
    test::StdoutCapture capture;
    FrSkySessionWrapper wrapper(frskySessionOf(4, rows), bundledFrSkyMetadata());
    std::string out = capture.finish();

    EXPECT_EQ(wrapper.sessionNumber(), 4);
    EXPECT_EQ(wrapper.modelName(), "Cub");
    EXPECT_EQ(wrapper.modelType(), "FrSky");
    EXPECT_EQ(wrapper.bindInfo(), "CSV Import");
    EXPECT_EQ(wrapper.headerOffset(), 0);
    EXPECT_EQ(wrapper.dataStartOffset(), std::optional<std::int64_t>(0));
    EXPECT_EQ(wrapper.baseTimestamp(), kBase);
    // Asks again through the interface, where the base goes by another name; both must give the
    // same instant.
    EXPECT_EQ(static_cast<const TelemetrySessionProtocol&>(wrapper).baseTime(), kBase);
    // Counts rows, not records: the row that gives nothing is included, so five rows stand against
    // six records.
    EXPECT_EQ(wrapper.rowCount(), 5u);

    struct Expected {
        std::uint8_t id;
        std::int64_t offset;
        std::uint32_t ticks;
    };
    // The offset is the row's index, and a row without records still uses one up, so 1 is missing
    // here. The time 12.345 s is 1234.5 ticks, cut to 1234; the row at -2 s reads 0, and the one
    // at 500 days the largest 32-bit value.
    const std::vector<Expected> expected = {
        {0x20, 0, 0}, {0x14, 0, 0}, {0x7E, 2, 0}, {0x17, 3, 1234}, {0x40, 3, 1234}, {0x20, 4, 4294967295u},
    };
    ASSERT_EQ(wrapper.records().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RecordView r = wrapper.records()[i];
        EXPECT_EQ(r.sensorID(), expected[i].id) << i;
        EXPECT_EQ(r.fileOffset(), expected[i].offset) << i;
        EXPECT_EQ(r.timestamp(), expected[i].ticks) << i;
        EXPECT_EQ(r.sessionTimestamp(), expected[i].ticks) << i;
    }
    // The whole text is compared, so the clamp line must come between the two debug lines, and the
    // row before the base must print nothing.
    EXPECT_EQ(out,
              "[DEBUG] Expanding 5 CSV rows into per-sensor records...\n"
              "\u26A0\uFE0F FrSkyAdapter: Row 4 lies 43200000.00 s after the session start, beyond the 32-bit tick "
              "range; its timestamp is clamped to 4294967295\n"
              "[DEBUG] Expanded to 6 sensor records\n");
}

// A session's records come from its rows when asked for: in every
// arrangement of rows giving different kinds (runs of the same kinds, rows
// giving none between them, a kind appearing late) each record is the one
// expanding its row on its own gives, with the row's time and payload.
TEST(FrSkySessionWrapping, RecordsServedFromRowsAreEachRowsExpansion) {
    const std::vector<FrSkyRecord> kinds = {
        frskyRowOf({{&FrSkyRecord::current, 1}, {&FrSkyRecord::accelX, 1}}),
        frskyRowOf({}),
        frskyRowOf({{&FrSkyRecord::latitude, 54.3}, {&FrSkyRecord::longitude, -1.2}, {&FrSkyRecord::satellites, 9},
                    {&FrSkyRecord::baroAltitude, 12.5}, {&FrSkyRecord::rssiSecondary, -70}}),
        frskyRowOf({{&FrSkyRecord::rssiPrimary, std::numeric_limits<double>::quiet_NaN()}}),  // gives nothing
        frskyRowOf({{&FrSkyRecord::gpsSpeed, 30}, {&FrSkyRecord::fuelPercent, 40}, {&FrSkyRecord::rxVoltage, 5.1}}),
    };
    // Runs of 1 to 4 rows of each kind set, in an order that revisits them.
    std::vector<FrSkyRecord> rows;
    // The kind index steps 0, 3, 1, 4, 2 and repeats after 5, while the run length repeats after
    // 4. As 4 and 5 share no factor, 40 rounds pair each kind with each length twice, 100 rows in
    // all.
    for (std::size_t i = 0; i < 40; ++i) {
        for (std::size_t repeat = 0; repeat < 1 + i % 4; ++repeat) {
            FrSkyRecord row = kinds[(i * 3) % kinds.size()];
            row.absoluteTimestamp = kBase + 0.37 * static_cast<double>(rows.size());
            // Replaces the current with the row's number, so a payload built from a neighbouring
            // row of the same kind would not match.
            if (row.current) row.current = static_cast<double>(rows.size());
            rows.push_back(row);
        }
    }
    test::StdoutCapture capture;
    FrSkySessionWrapper wrapper(frskySessionOf(1, rows), bundledFrSkyMetadata());
    capture.finish();

    std::vector<FrSkyRecordWrapper> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Taken from the stored instants, not from the row number times 37: adding 0.37 to a large
        // base and subtracting it again may come out slightly low, and the cut to whole ticks
        // would then lose one.
        const auto ticks = static_cast<std::uint32_t>((rows[i].absoluteTimestamp - kBase) * 100.0);
        std::vector<FrSkyRecordWrapper> made = expandFrSkyRow(rows[i], bundledFrSkyMetadata(),
                                                              static_cast<std::int64_t>(i), ticks).records;
        expected.insert(expected.end(), made.begin(), made.end());
    }
    const SessionRecords records = wrapper.records();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RecordView r = records[i];
        // An assertion that stops the test, because once the kinds are out of step each later
        // comparison would fail as well.
        ASSERT_EQ(r.sensorType(), expected[i].sensorType()) << i;
        EXPECT_EQ(r.sensorID(), expected[i].sensorID()) << i;
        EXPECT_EQ(r.fileOffset(), expected[i].fileOffset()) << i;
        EXPECT_EQ(r.timestamp(), expected[i].timestamp()) << i;
        EXPECT_EQ(r.sessionTimestamp(), expected[i].timestamp()) << i;
        EXPECT_TRUE(samePayload(wrapper.sensorData(r.handle()), expected[i].sensorData())) << i;
    }
    // The first index past the last record must give no payload.
    EXPECT_FALSE(wrapper.sensorData(records.size()));

    // Kinds and times asked a run at a time, from every record, across the
    // runs' edges and to the session's end, as each record answers alone.
    for (std::size_t from = 0; from < expected.size(); ++from) {
        for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{17}, expected.size()}) {
            // Cuts the request at the session's end: with 3 records left, a request for 17 becomes
            // 3. Asking for expected.size() therefore reads all that remain.
            const std::size_t count = std::min(wanted, expected.size() - from);
            std::vector<SensorType> kindsRead(count);
            std::vector<std::uint32_t> timesRead(count);
            // No count is passed; the length of the output vector says how many records to read.
            records.sensorTypes(from, kindsRead);
            records.timestamps(from, timesRead);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(kindsRead[i], expected[from + i].sensorType()) << from << "+" << i;
                ASSERT_EQ(timesRead[i], expected[from + i].timestamp()) << from << "+" << i;
            }
        }
    }
    // Past the end, a run is read record by record, as each record would be.
    std::vector<SensorType> past(2);
    // Starts on the last record, so the second entry lies past the end. Only the first has a
    // record to be compared with.
    wrapper.sensorTypes(records.size() - 1, 1, 2, past.data());
    EXPECT_EQ(past[0], expected.back().sensorType());
}

// --- The adapter

TEST(FrSkyAdapterTest, NoSessionsGiveNothing) {
    test::StdoutCapture capture;
    auto adapter = std::make_shared<FrSkyAdapter>(std::vector<FrSkySession>{}, bundledFrSkyMetadata());
    // With no sessions there is no expansion, so the closing summary is the whole output.
    EXPECT_EQ(capture.finish(), "[DEBUG] FrSkyAdapter initialized with 0 sessions, 0 expanded records\n");
    EXPECT_FALSE(adapter->fileDate());
    EXPECT_TRUE(adapter->sessions().empty());
    // Unknown numbers, negative ones included, give an empty list.
    for (int n : {-1, 0, 1, 2}) EXPECT_TRUE(adapter->getSessionRecords(n).empty()) << n;
}

TEST(FrSkyAdapterTest, SessionsAreServedByPositionWithTheirOwnRecords) {
    // The file date is a local day. kBase is 14:00 UTC, which is already the 13th in zones ten or
    // more hours ahead, so the zone is fixed for the expected 20240512.
    test::ScopedTimeZone zone("UTC");
    std::vector<FrSkySession> sessions;
    sessions.push_back(frskySessionOf(1, {frskyRowOf({{&FrSkyRecord::current, 1}}, 0),
                                          frskyRowOf({{&FrSkyRecord::current, 2}, {&FrSkyRecord::accelX, 1}}, 1)}));
    // This session's base is moved by the same 4000 s as its row, so its time starts again at 0.
    sessions.push_back(frskySessionOf(2, {frskyRowOf({{&FrSkyRecord::rssiPrimary, 50}}, 4000)}, kBase + 4000));
    test::StdoutCapture capture;
    auto adapter = std::make_shared<FrSkyAdapter>(std::move(sessions), bundledFrSkyMetadata());
    std::string out = capture.finish();
    // Searches instead of comparing the whole text, because each session's expansion prints its
    // own lines first.
    EXPECT_NE(out.find("[DEBUG] FrSkyAdapter initialized with 2 sessions, 3 expanded records\n"), std::string::npos)
        << out;

    EXPECT_EQ(adapter->fileDate(), std::optional<std::string>("20240512"));
    std::vector<const TelemetrySessionProtocol*> listed = adapter->sessions();
    ASSERT_EQ(listed.size(), 2u);
    // The list points at the adapter's own wrappers, not at copies.
    EXPECT_EQ(listed[0], &adapter->sessionWrapper(0));
    EXPECT_EQ(listed[1]->sessionNumber(), 2);

    SessionRecords first = adapter->getSessionRecords(1);
    ASSERT_EQ(first.size(), 3u);
    // getSessionRecords counts sessions from 1 and sessionWrapper from 0, so number 1 and index 0
    // are the same session; 0 and 3 lie just outside the two sessions.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], adapter->sessionWrapper(0).records()[i]);
    ASSERT_EQ(adapter->getSessionRecords(2).size(), 1u);
    EXPECT_TRUE(adapter->getSessionRecords(0).empty());
    EXPECT_TRUE(adapter->getSessionRecords(3).empty());

    // The payload is built from the record's row, the same every time.
    std::optional<SensorPayload> payload = adapter->parseSensorData(*first[1]);
    ASSERT_TRUE(payload);
    // first[1] is the second row's current record. Its 2 A are held in hundredths of an ampere,
    // hence 200.
    EXPECT_EQ(std::get<ESCData>(*payload).current, 200);
    EXPECT_EQ(payload, adapter->sessionWrapper(0).sensorData(first[1].handle()));
}

TEST(FrSkyAdapterTest, RecordsOfOtherReadersGiveNoPayload) {
    // Reports the same kind, id, time and offset as the real record below, so only its class tells
    // the two apart.
    class ForeignFrSkyTestRecord final : public TelemetryRecordProtocol {
    public:
        SensorType sensorType() const override { return SensorType::esc; }
        std::uint32_t timestamp() const override { return 0; }
        std::uint32_t sessionTimestamp() const override { return 0; }
        std::int64_t fileOffset() const override { return 0; }
        std::uint8_t sensorID() const override { return 0x20; }
    };
    auto adapter = quietFrSkyAdapter({frskySessionOf(1, {frskyRowOf({{&FrSkyRecord::current, 1}})})});
    EXPECT_FALSE(adapter->parseSensorData(ForeignFrSkyTestRecord()));
    ASSERT_EQ(adapter->getSessionRecords(1).size(), 1u);
    // The counterpart: the adapter's own record does give a payload, so the refusal above is not
    // due to the session's data.
    EXPECT_TRUE(adapter->parseSensorData(*adapter->getSessionRecords(1)[0]));
}

TEST(FrSkyAdapterTest, FileDateIsTheFirstRowsLocalDayAndNeedsAFirstRow) {
    {
        // In this zone notation a positive number means hours behind UTC, so XST10 is UTC-10 and
        // 02:00 on the 12th becomes 16:00 on the 11th.
        test::ScopedTimeZone zone("XST10");
        // 2024-05-12 02:00 UTC is still the 11th ten hours west of Greenwich.
        auto adapter = quietFrSkyAdapter(
            {frskySessionOf(1, {frskyRowOf({{&FrSkyRecord::current, 1}}, -12 * 3600.0)}, kBase + -12 * 3600.0)});
        EXPECT_EQ(adapter->fileDate(), std::optional<std::string>("20240511"));
    }
    auto adapter = quietFrSkyAdapter(
        {frskySessionOf(1, {}), frskySessionOf(2, {frskyRowOf({{&FrSkyRecord::current, 1}})})});
    // The date is not taken from a later session: the first has no rows, so there is none,
    // although the second session's records are still served.
    EXPECT_FALSE(adapter->fileDate());
    EXPECT_EQ(adapter->getSessionRecords(2).size(), 1u);
}

TEST(FrSkyAdapterTest, BothStateProvidersSampleTheSessionAndKeepTheAdapter) {
    std::vector<FrSkyRecord> rows;
    for (int i = 0; i < 10; ++i) {
        // Ten rows half a second apart, from 0 to 4.5 s, each 0.1 V lower than the one before, so
        // a sampled voltage shows which row it came from.
        rows.push_back(frskyRowOf({{&FrSkyRecord::batteryVoltage, 12.0 - 0.1 * i},
                                   {&FrSkyRecord::current, 5.0},
                                   {&FrSkyRecord::rxVoltage, 5.0}},
                                  i * 0.5));
    }
    std::shared_ptr<FrSkyAdapter> adapter = quietFrSkyAdapter({frskySessionOf(1, rows)});
    std::weak_ptr<FrSkyAdapter> watch = adapter;

    test::StdoutCapture capture;
    std::unique_ptr<TelemetryStateProvider> rowsProvider = makeStateProvider(*adapter, 1, 1.0, std::nullopt);
    std::unique_ptr<TelemetryStateProvider> columns =
        makeColumnOrientedStateProvider(*adapter, 1, 1.0, ModelParameters{12, "Cub"});
    // The adapter holds one session, so number 3 does not exist; the provider made for it must
    // have no timestamps.
    std::unique_ptr<TelemetryStateProvider> unknown = makeStateProvider(*adapter, 3, 1.0, std::nullopt);
    capture.finish();
    // Drops the test's own reference. The factories were passed just a reference to the adapter,
    // so it lives on only if a provider shares its ownership.
    adapter.reset();
    ASSERT_FALSE(watch.expired()) << "the providers keep the adapter";

    for (const TelemetryStateProvider* provider : {rowsProvider.get(), columns.get()}) {
        EXPECT_EQ(provider->sessionNumber(), 1);
        EXPECT_EQ(provider->timeBucketSize(), 1.0);
        // The row at 4.5 s stands from 5.0 on; the one exactly at 4.0 s is 4.0's.
        EXPECT_EQ(provider->getStateTimestamps(), (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0, 5.0}));
        TelemetryState state = provider->getState(4.0);
        ASSERT_TRUE(state.escVoltage);
        // The row at 4.0 s has index 8: 12.0 - 0.8 = 11.2 V. The tolerance allows for rounding to
        // hundredths, yet is far too narrow for the next row's 11.1 V.
        EXPECT_NEAR(*state.escVoltage, 11.2, 0.0051);
        ASSERT_TRUE(state.escCurrent);
        EXPECT_NEAR(*state.escCurrent, 5.0, 1e-9);
        ASSERT_TRUE(state.rxVoltage);
        EXPECT_NEAR(*state.rxVoltage, 5.0, 1e-9);
    }
    EXPECT_TRUE(unknown->getStateTimestamps().empty());
    rowsProvider.reset();
    columns.reset();
    unknown.reset();
    // With the providers gone nothing else may own the adapter; a leftover owner would keep it
    // alive here.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

// Keeps the lines it would print, and wants debug lines only when told.
class FrSkyDiagnosticsRecorder final : public OutputLogger {
public:
    explicit FrSkyDiagnosticsRecorder(bool debug) : debug_(debug) {}
    // Answers for debug lines from the flag alone and leaves the other categories to the base
    // class.
    bool wants(LogCategory category) const override {
        return category == LogCategory::debug ? debug_ : OutputLogger::wants(category);
    }
    void log(std::string_view message, LogCategory category) override {
        // Checks the flag again, since a caller may log without asking wants() first.
        if (category == LogCategory::debug && !debug_) return;
        OutputLogger::log(message, category);
    }
    std::vector<std::string> lines;

protected:
    // Takes the place of the base class's printing, so the lines land in the vector and standard
    // output stays empty.
    void printLine(std::string_view line) override { lines.emplace_back(line); }

private:
    bool debug_;
};

TEST(FrSkyAdapterDiagnostics, PerRowLinesFollowTheLoggersDebugSetting) {
    auto rows = [] {
        return std::vector<FrSkyRecord>{frskyRowOf({{&FrSkyRecord::rssiSecondary, -70.6},
                                                    {&FrSkyRecord::rxVoltage, 5.0},
                                                    {&FrSkyRecord::fuelPercent, 50},
                                                    {&FrSkyRecord::batteryVoltage, 8.2}})};
    };
    test::StdoutCapture capture;
    FrSkyDiagnosticsRecorder silent(false);
    FrSkyAdapter quiet({frskySessionOf(1, rows())}, bundledFrSkyMetadata(), silent);
    FrSkyDiagnosticsRecorder verbose(true);
    FrSkyAdapter chatty({frskySessionOf(1, rows())}, bundledFrSkyMetadata(), verbose);
    // Everything must go through the logger passed in; a line printed directly would show up here.
    EXPECT_EQ(capture.finish(), "");

    // front() is evaluated only when the check fails, which means there is a line to show; on an
    // empty vector the call would be undefined.
    EXPECT_TRUE(silent.lines.empty()) << silent.lines.front();
    EXPECT_EQ(verbose.lines,
              (std::vector<std::string>{
                  "[DEBUG] Expanding 1 CSV rows into per-sensor records...",
                  "[DEBUG] FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=true, hasRssiSecondary=true, "
                  "hasVfrSecondary=false",
                  "[DEBUG] Row 0: fuelPercent=50.0 ts=0",
                  "[DEBUG] Expanded to 3 sensor records",
                  "[DEBUG] FrSkyAdapter initialized with 1 sessions, 3 expanded records"}));
    // Silencing the lines changes no record.
    const SessionRecords quietRecords = quiet.getSessionRecords(1);
    const SessionRecords chattyRecords = chatty.getSessionRecords(1);
    ASSERT_EQ(quietRecords.size(), chattyRecords.size());
    for (std::size_t i = 0; i < quietRecords.size(); ++i) {
        EXPECT_EQ(quietRecords[i].sensorType(), chattyRecords[i].sensorType());
        // The two adapters hold equal rows, so record i of one must carry the same payload as
        // record i of the other.
        EXPECT_EQ(quiet.parseSensorData(quietRecords[i]), chatty.parseSensorData(chattyRecords[i]));
    }
}

// A plain engine logger gets a session's per-row lines in blocks: they must
// be the bytes, in the order, that a logger taking them one by one writes,
// also around the line a row out of tick range prints on its own, and past
// the size at which a block is written.
TEST(FrSkyAdapterDiagnostics, LinesWrittenInBlocksAreTheLinesOneByOne) {
    // Adds nothing to OutputLogger. Its different type is all that sets it apart, so both loggers
    // format and print alike and only the way lines are handed over differs.
    class OneByOneLogger final : public OutputLogger {};
    // With a row beyond the tick range (its word comes among the lines) and
    // without (a long session's lines are then made on several threads).
    for (const bool farRow : {true, false}) {
        SCOPED_TRACE(farRow);
        std::vector<FrSkyRecord> rows;
        for (int i = 0; i < 6000; ++i) {
            // Puts one row, well inside the session, beyond the tick range. Index 1700 leaves 6
            // when divided by 7, so this row also has debug lines of its own for the clamp line to
            // fall among.
            const double t = farRow && i == 1700 ? 500 * 86400.0 : 0.1 * i;
            if (i % 7 == 3) {
                rows.push_back(frskyRowOf({{&FrSkyRecord::current, 2}}, t));  // no line
            } else {
                // The values change from row to row, so a line that is lost, repeated or out of
                // order shows up in the comparison. Fuel falls by 0.02 a row, passing 0 at row
                // 5000.
                rows.push_back(frskyRowOf({{&FrSkyRecord::rssiSecondary, -40.0 - i % 60},
                                           {&FrSkyRecord::rxVoltage, 5.0},
                                           {&FrSkyRecord::vfrSecondary, 90},
                                           {&FrSkyRecord::fuelPercent, 100.0 - i * 0.02},
                                           {&FrSkyRecord::batteryVoltage, 7.0 + (i % 30) * 0.05}},
                                          t));
            }
        }
        // Builds a new adapter from the same rows for each logger, so the two texts can differ
        // only through the logger.
        auto printed = [&](OutputLogger& logger) {
            test::StdoutCapture capture;
            FrSkyAdapter adapter({frskySessionOf(1, rows)}, bundledFrSkyMetadata(), logger);
            return capture.finish();
        };
        OutputLogger plain;
        OneByOneLogger oneByOne;
        const std::string inBlocks = printed(plain);
        const std::string lineByLine = printed(oneByOne);
        // Guards the test itself: the text must be longer than 524288 bytes, since a shorter one
        // might never fill a block.
        EXPECT_GT(inBlocks.size(), std::size_t{1} << 19);
        // The clamp line must be there exactly when the far row is, which shows that the two
        // passes really cover different cases.
        EXPECT_EQ(inBlocks.find("Row 1700 lies") != std::string::npos, farRow);
        // Given both end positions, mismatch stops at the end of the shorter text. If one text is
        // just the start of the other, the offset reported is the shorter one's length.
        const auto differs = std::mismatch(inBlocks.begin(), inBlocks.end(), lineByLine.begin(), lineByLine.end());
        EXPECT_TRUE(inBlocks == lineByLine) << "first difference at byte " << (differs.first - inBlocks.begin());
    }
}

}  // namespace
}  // namespace veltrana

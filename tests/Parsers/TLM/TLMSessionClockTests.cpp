// A session's clock and radio generation where its header no longer tells
// them: its own records tell (GPS time against ticks, link records that
// repeat the record before, the frame the records stand apart), and only
// where they tell nothing, the session before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/StandardTelemetryData.hpp"
#include "Parsers/TLM/SessionClockEvidence.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

// A named namespace: test files are compiled together in batches.
namespace session_clock_tests {

enum class Clock { newer, older };

unsigned ticksPerSecondOf(Clock clock) { return clock == Clock::newer ? 100 : 273; }
HeaderGeneration generationOf(Clock clock) {
    return clock == Clock::newer ? HeaderGeneration::marked : HeaderGeneration::older;
}

// One flight as a radio of either generation writes it: a record each frame
// of 22 ms, its clock at its own rate.
struct Flight {
    Clock clock = Clock::newer;
    std::string name = "Alpha";
    bool gps = true;
    // Older radios' link records repeating the status record before them.
    bool repeats = false;
    // Records written in bursts, three at one tick, instead of a frame apart.
    bool bursts = false;
    int records = 3000;
    std::uint32_t startTicks = 40'000;
    // Records before the first GPS status (a fix not yet had).
    int gpsFrom = 0;
    // With `repeats`, every this many link records one repeats the status
    // before it; the others hold their counts.
    int repeatEvery = 1;
};

std::uint8_t bcd(unsigned value) { return static_cast<std::uint8_t>((value / 10) * 16 + value % 10); }

synth::SynthRecord gpsStatus(std::uint32_t ticks, unsigned milliseconds) {
    const unsigned utc = 12 * 3600 * 1000 + milliseconds;  // from noon, UTC
    std::array<std::uint8_t, 14> payload{};
    payload[2] = bcd(utc / 10 % 100);
    payload[3] = bcd(utc / 1000 % 60);
    payload[4] = bcd(utc / 60'000 % 60);
    payload[5] = bcd(utc / 3'600'000);
    payload[6] = bcd(9);  // satellites
    return synth::makeRecord(ticks, 0x17, payload);
}

synth::SynthSession flightSession(const Flight& f) {
    synth::SynthSession session;
    session.modelName = f.name;
    session.supplemental = {{0x7E, 0x7E, {}}, {0x16, 0x16, {}}};
    session.records = {synth::sessionStartRecord(f.startTicks)};
    std::array<std::uint8_t, 14> status{};
    for (int i = 0; i < f.records; ++i) {
        const unsigned milliseconds = static_cast<unsigned>(f.bursts ? i / 3 * 66 : i * 22);
        // A radio's timing wavers by a tick now and then (never back past
        // the record before).
        const std::uint32_t waver = !f.bursts && (i * 37 % 11) < 3 ? 1 : 0;
        const std::uint32_t ticks = f.startTicks + 10 + waver +
                                    static_cast<std::uint32_t>(std::uint64_t{milliseconds} * ticksPerSecondOf(f.clock) / 1000);
        switch (i % 4) {
            case 0:  // status: no RPM, a pack voltage that sags, no temperature
                status = {0xFF, 0xFF, 0x04, static_cast<std::uint8_t>(0xD0 - i / 64 % 64), 0x7F, 0xFF};
                session.records.push_back(synth::makeRecord(ticks, 0x7E, status));
                break;
            case 1: {  // link: its counts, or the status before repeated
                std::array<std::uint8_t, 14> link{};
                if (f.repeats && i / 4 % f.repeatEvery == 0) std::copy_n(status.begin(), 12, link.begin());
                link[12] = 0x02;
                link[13] = 0x58;
                session.records.push_back(synth::makeRecord(ticks, 0x7F, link));
                break;
            }
            case 2: session.records.push_back(synth::makeRecord(ticks, 0x14)); break;
            default:
                session.records.push_back(f.gps && i >= f.gpsFrom ? gpsStatus(ticks, milliseconds)
                                                                  : synth::makeRecord(ticks, 0x14));
                break;
        }
    }
    return session;
}

// The flights one after the other, each main header as its radio writes
// it: the newer radios' mark 10 27 in bytes 8-9, the older radios' 56 0E.
struct Log {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> headers;
};

Log logOf(const std::vector<Flight>& flights) {
    Log log;
    for (const Flight& f : flights) {
        std::vector<std::uint8_t> bytes = synth::encodeTLM({flightSession(f)});
        bytes[8] = f.clock == Clock::newer ? 0x10 : 0x56;
        bytes[9] = f.clock == Clock::newer ? 0x27 : 0x0E;
        log.headers.push_back(log.bytes.size());
        log.bytes.insert(log.bytes.end(), bytes.begin(), bytes.end());
    }
    return log;
}

enum class Damage {
    none,
    clockWorn,   // zeros over main header bytes 8-10
    headerGone,  // zeros over the whole run of headers
};

struct Read {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    TLMParser parser{logger};
};

void readBytes(Read& r, const test::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
    synth::writeBytes(dir.file("clock.TLM"), bytes);
    r.parser.parseFile(dir.file("clock.TLM"));
}

// Seconds from the session's first record to its last, at its clock.
double sessionSeconds(const TLMParser& parser, int session) {
    std::optional<std::uint32_t> first, last;
    for (RecordView record : parser.sessionRecords(session)) {
        if (record.sensorID() == 0x7C) continue;
        if (!first) first = record.sessionTimestamp();
        last = record.sessionTimestamp();
    }
    return first ? (*last - *first) / 100.0 : 0.0;
}

// Whether the session's status records decode in the older radios' layout.
std::optional<bool> statusInOlderLayout(const TLMParser& parser, int session) {
    for (RecordView record : parser.sessionRecords(session)) {
        if (record.sensorID() != 0x7E) continue;
        const std::optional<SensorPayload> payload = parser.parseSensorData(record);
        if (!payload) return std::nullopt;
        return std::get<StandardTelemetryData>(*payload).olderRadioLayout;
    }
    return std::nullopt;
}

struct Case {
    const char* name;
    std::vector<Flight> flights;
    // The flight damaged, and how.
    std::size_t damaged = 0;
    Damage damage = Damage::clockWorn;
    // What each session must read as.
    std::vector<Clock> expected;
};

// The tests stand inside the namespace: its names come before those other
// files of the batch bring in.
TEST(TLMSessionClock, EachSessionReadsAtTheClockItsOwnEvidenceTells) {
    const Flight newerGps{Clock::newer, "Alpha", true};
    const Flight olderGps{Clock::older, "Bravo", true};
    const Flight newerFrames{Clock::newer, "Alpha", false};
    const Flight olderFrames{Clock::older, "Bravo", false};
    const Flight olderRepeats{Clock::older, "Bravo", false, true, true};
    const Flight olderSilent{Clock::older, "Bravo", false, false, true};
    const Flight newerSilent{Clock::newer, "Alpha", false, false, true};
    const Flight olderGpsBursts{Clock::older, "Bravo", true, false, true};
    const Flight newerGpsBursts{Clock::newer, "Alpha", true, false, true};
    // A later flight's clock started again lower, as a radio switched on anew.
    const auto later = [](Flight f) {
        f.startTicks = 2'000;
        return f;
    };
    const std::vector<Case> cases = {
        {"newer, GPS, clock byte worn", {newerGps}, 0, Damage::clockWorn, {Clock::newer}},
        {"older, GPS, clock byte worn", {olderGps}, 0, Damage::clockWorn, {Clock::older}},
        {"newer, no GPS, clock byte worn", {newerFrames}, 0, Damage::clockWorn, {Clock::newer}},
        {"older, no GPS, clock byte worn", {olderFrames}, 0, Damage::clockWorn, {Clock::older}},
        {"newer, GPS only, clock byte worn", {newerGpsBursts}, 0, Damage::clockWorn, {Clock::newer}},
        {"older, GPS only, clock byte worn", {olderGpsBursts}, 0, Damage::clockWorn, {Clock::older}},
        {"older, repeated links only, clock byte worn", {olderRepeats}, 0, Damage::clockWorn, {Clock::older}},
        {"undamaged: the header tells", {olderSilent, later(newerSilent)}, 0, Damage::none,
         {Clock::older, Clock::newer}},
        {"older, GPS, worn behind a newer one", {newerGps, later(olderGps)}, 1, Damage::clockWorn,
         {Clock::newer, Clock::older}},
        {"newer, no GPS, worn behind an older one", {olderGps, later(newerFrames)}, 1, Damage::clockWorn,
         {Clock::older, Clock::newer}},
        {"older, GPS, header gone behind a newer one", {newerGps, later(olderGps)}, 1, Damage::headerGone,
         {Clock::newer, Clock::older}},
        {"newer, no GPS, header gone behind an older one", {olderFrames, later(newerFrames)}, 1, Damage::headerGone,
         {Clock::older, Clock::newer}},
        {"older, repeated links, header gone behind a newer one", {newerFrames, later(olderRepeats)}, 1,
         Damage::headerGone, {Clock::newer, Clock::older}},
        {"records tell nothing: the session before", {olderGps, later(newerSilent)}, 1, Damage::clockWorn,
         {Clock::older, Clock::older}},
        {"records tell nothing, first: the session behind", {newerSilent, later(olderGps)}, 0, Damage::clockWorn,
         {Clock::older, Clock::older}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log = logOf(c.flights);
        const std::size_t header = log.headers[c.damaged];
        if (c.damage == Damage::clockWorn) {
            std::fill_n(log.bytes.begin() + static_cast<std::ptrdiff_t>(header) + 8, 3, 0x00);
        } else if (c.damage == Damage::headerGone) {
            std::fill_n(log.bytes.begin() + static_cast<std::ptrdiff_t>(header), 4 * MainHeader::kSize, 0x00);
        }
        Read r;
        readBytes(r, dir, log.bytes);
        ASSERT_EQ(r.parser.sessions().size(), c.expected.size());
        for (std::size_t s = 0; s < c.expected.size(); ++s) {
            SCOPED_TRACE("session " + std::to_string(s + 1));
            const int number = static_cast<int>(s) + 1;
            const Flight& flight = c.flights[s];
            EXPECT_EQ(r.parser.sessions()[s].generation(), generationOf(c.expected[s]));
            EXPECT_EQ(statusInOlderLayout(r.parser, number), c.expected[s] == Clock::older);
            if (c.expected[s] != flight.clock) continue;
            // Read at its own clock, the flight lasts as long as it was
            // written: a frame of 22 ms (66 ms for three in a burst) a record.
            const double written = (flight.records - 1) / (flight.bursts ? 3 : 1) * (flight.bursts ? 0.066 : 0.022);
            EXPECT_NEAR(sessionSeconds(r.parser, number), written, 0.05);
        }
    }
}

// What the records alone tell, at each bound of the evidence: one record,
// one GPS rate or one repeat fewer, or a mean step a little past the band
// around a frame, and they tell nothing.
struct EvidenceCase {
    const char* name;
    Clock clock;
    int records;
    bool gps = false;
    bool repeats = false;
    bool bursts = false;
    // Records retimed a frame of 22 ms times `frame` apart, `lostFrames`
    // frames lost behind every `lostEvery` of them (0: none); 0: as the
    // flight has them.
    double frame = 0;
    int lostEvery = 0;
    int lostFrames = 0;
    std::optional<HeaderGeneration> expected;
    int gpsFrom = 0;
    // How many records are weighed before the evidence takes no more (0:
    // all of them).
    int weighed = 0;
    // Records retimed these many ticks apart in turn (none: as `frame`
    // says), each GPS status with them; of those, only every `fixEvery`th
    // is written (the receiver without a fix between).
    std::vector<std::uint32_t> steps{};
    int fixEvery = 1;
    int repeatEvery = 1;
    // With `steps`, every this many fixes one (not the first) reads its time
    // `misreadBy` milliseconds off (0: none).
    int misreadFixEvery = 0;
    int misreadBy = -2000;
};

struct Weighed {
    std::optional<HeaderGeneration> verdict;
    int taken = 0;
};

Weighed weigh(const EvidenceCase& c) {
    Flight f{c.clock, "Alpha", c.gps, c.repeats, c.bursts, c.records};
    f.gpsFrom = c.gpsFrom;
    f.repeatEvery = c.repeatEvery;
    const synth::SynthSession session = flightSession(f);
    SessionClockEvidence evidence;
    std::uint32_t stepped = f.startTicks + 10;
    // The records behind the session start, as a session's are weighed.
    for (std::size_t i = 1; i < session.records.size(); ++i) {
        synth::SynthRecord record = session.records[i];
        if (c.frame > 0) {
            const std::size_t lost = c.lostEvery > 0 ? i / static_cast<std::size_t>(c.lostEvery) : 0;
            const std::size_t frames = i + lost * static_cast<std::size_t>(c.lostFrames);
            const double seconds = static_cast<double>(frames) * 0.022 * c.frame;
            record.timestamp = f.startTicks + static_cast<std::uint32_t>(std::lround(seconds * ticksPerSecondOf(c.clock)));
        }
        if (!c.steps.empty()) {
            if (i > 1) stepped += c.steps[(i - 2) % c.steps.size()];
            record.timestamp = stepped;
            if (record.sensorID == 0x17) {
                const std::size_t fixNumber = (i - 1) / 4;
                const bool fix = fixNumber % static_cast<std::size_t>(c.fixEvery) == 0;
                const bool misread =
                    c.misreadFixEvery > 0 && fixNumber % static_cast<std::size_t>(c.misreadFixEvery) == 1;
                const unsigned milliseconds = (stepped - f.startTicks) * 1000 / ticksPerSecondOf(c.clock) +
                                              static_cast<unsigned>(misread ? c.misreadBy : 0);
                record = fix ? gpsStatus(stepped, milliseconds) : synth::makeRecord(stepped, 0x14);
            }
        }
        const std::array<std::uint8_t, 20> bytes = synth::recordBytes(record);
        if (!evidence.take(bytes.data())) return {evidence.verdict(), static_cast<int>(i) - 1};
    }
    return {evidence.verdict(), 0};
}

TEST(TLMSessionClock, RecordsTellTheClockOnlyWhereTheirEvidenceHolds) {
    const std::optional<HeaderGeneration> newer = HeaderGeneration::marked, older = HeaderGeneration::older,
                                          untold = std::nullopt;
    // In bursts the frames tell nothing. A GPS status every fourth record,
    // 22 ms a record: a rate is measured every two seconds of GPS time and a
    // little more: the 500th record brings the fifth, the 480th has four. A
    // link record every fourth record, each repeating the status before it.
    const std::vector<EvidenceCase> cases = {
        {"GPS: five rates, older", Clock::older, 500, true, false, true, 0, 0, 0, older},
        {"GPS: five rates, newer", Clock::newer, 500, true, false, true, 0, 0, 0, newer},
        {"GPS: four rates", Clock::older, 480, true, false, true, 0, 0, 0, untold},
        {"repeats: 32", Clock::older, 4 * 32, false, true, true, 0, 0, 0, older},
        {"repeats: 31", Clock::older, 4 * 31, false, true, true, 0, 0, 0, untold},
        {"frames: 96 steps, older", Clock::older, 97, false, false, false, 0, 0, 0, older},
        {"frames: 96 steps, newer", Clock::newer, 97, false, false, false, 0, 0, 0, newer},
        {"frames: 95 steps", Clock::older, 96, false, false, false, 0, 0, 0, untold},
        {"frames of 11 ms, 2 lost behind every fifth record", Clock::newer, 2000, false, false, false, 0.5, 5, 2,
         newer},
        {"frames of 11 ms, 2 lost behind every third record", Clock::newer, 2000, false, false, false, 0.5, 3, 2,
         untold},
        {"a step a fourteenth under the frame", Clock::older, 2000, false, false, false, 0.93, 0, 0, untold},
        {"a steady beat of whole ticks", Clock::newer, 2000, false, false, false, 30.0 / 22, 0, 0, untold},
        // At most 4096 records are weighed: GPS from record 3600 brings the
        // fifth rate with the 4084th, from record 3650 with the 4132nd.
        {"GPS: the fifth rate within the records weighed", Clock::older, 4400, true, false, true, 0, 0, 0, older,
         3600, 4096},
        {"GPS: the fifth rate past the records weighed", Clock::older, 4400, true, false, true, 0, 0, 0, untold, 3650,
         4096},
        // The records between fixes follow one another, so a rate over a
        // fix lost for long is as true as one over seconds: fixes 80 s apart
        // (every other fix lost) tell as those 40 s apart do. A time read
        // minutes late is one wrong vote however long its span, and the rates
        // around it outvote it: at the older clock, one fix in four read ten
        // minutes late votes for the newer clock's, two rates in four for the
        // older's.
        {.name = "GPS: fixes 40 s apart", .clock = Clock::newer, .records = 30, .gps = true, .expected = newer,
         .steps = {1000}},
        {.name = "GPS: fixes 80 s apart", .clock = Clock::newer, .records = 60, .gps = true, .expected = newer,
         .steps = {1000}, .fixEvery = 2},
        {.name = "GPS: a fix in four read ten minutes late", .clock = Clock::older, .records = 60, .gps = true,
         .expected = older, .steps = {273}, .misreadFixEvery = 4, .misreadBy = 600'000},
        // Fixes 4 s apart at the newer clock, some read two seconds early:
        // the rate into such a fix is the older clock's, the rate out of it
        // the newer's. One fix in three: most rates tell the newer clock;
        // one in two: as many tell each, and the newer's is not told.
        {.name = "GPS: a fix in three read early", .clock = Clock::newer, .records = 60, .gps = true,
         .expected = newer, .steps = {100}, .misreadFixEvery = 3},
        {.name = "GPS: a fix in two read early", .clock = Clock::newer, .records = 60, .gps = true,
         .expected = older, .steps = {100}, .misreadFixEvery = 2},
        // Link records repeating the status before them: most of them tell,
        // half of them do not. Every other link record repeats: of 65, 33
        // do; of 64, 32.
        {.name = "repeats: one more than half the links", .clock = Clock::older, .records = 4 * 65,
         .repeats = true, .bursts = true, .expected = older, .repeatEvery = 2},
        {.name = "repeats: half the links", .clock = Clock::older, .records = 4 * 64, .repeats = true,
         .bursts = true, .expected = untold, .repeatEvery = 2},
        // Frames of the older radios' 6 ticks, waver of a tick: one step in
        // eleven of six frames (36 ticks, longer than a radio steps frame
        // after frame) leaves nine in ten short, one in nine does not; one in
        // nine of two frames (12 ticks) is short itself.
        {.name = "frames: one step in eleven of six frames", .clock = Clock::older, .records = 11 * 182 + 1,
         .expected = older, .steps = {6, 7, 6, 6, 7, 6, 6, 7, 6, 7, 36}},
        {.name = "frames: one step in nine of six frames", .clock = Clock::older, .records = 9 * 222 + 1,
         .expected = untold, .steps = {6, 7, 6, 6, 7, 6, 6, 7, 36}},
        {.name = "frames: one step in nine of two frames", .clock = Clock::older, .records = 9 * 222 + 1,
         .expected = older, .steps = {6, 7, 6, 6, 7, 6, 6, 7, 12}},
        // The commonest step, a frame's, tells where it is the middle step
        // too, however few of the steps it holds: seven in twenty, eight in
        // twenty-three. Steps of 2, 3 and 4 ticks at the older clock (its
        // 11 ms frame, a waver of a tick), four, three and three in ten: the
        // commonest is 2, a tick short of the middle one, and the newer
        // radios' 22 ms frame's; it tells nothing.
        {.name = "frames: a beat in seven steps of twenty", .clock = Clock::older, .records = 20 * 100 + 1,
         .expected = older, .steps = {6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 8}},
        {.name = "frames: a beat in eight steps of twenty-three", .clock = Clock::older, .records = 23 * 87 + 1,
         .expected = older, .steps = {6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 8}},
        {.name = "frames: the commonest step a tick short of the middle one", .clock = Clock::older,
         .records = 10 * 20 + 1, .expected = untold, .steps = {2, 3, 4, 2, 3, 4, 2, 4, 2, 3}},
    };
    for (const EvidenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Weighed weighed = weigh(c);
        EXPECT_EQ(weighed.verdict, c.expected);
        EXPECT_EQ(weighed.taken, c.weighed);
    }
}

// Shared logs damaged over their headers: every record reads as in the
// undamaged log, at its session's time, in a session of the log's own clock.
struct RealCase {
    const char* name;
    const char* file;
    std::size_t at;
    std::vector<std::uint8_t> bytes;  // put in, or written over
    bool overwrite = false;
    // Copies of the log's first supplemental block put before it, none
    // with a main header: a stretch of headers whose main header was lost.
    std::size_t blocksBefore = 0;
};

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TLMSessionClock, DamagedSharedLogsKeepTheirClock) {
    VELTRANA_REQUIRE_SHARED(shared);
    const std::vector<RealCase> cases = {
        {"five zeros put into the main header at byte 10", "POST_383.TLM", 10, std::vector<std::uint8_t>(5, 0x00)},
        {"0xFF over bytes 4-6 of the first supplemental block", "POST_469.TLM", 40,
         std::vector<std::uint8_t>(3, 0xFF), true},
        {"4 MB of supplemental blocks before the log", "POST_124.TLM", 0, {}, false, (std::size_t{4} << 20) / 36},
        {"random bytes over main header bytes 4-10", "GPS-Sample.TLM", 4,
         {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0xB6}, true},
        {"six zeros put into the main header at byte 18", "GPS-Sample.TLM", 18, std::vector<std::uint8_t>(6, 0x00)},
        {"five 0xFF put into the main header at byte 19", "GPS-Sample.TLM", 19, std::vector<std::uint8_t>(5, 0xFF)},
    };
    test::TempDir dir;
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.name);
        const std::vector<std::uint8_t> plainBytes = fileBytes(shared / "realdata" / "tlm" / c.file);
        ASSERT_GT(plainBytes.size(), 2 * MainHeader::kSize);
        std::vector<std::uint8_t> bytes = plainBytes;
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(c.at);
        if (c.overwrite) {
            std::copy(c.bytes.begin(), c.bytes.end(), at);
        } else {
            bytes.insert(at, c.bytes.begin(), c.bytes.end());
        }
        std::vector<std::uint8_t> before;
        for (std::size_t k = 0; k < c.blocksBefore; ++k) {
            before.insert(before.end(), plainBytes.begin() + MainHeader::kSize, plainBytes.begin() + 2 * MainHeader::kSize);
        }
        bytes.insert(bytes.begin(), before.begin(), before.end());
        Read plain, damaged;
        readBytes(plain, dir, plainBytes);
        readBytes(damaged, dir, bytes);
        ASSERT_EQ(damaged.parser.totalRecordCount(), plain.parser.totalRecordCount());
        const HeaderGeneration clock = plain.parser.sessions()[0].generation();
        std::vector<std::uint32_t> plainTimes, damagedTimes;
        for (const Session& session : plain.parser.sessions()) {
            for (RecordView record : plain.parser.sessionRecords(session.sessionNumber())) {
                plainTimes.push_back(record.sessionTimestamp());
            }
        }
        for (const Session& session : damaged.parser.sessions()) {
            const SessionRecords records = damaged.parser.sessionRecords(session.sessionNumber());
            if (records.empty()) continue;
            EXPECT_EQ(session.generation(), clock) << "session " << session.sessionNumber();
            EXPECT_EQ(statusInOlderLayout(damaged.parser, session.sessionNumber()),
                      statusInOlderLayout(plain.parser, 1));
            for (RecordView record : records) damagedTimes.push_back(record.sessionTimestamp());
        }
        EXPECT_TRUE(damagedTimes == plainTimes);
    }
}

}  // namespace session_clock_tests

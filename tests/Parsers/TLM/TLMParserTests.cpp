#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "Core/Support/DomainError.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using veltrana::synth::SynthRecord;
using veltrana::synth::SynthSession;

namespace {

SynthRecord rec(std::uint32_t ts, std::uint8_t sensor) {
    SynthRecord r;
    r.timestamp = ts;
    r.sensorID = sensor;
    for (std::size_t i = 0; i < r.payload.size(); ++i) r.payload[i] = static_cast<std::uint8_t>(ts + i);
    return r;
}

struct Parsed {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    TLMParser parser{logger};
};

void parseBytes(Parsed& p, const test::TempDir& dir, const std::vector<std::uint8_t>& bytes,
                const std::string& name = "log.TLM") {
    synth::writeBytes(dir.file(name), bytes);
    p.parser.parseFile(dir.file(name));
}

int domainCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain(), "TLMParser");
        return e.code();
    }
    return 0;
}

}  // namespace

TEST(TLMParser, FileDateFromTheFileName) {
    struct Case { const char* name; const char* date; };
    const Case cases[] = {
        {"log20240315.tlm", "20240315"},
        {"20240315.tlm", "20240315"},
        {"log2024a315.tlm", nullptr},
        {"log20240315.TLM", nullptr},
        {"2024031.tlm", nullptr},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        Parsed p;
        SynthSession s;
        s.records = {synth::sessionStartRecord(10)};
        parseBytes(p, dir, synth::encodeTLM({s}), c.name);
        if (c.date) {
            ASSERT_TRUE(p.parser.fileDate().has_value()) << c.name;
            EXPECT_EQ(*p.parser.fileDate(), c.date);
            std::string d = c.date;
            EXPECT_TRUE(p.logger->has("[INFO] File date: " + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2)));
        } else {
            EXPECT_FALSE(p.parser.fileDate().has_value()) << c.name;
        }
    }
}

TEST(TLMParser, MissingAndEmptyFilesFailWithTheirCodes) {
    test::TempDir dir;
    Parsed missing;
    EXPECT_EQ(domainCode([&] { missing.parser.parseFile(dir.file("nope.TLM")); }), 1);
    EXPECT_TRUE(missing.logger->has("[ERROR] File does not exist at path: " + dir.file("nope.TLM")));
    EXPECT_EQ(missing.parser.lastParsedFile(), dir.file("nope.TLM"));

    Parsed empty;
    synth::writeBytes(dir.file("empty.TLM"), {});
    EXPECT_EQ(domainCode([&] { empty.parser.parseFile(dir.file("empty.TLM")); }), 2);
    EXPECT_TRUE(empty.logger->has("[ERROR] File is empty (0 bytes)"));
}

TEST(TLMParser, BytesWithoutAHeaderGiveNoSessionAndANormalReturn) {
    test::TempDir dir;
    const std::vector<std::vector<std::uint8_t>> inputs = {
        std::vector<std::uint8_t>(1000, 0x11),
        {0xFF, 0xFF, 0xFF},                           // a header cut short at the end of the file
        {0xFF, 0xFF, 0xFF, 0xFF, 3, 2, 0, 0, 0, 0x27},  // a main header cut short
    };
    for (const auto& bytes : inputs) {
        Parsed p;
        parseBytes(p, dir, bytes);
        EXPECT_TRUE(p.parser.sessions().empty());
        EXPECT_TRUE(p.parser.records().empty());
        EXPECT_TRUE(p.logger->has("[ERROR] No sessions found - cannot parse file"));
    }
}

TEST(TLMParser, BlocksThatAreNotMainHeadersAreSkippedAs36Bytes) {
    SynthSession good;
    good.modelName = "Real";
    good.records = {synth::sessionStartRecord(5), rec(7, 0x20)};

    auto noMarker = synth::mainHeaderBlock(good);
    noMarker[9] = 0;  // no 0x27 among bytes 9-21 ("Real" holds none either)
    auto sameBytes = synth::mainHeaderBlock(good);
    sameBytes[5] = sameBytes[4];

    // An unmarked block where an older radio's main header could stand (the
    // file's start) would start a session; behind a skipped block it cannot.
    const std::vector<std::vector<std::array<std::uint8_t, 36>>> leads = {{sameBytes}, {sameBytes, noMarker}};
    for (const auto& lead : leads) {
        std::vector<std::uint8_t> bytes;
        for (const auto& bad : lead) bytes.insert(bytes.end(), bad.begin(), bad.end());
        auto rest = synth::encodeTLM({good});
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        test::TempDir dir;
        Parsed p;
        parseBytes(p, dir, bytes);
        ASSERT_EQ(p.parser.sessions().size(), 1u);
        EXPECT_EQ(p.parser.sessions()[0].headerOffset(), 36 * static_cast<std::int64_t>(lead.size()));
        EXPECT_EQ(p.parser.sessions()[0].modelName(), "Real");
        EXPECT_EQ(p.parser.records().size(), 2u);
    }
}

TEST(TLMParser, MainHeaderFieldsAndNameRules) {
    struct Case { std::uint8_t bind; std::string name; std::uint8_t type; const char* expectName; const char* typeText; const char* bindText; };
    const Case cases[] = {
        {0x00, "Edge 540", 3, "Edge 540", "Fixed Wing", "iXxx"},
        {0xB2, "Blade", 1, "Blade", "Helicopter", "DSMX 22ms"},
        {0x03, std::string(26, 'N'), 2, "NNNNNNNNNNNNNNNNNNNNNNNN", "Glider", "DSMX 8000 RX"},  // up to the block's end
        {0x09, "Caf\xC3\xA9", 7, "Unknown", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        SynthSession s;
        s.bindByte = c.bind;
        s.modelName = c.name;
        s.modelTypeCode = c.type;
        s.records = {synth::sessionStartRecord(1)};
        auto bytes = synth::encodeTLM({s});
        if (c.bind == 0xB2) {
            // the two bytes before the name must not be read
            bytes[10] = 'X';
            bytes[11] = 'Y';
        }
        test::TempDir dir;
        Parsed p;
        parseBytes(p, dir, bytes);
        ASSERT_EQ(p.parser.sessions().size(), 1u);
        const Session& session = p.parser.sessions()[0];
        EXPECT_EQ(session.modelName(), c.expectName);
        EXPECT_EQ(session.modelType(), c.typeText);
        EXPECT_EQ(session.bindInfo(), c.bindText);
    }
}

TEST(TLMParser, SupplementalHeadersAndDataStart) {
    SynthSession s;
    s.supplemental = {{0x02, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}, {0x05, 0x40, {}}};
    s.records = {synth::sessionStartRecord(500), rec(510, 0x20), rec(520, 0x40)};
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM({s}));
    ASSERT_EQ(p.parser.sessions().size(), 1u);
    const Session& session = p.parser.sessions()[0];
    const std::vector<SupplementalHeader> supplemental = p.parser.supplementalHeaders(session);
    ASSERT_EQ(supplemental.size(), 3u);
    EXPECT_EQ(session.supplementalHeaderCount(), 3u);
    EXPECT_EQ(supplemental[0].offset, 36);
    EXPECT_EQ(supplemental[0].byte4, 0x02);
    EXPECT_EQ(supplemental[0].sensorType, SensorType::esc);
    EXPECT_FALSE(supplemental[0].isEndOfHeaders);
    EXPECT_EQ(supplemental[0].telemetrySetup, s.supplemental[0].telemetrySetup);
    EXPECT_EQ(supplemental[1].sensorType, recordSensorType(0x40));
    EXPECT_TRUE(supplemental.back().isEndOfHeaders);
    EXPECT_EQ(supplemental.back().sensorType, SensorType::gpsStatus);
    EXPECT_EQ(session.startOffset(), 36 * 4);
    EXPECT_EQ(session.startTimestamp(), 500u);
    EXPECT_TRUE(p.logger->has("[DEBUG]   Found Supplemental Header at offset 0x24: byte4=0x02 (unknown), byte5=0x20 (ESC)"));
    EXPECT_TRUE(p.logger->has("[DEBUG]   Found Supplemental Header at offset 0x6C: byte4=0x01 (unknown), byte5=0x17 (End of Headers)"));
    EXPECT_TRUE(p.logger->has("[INFO] Created session #1 starting at offset 0x90 with 3 supplemental header(s)"));
    EXPECT_TRUE(p.logger->has("[SUCCESS] Parsed 3 records in 1 session(s)"));
    EXPECT_TRUE(p.logger->has("[INFO] No configuration - showing all sensors"));
    auto records = p.parser.getRecords(1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].sessionTimestamp(), 10u);
    EXPECT_EQ(records[2].fileOffset(), 36 * 4 + 40);
}

TEST(TLMParser, WithoutEndOfHeadersTheDataStartsBehindTheLastHeaderBlock) {
    SynthSession s;
    s.endOfHeaders = false;
    s.supplemental = {{0x02, 0x20, {}}};
    s.records = {rec(100, 0x20)};
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM({s}));
    ASSERT_EQ(p.parser.sessions().size(), 1u);
    EXPECT_EQ(p.parser.sessions()[0].startOffset(), 72);
    EXPECT_EQ(p.parser.sessions()[0].startTimestamp(), 0u);
    // A header block is never a record: the one record is the log's own.
    ASSERT_EQ(p.parser.records().size(), 1u);
    EXPECT_EQ(p.parser.records()[0].timestamp(), 100u);
    EXPECT_EQ(p.parser.records()[0].fileOffset(), 72);
}

TEST(TLMParser, SessionTimeBaseRules) {
    SynthSession s;
    s.records = {synth::sessionStartRecord(1000), rec(1050, 0x20), synth::sessionStartRecord(2000),
                 rec(2025, 0x20), rec(1500, 0x20)};
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM({s}));
    auto r = p.parser.getRecords(1);
    ASSERT_EQ(r.size(), 5u);
    const std::uint32_t expected[] = {0, 50, 0, 25, 1500};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r[i].sessionTimestamp(), expected[i]) << i;
    EXPECT_EQ(r[3].formattedTime(), "0:00.25");
}

// A list of views, as a summary holds one sensor's records, has its
// session times read in one call a stretch: each the same as when asked
// alone, across sessions, clock restarts and a null view.
TEST(TLMParser, SessionTimesOfAListEqualEachRecordsOwn) {
    SynthSession a;
    a.records = {synth::sessionStartRecord(1000), rec(1050, 0x20), synth::sessionStartRecord(2000),
                 rec(2025, 0x20), rec(1500, 0x20)};
    SynthSession b;
    b.records = {synth::sessionStartRecord(40), rec(50, 0x16), rec(70, 0x16)};
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM({a, b}));
    const SessionRecords first = p.parser.sessionRecords(1);
    const SessionRecords second = p.parser.sessionRecords(2);
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 3u);
    const std::vector<RecordView> views = {first[4], first[1], second[2], RecordView(), first[3], second[1],
                                           first[0], first[2]};
    std::vector<std::uint32_t> times(views.size(), 99);
    sessionTimestampsOf(views, times.data());
    const std::vector<std::uint32_t> expected = {1500, 50, 30, 0, 25, 10, 0, 0};
    EXPECT_EQ(times, expected);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!views[i]) continue;
        EXPECT_EQ(times[i], views[i]->sessionTimestamp()) << i;
    }
}

// Whatever a log's last few bytes hold (none, a partial record, the start
// of a header mark, a mark too short to be a header), they are no record and
// no session.
TEST(TLMParser, TwoSessionsAndATrailingPartialRecord) {
    SynthSession a;
    a.modelName = "One";
    a.records = {synth::sessionStartRecord(10), rec(20, 0x20), rec(30, 0x7E)};
    SynthSession b;
    b.modelName = "Two";
    b.records = {synth::sessionStartRecord(40), rec(50, 0x16)};
    const std::vector<std::vector<std::uint8_t>> tails = {
        {}, {1}, {1, 2, 3}, {0xFF, 0xFF, 0xFF}, {1, 2, 3, 4, 5, 6, 7}, {0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7},
        {0xFF, 0xFF, 0xFF, 0xFF}, std::vector<std::uint8_t>(19, 0xFF),
    };
    for (const std::vector<std::uint8_t>& tail : tails) {
        SCOPED_TRACE(::testing::Message() << tail.size() << " bytes at the end");
        auto bytes = synth::encodeTLM({a, b});
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        test::TempDir dir;
        Parsed p;
        parseBytes(p, dir, bytes);
        ASSERT_EQ(p.parser.sessions().size(), 2u);
        EXPECT_EQ(p.parser.sessions()[1].sessionNumber(), 2);
        EXPECT_EQ(p.parser.getRecords(1).size(), 3u);
        EXPECT_EQ(p.parser.getRecords(2).size(), 2u);
        for (const TLMRecord& r : p.parser.getRecords(1)) {
            EXPECT_LT(r.fileOffset() + 20, p.parser.sessions()[1].headerOffset() + 1);
            EXPECT_EQ(r.sessionNumber(), 1);
        }
        EXPECT_TRUE(p.parser.getRecords(0).empty());
        EXPECT_TRUE(p.parser.getRecords(-1).empty());
        EXPECT_TRUE(p.parser.getRecords(3).empty());
        EXPECT_EQ(p.parser.totalRecordCount(), 5u);
    }
}

TEST(TLMParser, UnknownSensorByteIsANullSensorRecord) {
    SynthSession s;
    s.records = {rec(10, 0x04)};
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM({s}));
    ASSERT_EQ(p.parser.records().size(), 1u);
    EXPECT_EQ(p.parser.records()[0].sensorType(), SensorType::nullSensor);
    EXPECT_EQ(p.parser.records()[0].sensorID(), 0x04);
}

TEST(TLMParser, FormatTimestamp) {
    EXPECT_EQ(formatTimestamp(0), "0:00.00");
    EXPECT_EQ(formatTimestamp(12345), "2:03.45");
    EXPECT_EQ(formatTimestamp(18725), "3:07.25");
    EXPECT_EQ(formatTimestamp(360000), "1:00:00.00");
    EXPECT_EQ(formatTimestamp(0xFFFFFFFFu), "11930:27:52.95");
}

// The reader goes through the file in blocks of a mebibyte and never holds it
// whole. Headers placed across the first block's end, at every distance a
// record grid allows, are found, and every record of a log of several blocks
// carries the file's bytes at its offset.
TEST(TLMParser, ALogOfSeveralReadBlocksIsCutAsWrittenWhereverItsHeadersFall) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (std::size_t supplementalCount = 0; supplementalCount < 5; ++supplementalCount) {
        SCOPED_TRACE(supplementalCount);
        SynthSession first;
        first.supplemental.resize(supplementalCount);
        // Main header, supplementals and end of headers, then the records:
        // the second header starts within the last 35 bytes of the block.
        const std::size_t firstDataStart = 36 * (supplementalCount + 2);
        const std::size_t firstRecords = (kBlock - 35 - firstDataStart + 19) / 20;
        first.records.push_back(synth::sessionStartRecord(500));
        for (std::size_t i = 1; i < firstRecords; ++i) {
            first.records.push_back(rec(static_cast<std::uint32_t>(500 + i), i % 2 ? 0x20 : 0x7E));
        }
        SynthSession second = first;
        second.modelName = "Across";
        second.supplemental.resize(3);
        second.records.resize(40000);
        SynthSession third = first;
        third.modelName = "Third";
        third.records.resize(60000);
        // The log's last records carry times: a long run of zeros at a
        // file's end is filler, not records.
        for (std::size_t i = 0; i < third.records.size(); ++i) {
            third.records[i].timestamp = static_cast<std::uint32_t>(600 + i);
        }
        const std::vector<std::uint8_t> bytes = synth::encodeTLM({first, second, third});
        ASSERT_GT(bytes.size(), 2 * kBlock);

        test::TempDir dir;
        Parsed p;
        parseBytes(p, dir, bytes);
        EXPECT_EQ(p.parser.fileSize(), bytes.size());
        ASSERT_EQ(p.parser.sessions().size(), 3u);
        const Session& across = p.parser.sessions()[1];
        EXPECT_GT(across.headerOffset(), static_cast<std::int64_t>(kBlock - 36));
        EXPECT_LT(across.headerOffset(), static_cast<std::int64_t>(kBlock));
        EXPECT_EQ(across.modelName(), "Across");
        EXPECT_EQ(p.parser.supplementalHeaders(across).size(), 4u);
        EXPECT_EQ(across.startTimestamp(), 500u);
        EXPECT_EQ(p.parser.getRecords(1).size(), firstRecords);
        EXPECT_EQ(p.parser.getRecords(2).size(), 40000u);
        EXPECT_EQ(p.parser.getRecords(3).size(), 60000u);
        std::size_t mismatches = 0;
        for (const TLMRecord& r : p.parser.records()) {
            const std::uint8_t* at = bytes.data() + r.fileOffset();
            const std::uint32_t ts = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
            if (ts != r.timestamp() || at[4] != r.sensorID() || at[5] != r.recordNumber() ||
                !std::equal(r.sensorData().begin(), r.sensorData().end(), at + 6)) {
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Back-to-back header groups that never reach an end-of-headers block (empty
// power-ups, a corrupt card): each main header opens a session of its own
// and keeps only the supplemental blocks up to the next one, so the work and
// the headers kept grow with the file, not with its square.
TEST(TLMParser, EveryMainHeaderOpensItsOwnSessionWithoutAnEndOfHeaders) {
    SynthSession group;
    group.endOfHeaders = false;
    group.supplemental = {{0x7E, 0x7E, {}}};
    for (const int groups : {1, 2, 50}) {
        SCOPED_TRACE(groups);
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < groups; ++i) {
            const auto header = synth::mainHeaderBlock(group);
            const auto supplemental = synth::supplementalBlock(group.supplemental[0]);
            bytes.insert(bytes.end(), header.begin(), header.end());
            bytes.insert(bytes.end(), supplemental.begin(), supplemental.end());
        }
        test::TempDir dir;
        Parsed p;
        parseBytes(p, dir, bytes);
        ASSERT_EQ(p.parser.sessions().size(), static_cast<std::size_t>(groups));
        for (int i = 0; i < groups; ++i) {
            const Session& s = p.parser.sessions()[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.headerOffset(), 72 * i);
            const std::vector<SupplementalHeader> supplemental = p.parser.supplementalHeaders(s);
            ASSERT_EQ(supplemental.size(), 1u);
            EXPECT_EQ(supplemental[0].offset, 72 * i + 36);
            // Without an end of headers the data starts behind the last
            // header block: a session of headers alone has no record.
            EXPECT_EQ(s.startOffset(), 72 * i + 72);
            EXPECT_TRUE(p.parser.getRecords(i + 1).empty());
        }
    }
}

// A log followed by a long run of one byte (a failed card copy's zeros,
// often a sparse file) is read up to where its data ends, with a warning;
// a short run is data as before. The last record ends in zeros itself and is
// kept.
TEST(TLMParser, AFillerTailIsLeftUnreadWithAWarning) {
    SynthSession s;
    s.records = {synth::sessionStartRecord(100), rec(110, 0x20), rec(120, 0x7E),
                 synth::makeRecord(130, 0x20, {})};
    const std::vector<std::uint8_t> log = synth::encodeTLM({s});
    struct Case {
        std::uint8_t byte;
        std::size_t length;
        bool sparse;
        std::size_t records;  // in the session
        bool skipped;
    };
    const Case cases[] = {
        {0x00, 70'000, false, 4, true},
        {0xFF, 70'000, false, 4, true},
        {0x00, std::size_t{64} << 20, true, 4, true},
        // Too short for filler, but zeros still: no records of their own.
        {0x00, 1000, false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes of " << int(c.byte) << (c.sparse ? " sparse" : ""));
        test::TempDir dir;
        std::vector<std::uint8_t> bytes = log;
        if (!c.sparse) bytes.insert(bytes.end(), c.length, c.byte);
        synth::writeBytes(dir.file("log.TLM"), bytes);
        if (c.sparse) std::filesystem::resize_file(dir.file("log.TLM"), log.size() + c.length);
        Parsed p;
        p.parser.parseFile(dir.file("log.TLM"));
        ASSERT_EQ(p.parser.sessions().size(), 1u);
        EXPECT_EQ(p.parser.getRecords(1).size(), c.records);
        EXPECT_EQ(p.parser.getRecords(1)[3].timestamp(), 130u);
        EXPECT_LT(p.parser.fileSize(), log.size() + (c.skipped ? 36 : c.length + 1));
        // The zeros' run starts inside the last record, whose payload is
        // zeros: what is skipped starts behind it.
        const std::string warning = "[WARNING] Skipped " + std::to_string(c.length) +
                                    " bytes at the end of the file (all " + (c.byte ? "0xFF" : "0x00") +
                                    " from offset " + std::to_string(log.size()) + "): no telemetry there";
        EXPECT_EQ(p.logger->has(warning), c.skipped);
    }
}

namespace {

// A two-session log whose records end and begin in the filler bytes, so
// that a run of filler merges with the records around it.
struct FillerLog {
    std::vector<std::uint8_t> bytes;
    std::size_t secondHeader = 0;    // where the second session's header begins
    std::size_t afterZeroPayload = 0;  // behind a record whose payload is zeros, before one starting 0x00
    std::size_t afterFFPayload = 0;    // behind a record whose payload is 0xFF, before one starting 0xFF
};

FillerLog fillerLog() {
    std::array<std::uint8_t, 14> erased;
    erased.fill(0xFF);
    SynthSession first;
    first.records = {synth::sessionStartRecord(100), rec(110, 0x20), synth::makeRecord(120, 0x7E, {}),
                     rec(0x200, 0x20), synth::makeRecord(0x210, 0x7E, erased), rec(0x2FF, 0x20), rec(0x300, 0x7E)};
    SynthSession second;
    second.records = {synth::sessionStartRecord(900), rec(910, 0x20), synth::makeRecord(920, 0x20, {})};
    FillerLog log;
    log.bytes = synth::encodeTLM({first, second});
    const std::size_t firstData = 2 * MainHeader::kSize;
    log.afterZeroPayload = firstData + 3 * TLMRecord::kSize;
    log.afterFFPayload = firstData + 5 * TLMRecord::kSize;
    log.secondHeader = firstData + first.records.size() * TLMRecord::kSize;
    return log;
}

std::size_t warningCount(const test::RecordingLogger& logger) {
    return static_cast<std::size_t>(std::count_if(logger.lines.begin(), logger.lines.end(), [](const std::string& line) {
        return line.starts_with("[WARNING]");
    }));
}

}  // namespace

// Filler (a failed copy's zeros, an erased card's 0xFF bytes) wherever it
// lies and whatever follows it becomes no record: the log reads as it does
// without it, with one warning, and every record's offset is where its bytes
// are in the file read.
TEST(TLMParser, FillerAnywhereIsSkippedWithOneWarning) {
    const FillerLog log = fillerLog();
    constexpr std::size_t kRun = 70'000;  // whole records: a failed copy keeps the records' places
    struct Case {
        const char* name;
        std::size_t at;
        std::size_t length;
        std::uint8_t byte;
        std::string after;  // bytes added at the file's end
        bool hole = false;  // the run is a hole of a sparse file
    };
    const std::vector<Case> cases{
        {"zeros at the start", 0, kRun + 1, 0x00, ""},
        {"0xFF at the start", 0, kRun + 3, 0xFF, ""},
        {"zeros before a header, any length", log.secondHeader, kRun + 7, 0x00, ""},
        {"0xFF before a header, any length", log.secondHeader, kRun + 9, 0xFF, ""},
        {"a hole before a header", log.secondHeader, std::size_t{3} << 20, 0x00, "", true},
        {"zeros inside a session's records", log.afterZeroPayload, kRun, 0x00, ""},
        {"0xFF inside a session's records", log.afterFFPayload, kRun, 0xFF, ""},
        {"zeros at the end, then one byte", log.bytes.size(), kRun, 0x00, "x"},
        {"0xFF at the end, then one byte", log.bytes.size(), kRun, 0xFF, "x"},
        {"zeros at the end, then a part of a record", log.bytes.size(), kRun, 0x00, std::string(19, 'r')},
    };
    test::TempDir dir;
    Parsed plain;
    parseBytes(plain, dir, log.bytes, "plain.TLM");
    ASSERT_EQ(plain.parser.sessionCount(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = log.bytes;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(c.at), c.length, c.byte);
        bytes.insert(bytes.end(), c.after.begin(), c.after.end());
        const std::string path = dir.file("filled.TLM");
        if (c.hole) {
            std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
            synth::writeBytes(path, head);
            std::filesystem::resize_file(path, c.at + c.length);
            std::ofstream(path, std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(bytes.data() + c.at + c.length),
                       static_cast<std::streamsize>(bytes.size() - c.at - c.length));
        } else {
            synth::writeBytes(path, bytes);
        }
        Parsed p;
        p.parser.parseFile(path);
        EXPECT_EQ(warningCount(*p.logger), 1u);
        ASSERT_EQ(p.parser.sessionCount(), plain.parser.sessionCount());
        EXPECT_EQ(p.parser.totalRecordCount(), plain.parser.totalRecordCount());
        for (int session = 1; session <= 2; ++session) {
            const TLMRecords expected = plain.parser.getRecords(session);
            const TLMRecords got = p.parser.getRecords(session);
            ASSERT_EQ(got.size(), expected.size()) << "session " << session;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const TLMRecord a = got[i];
                const TLMRecord b = expected[i];
                EXPECT_EQ(a.timestamp(), b.timestamp());
                EXPECT_EQ(a.sessionTimestamp(), b.sessionTimestamp());
                EXPECT_EQ(a.sensorID(), b.sensorID());
                EXPECT_EQ(a.recordNumber(), b.recordNumber());
                EXPECT_EQ(a.sensorData(), b.sensorData());
                EXPECT_EQ(a.sessionNumber(), session);
                const auto offset = static_cast<std::size_t>(a.fileOffset());
                ASSERT_LE(offset + TLMRecord::kSize, bytes.size());
                EXPECT_TRUE(std::equal(b.sensorData().begin(), b.sensorData().end(), bytes.begin() + offset + 6))
                    << "record " << i << " at " << offset;
                // A copy of the record is found again where it came from.
                const auto position = p.parser.positionOf(RecordView(&a));
                ASSERT_TRUE(position.has_value());
                EXPECT_EQ(position->index, p.parser.firstPositionOf(session) + i);
            }
        }
    }
}

// A crafted log of nothing but header blocks makes tens of thousands of
// sessions: each is a few words, its headers read again from the bytes when
// asked for, not a list kept for it.
TEST(TLMParser, SessionsOfHeadersAloneKeepNoListOfHeaders) {
    SynthSession headersOnly;
    headersOnly.modelName = "Crafted";
    const std::vector<SynthSession> sessions(10'000, headersOnly);
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM(sessions));
    ASSERT_EQ(p.parser.sessionCount(), sessions.size());
    EXPECT_EQ(p.parser.totalRecordCount(), 0u);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Session& session = p.parser.sessions()[i];
        const std::vector<SupplementalHeader> supplemental = p.parser.supplementalHeaders(session);
        ASSERT_EQ(supplemental.size(), 1u);
        EXPECT_TRUE(supplemental[0].isEndOfHeaders);
        EXPECT_EQ(supplemental[0].offset, static_cast<std::int64_t>(72 * i + 36));
        EXPECT_EQ(session.startOffset(), static_cast<std::int64_t>(72 * i + 72));
        EXPECT_TRUE(p.parser.getRecords(static_cast<int>(i) + 1).empty());
    }
    // What a session holds is bounded: a few words, no list, its model
    // shared with the sessions of that model.
    EXPECT_LE(sizeof(Session), 4 * sizeof(void*));
}

// Sessions without records keep nothing of their own beside the session,
// so everything that finds a record by its session or by its place in the
// whole log must step over them: runs of them at the start, between
// sessions with records (longer than the reader's blocks of 64), and at
// the end.
TEST(TLMParser, RecordsAreFoundByPositionAndSessionAmongSessionsWithoutRecords) {
    SynthSession empty;
    empty.modelName = "Empty";
    const auto withRecords = [](std::uint32_t start, int count) {
        return synth::simpleSession("Full", start, count);
    };
    struct Run {
        std::size_t emptyBefore;
        int records;  // of the session after the empty ones; none for a last run of empty ones
    };
    const std::vector<Run> runs{{3, 2}, {0, 5}, {130, 1}, {63, 4}, {64, 3}, {1, 0}, {200, 0}};
    std::vector<SynthSession> sessions;
    std::vector<std::size_t> counts;  // records per session
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.emptyBefore; ++i) {
            sessions.push_back(empty);
            counts.push_back(0);
        }
        if (run.records == 0) continue;
        // A session start record makes one more.
        sessions.push_back(withRecords(static_cast<std::uint32_t>(100 * sessions.size()), run.records));
        counts.push_back(static_cast<std::size_t>(run.records) + 1);
    }
    test::TempDir dir;
    Parsed p;
    parseBytes(p, dir, synth::encodeTLM(sessions));
    ASSERT_EQ(p.parser.sessionCount(), sessions.size());

    std::size_t position = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        SCOPED_TRACE(::testing::Message() << "session " << number);
        EXPECT_EQ(p.parser.firstPositionOf(number), position);
        const TLMRecords records = p.parser.getRecords(number);
        ASSERT_EQ(records.size(), counts[i]);
        ASSERT_EQ(p.parser.sessionRecords(number).size(), counts[i]);
        for (std::size_t k = 0; k < records.size(); ++k) {
            const TLMRecord record = records[k];
            EXPECT_EQ(record.sessionNumber(), number);
            EXPECT_EQ(record.timestamp(), sessions[i].records[k].timestamp);
            EXPECT_EQ(record.fileOffset(), p.parser.records()[position + k].fileOffset());
            EXPECT_EQ(p.parser.records()[position + k].sessionNumber(), number);
            for (const RecordView view : {p.parser.sessionRecords(number)[k], RecordView(&record)}) {
                const auto found = p.parser.positionOf(view);
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(found->index, position + k);
                EXPECT_EQ(found->sessionNumber, number);
            }
        }
        position += counts[i];
    }
    EXPECT_EQ(p.parser.totalRecordCount(), position);
    EXPECT_EQ(p.parser.records().size(), position);
    EXPECT_EQ(p.parser.firstPositionOf(static_cast<int>(sessions.size()) + 1), position);
    EXPECT_TRUE(p.parser.getRecords(static_cast<int>(sessions.size()) + 1).empty());
}

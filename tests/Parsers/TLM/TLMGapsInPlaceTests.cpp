// A stretch the reader skips among a session's records stays among the
// bytes: the records are read stepping over it, whether the bytes are held
// whole (the window) or read a few blocks at a time from the file (the
// command line), filler among them or not. Damage of several shapes on a flight log many times the
// blocks a reader keeps, each log read both ways and compared record by
// record, every record read from the file offset it says it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CLI/DumpRecords.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;

namespace {

// Two flights of a few megabytes, made once.
const std::vector<std::uint8_t>& flightLog() {
    static const std::vector<std::uint8_t> bytes = [] {
        test::TempDir dir;
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{}, synth::FlightSpec{synth::SessionProfile::flight, 4.0}};
        options.targetBytes = std::uint64_t{3} << 20;
        const std::string path = dir.file("plain.tlm");
        synth::writeFlightLog(path, options);
        return test::readBytes(path);
    }();
    return bytes;
}

struct Reading {
    std::shared_ptr<TLMParser> parser;
    std::shared_ptr<test::RecordingLogger> parseLines;
};

Reading readLog(const std::string& path, TLMParser::ByteHolding holding) {
    Reading reading{nullptr, std::make_shared<test::RecordingLogger>()};
    reading.parser = std::make_shared<TLMParser>(reading.parseLines);
    reading.parser->setByteHolding(holding);
    reading.parser->parseFile(path);
    return reading;
}

std::vector<std::string> dumpOf(const std::shared_ptr<TLMParser>& parser) {
    test::RecordingLogger lines;
    cli::dumpRecords(TLMParserWrapper(parser, TLMParserWrapper::PayloadCaching::none), lines);
    return lines.lines;
}

// Where each session's records begin in the undamaged log.
std::vector<std::size_t> sessionStarts(const std::vector<std::uint8_t>& bytes) {
    test::TempDir dir;
    synth::writeBytes(dir.file("plain.tlm"), bytes);
    const Reading plain = readLog(dir.file("plain.tlm"), TLMParser::ByteHolding::copy);
    std::vector<std::size_t> starts;
    for (const Session& session : plain.parser->sessions()) starts.push_back(static_cast<std::size_t>(session.startOffset()));
    return starts;
}

using GapDamage = std::function<void(std::vector<std::uint8_t>&, const std::vector<std::size_t>& starts)>;

GapDamage writtenOver(std::size_t session, std::size_t records, std::size_t into, std::size_t length, int byte) {
    return [=](std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts) {
        const std::size_t at = starts.at(session) + records * TLMRecord::kSize + into;
        std::mt19937 rng(static_cast<unsigned>(at));
        for (std::size_t k = 0; k < length; ++k) {
            bytes.at(at + k) = static_cast<std::uint8_t>(byte >= 0 ? byte : static_cast<int>(rng() & 0xFF));
        }
    };
}

GapDamage putIn(std::size_t records, std::size_t into, std::size_t length, std::uint8_t byte = 0x5A) {
    return [=](std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts) {
        const auto at = static_cast<std::ptrdiff_t>(starts.at(0) + records * TLMRecord::kSize + into);
        bytes.insert(bytes.begin() + at, length, byte);
    };
}

GapDamage takenOut(std::size_t records, std::size_t into, std::size_t length) {
    return [=](std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts) {
        const auto at = static_cast<std::ptrdiff_t>(starts.at(0) + records * TLMRecord::kSize + into);
        bytes.erase(bytes.begin() + at, bytes.begin() + at + static_cast<std::ptrdiff_t>(length));
    };
}

// Ten zeroed blocks spread over the log, off any record's boundary.
void tenZeroedBlocks(std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>&) {
    const std::size_t step = bytes.size() / 11;
    for (std::size_t k = 1; k <= 10; ++k) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(step * k + 4321), 4096, 0);
}

// Two short stretches within the dozen records a link record's verdict
// looks at around it.
void twoStretchesCloseBy(std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts) {
    writtenOver(0, 20'000, 3, 45, 0x00)(bytes, starts);
    writtenOver(0, 20'008, 11, 45, 0xFF)(bytes, starts);
}

// A record's bytes as the reader gave them against the file's bytes at the
// offset the record says it comes from.
void expectReadFromItsOffset(const TLMRecord& record, const std::vector<std::uint8_t>& file) {
    const auto offset = static_cast<std::size_t>(record.fileOffset());
    ASSERT_LE(offset + TLMRecord::kSize, file.size());
    const std::uint8_t* at = file.data() + offset;
    ASSERT_EQ(record.sensorID(), at[4]) << "at " << offset;
    ASSERT_EQ(record.recordNumber(), at[5]) << "at " << offset;
    ASSERT_TRUE(std::equal(record.sensorData().begin(), record.sensorData().end(), at + 6)) << "at " << offset;
}

// Compares every session's records read both ways, record by record, and
// counts in `steppedOver` the times the reading stepped over a stretch.
void expectRecordsAlike(const Reading& read, const Reading& held, const std::vector<std::uint8_t>& file,
                        std::size_t& steppedOver) {
    for (std::size_t s = 1; s <= read.parser->sessionCount(); ++s) {
        const int number = static_cast<int>(s);
        const TLMRecords got = read.parser->getRecords(number);
        const TLMRecords expected = held.parser->getRecords(number);
        ASSERT_EQ(got.size(), expected.size()) << "session " << number;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const TLMRecord a = got[i];
            const TLMRecord b = expected[i];
            ASSERT_EQ(a.fileOffset(), b.fileOffset()) << "session " << number << " record " << i;
            ASSERT_EQ(a.timestamp(), b.timestamp()) << "session " << number << " record " << i;
            ASSERT_EQ(a.sessionTimestamp(), b.sessionTimestamp()) << "session " << number << " record " << i;
            ASSERT_EQ(a.sessionNumber(), number);
            expectReadFromItsOffset(a, file);
            if (testing::Test::HasFatalFailure()) return;
            if (i > 0 && a.fileOffset() - got[i - 1].fileOffset() != static_cast<std::int64_t>(TLMRecord::kSize)) {
                ++steppedOver;
            }
        }
        // A pass reads a session's records in runs through a few
        // pointers, each run ending where a stretch was stepped over.
        if (!got.empty()) {
            const std::uint64_t first = got.views().front().handle();
            std::vector<std::uint32_t> times(got.size());
            std::vector<std::uint8_t> kinds(got.size());
            read.parser->timestamps(first, TLMRecord::kSize, got.size(), times.data());
            read.parser->sensorIDs(first, TLMRecord::kSize, got.size(), kinds.data());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(times[i], got[i].timestamp()) << "session " << number << " record " << i;
                ASSERT_EQ(kinds[i], got[i].sensorID()) << "session " << number << " record " << i;
            }
        }
        const Session& session = read.parser->sessions()[s - 1];
        const auto gotHeaders = read.parser->supplementalHeaders(session);
        const auto expectedHeaders = held.parser->supplementalHeaders(held.parser->sessions()[s - 1]);
        ASSERT_EQ(gotHeaders.size(), expectedHeaders.size());
        for (std::size_t k = 0; k < gotHeaders.size(); ++k) {
            EXPECT_EQ(gotHeaders[k].offset, expectedHeaders[k].offset);
            EXPECT_EQ(gotHeaders[k].telemetrySetup, expectedHeaders[k].telemetrySetup);
        }
    }
}

}  // namespace

TEST(TLMGapsInPlace, ADamagedLogReadsTheSameHeldWholeOrReadThroughBlocks) {
    const std::vector<std::uint8_t>& plain = flightLog();
    const std::vector<std::size_t> starts = sessionStarts(plain);
    ASSERT_GE(starts.size(), 2u);
    // Blocks are 64 KiB: a stretch's edges on, before and across a block's
    // boundary, the records behind it read from another block than those
    // before it.
    const std::size_t blockEdge = (starts[0] / 65536 + 8) * 65536 - starts[0];
    struct Case {
        const char* name;
        GapDamage damage;
    };
    const std::vector<Case> cases{
        {"4 KiB of zeros inside a record", writtenOver(0, 1'000, 7, 4096, 0x00)},
        {"4 KiB of 0xFF on a record's boundary", writtenOver(0, 30'000, 0, 4096, 0xFF)},
        {"random bytes across a block's boundary", writtenOver(0, blockEdge / TLMRecord::kSize - 3, 9, 300, -1)},
        {"zeros ending at a block's boundary", writtenOver(0, blockEdge / TLMRecord::kSize - 10, 0, 200, 0x00)},
        {"4 KiB of zeros in the second flight", writtenOver(1, 2'000, 13, 4096, 0x00)},
        {"ten zeroed blocks over the log", tenZeroedBlocks},
        {"two stretches a few records apart", twoStretchesCloseBy},
        {"bytes put in among records", putIn(5'000, 6, 37)},
        {"bytes taken out of records", takenOut(7'000, 2, 53)},
        {"filler of zeros put in among records", putIn(9'000, 0, 70'000, 0x00)},
        {"erased flash written over records", writtenOver(0, 11'000, 5, 131'072, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> damaged = plain;
        c.damage(damaged, starts);
        test::TempDir dir;
        const std::string path = dir.file("damaged.tlm");
        synth::writeBytes(path, damaged);

        const Reading held = readLog(path, TLMParser::ByteHolding::copy);
        const Reading read = readLog(path, TLMParser::ByteHolding::onDemand);
        EXPECT_FALSE(held.parser->bytesLeftInFile());
        EXPECT_TRUE(read.parser->bytesLeftInFile());
        EXPECT_EQ(read.parseLines->lines, held.parseLines->lines);
        ASSERT_EQ(read.parser->sessionCount(), held.parser->sessionCount());
        ASSERT_EQ(read.parser->totalRecordCount(), held.parser->totalRecordCount());
        ASSERT_GT(read.parser->totalRecordCount(), 0u);

        std::size_t steppedOver = 0;
        expectRecordsAlike(read, held, damaged, steppedOver);
        if (HasFatalFailure()) return;
        // The damage left a stretch among a session's records, which the
        // reading stepped over.
        EXPECT_GT(steppedOver, 0u);
        // Decoded as every consumer decodes them: link counts, whose verdict
        // reads the records around, and payloads.
        EXPECT_EQ(dumpOf(read.parser), dumpOf(held.parser));
        EXPECT_FALSE(read.parser->logChangedOnRecheck());
    }
}

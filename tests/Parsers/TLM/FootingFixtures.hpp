// Small logs built in the footing tests, and the damage done to them: where
// damage breaks a TLM log's run of records, the records read are the
// undamaged log's but for those the damage covers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Parsers/TLM/TLMParser.hpp"
#include "support/RecordingLogger.hpp"
#include "synth/SyntheticLog.hpp"

namespace footing_tests {

using namespace veltrana;

// Two logs one after the other, each long enough that 64 KiB of filler can
// be written over its records: by default a newer radio's, then an older
// radio's (unmarked main header) whose clock starts again lower; or two
// sessions of one model written by one radio of either kind.
enum class Radios { newerThenOlder, newerTwice, olderTwice };
struct TwoLogs {
    std::vector<std::uint8_t> bytes;
    std::size_t firstData = 0;     // where the first log's records begin
    std::size_t secondHeader = 0;  // where the second log's main header begins
    std::size_t secondData = 0;
    Radios radios = Radios::newerThenOlder;
};

inline synth::SynthSession longSession(const std::string& name, std::uint32_t start, int count) {
    synth::SynthSession session;
    session.modelName = name;
    // A GPS block whose sensor byte is a bit away from the end of headers',
    // with the newer radios' clock mark among its setup bytes, as the real
    // logs' blocks hold it.
    synth::SynthSupplemental gps{0x16, 0x16, {}};
    gps.telemetrySetup[8] = 0x27;
    session.supplemental = {gps};
    session.records = {synth::sessionStartRecord(start)};
    const std::uint8_t kinds[] = {0x20, 0x7E, 0x16, 0x17, 0x7F};
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 14> payload{};
        // Payloads that begin and end in the filler bytes now and then.
        for (std::size_t b = 0; b < payload.size(); ++b) payload[b] = static_cast<std::uint8_t>(i * 7 + b * 13);
        if (i % 11 == 0) payload.fill(0x00);
        if (i % 13 == 0) payload.fill(0xFF);
        session.records.push_back(synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 3,
                                                    kinds[static_cast<std::size_t>(i) % 5], payload));
    }
    return session;
}

inline TwoLogs twoLogs(Radios radios = Radios::newerThenOlder) {
    constexpr int kRecords = 5000;  // 100 kB of records each
    TwoLogs logs;
    logs.radios = radios;
    const synth::SynthSession first = longSession("Alpha", 50'000, kRecords);
    synth::SynthSession second = longSession(radios == Radios::newerThenOlder ? "Bravo" : "Alpha", 2'000, kRecords);
    logs.bytes = synth::encodeTLM({first});
    logs.firstData = 3 * MainHeader::kSize;
    logs.secondHeader = logs.bytes.size();
    std::vector<std::uint8_t> rest = synth::encodeTLM({second});
    // An older radio's header carries no 0x27 mark: it has other bytes
    // there, as the real logs' do.
    const auto older = [](std::vector<std::uint8_t>& header) {
        header[8] = 0x56;
        header[9] = 0x0E;
    };
    if (radios == Radios::olderTwice) older(logs.bytes);
    if (radios != Radios::newerTwice) older(rest);
    logs.bytes.insert(logs.bytes.end(), rest.begin(), rest.end());
    logs.secondData = logs.secondHeader + 3 * MainHeader::kSize;
    return logs;
}

struct Parsed {
    std::shared_ptr<test::RecordingLogger> logger = std::make_shared<test::RecordingLogger>();
    TLMParser parser{logger};
};

inline std::size_t warningCount(const test::RecordingLogger& logger) {
    return static_cast<std::size_t>(std::count_if(logger.lines.begin(), logger.lines.end(), [](const std::string& line) {
        return line.starts_with("[WARNING]");
    }));
}

// One shape of damage: `length` bytes of `byte` (kRandom: bytes of a fixed
// seed) inserted at `at`, or written over the bytes there; or the bytes
// there erased.
constexpr int kRandom = -1;
struct Damage {
    std::string name;
    std::size_t at = 0;
    std::size_t length = 0;
    int byte = 0;
    bool overwrite = false;
    std::size_t warnings = 1;
    // Whether the damage leaves the main headers' model names, and types.
    bool nameKept = true;
    bool typeKept = true;
    bool erase = false;
    // Whether the damage leaves the session-start records, whose times the
    // sessions' times count from.
    bool startKept = true;
    // How many records the damage does not cover may be lost with it: the
    // one it cuts, where its bytes cannot tell which that is.
    std::size_t mostLostUncovered = 1;
};

inline std::vector<std::uint8_t> damaged(const std::vector<std::uint8_t>& plain, const Damage& d, unsigned seed) {
    std::vector<std::uint8_t> bytes = plain;
    std::vector<std::uint8_t> stretch(d.length, static_cast<std::uint8_t>(d.byte));
    if (d.byte == kRandom) {
        std::mt19937 random(seed);
        for (std::uint8_t& b : stretch) b = static_cast<std::uint8_t>(random());
    }
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(d.at);
    if (d.erase) {
        bytes.erase(at, at + static_cast<std::ptrdiff_t>(d.length));
    } else if (d.overwrite) {
        std::copy(stretch.begin(), stretch.end(), at);
    } else {
        bytes.insert(at, stretch.begin(), stretch.end());
    }
    return bytes;
}

// Whether the plain log's record at `offset` lies under the damage: written
// over or erased, or split by bytes put inside it.
inline bool covered(std::size_t offset, const Damage& d) {
    const std::size_t end = offset + TLMRecord::kSize;
    if (d.overwrite || d.erase) return offset < d.at + d.length && d.at < end;
    return offset < d.at && d.at < end;
}

}  // namespace footing_tests

/*
 * Builds telemetry logs for the export tests by two routes and checks the files the writers make
 * of them. The in-memory route fills an ExportFixtureParser with a session and then its records,
 * which the exporter reads back through the same protocol it uses for real logs. The other route
 * describes a synthetic flight, writes it to disk as a .TLM file and reads it with the real parser
 * and wrapper. In both, ticks are hundredths of a second. A fixed export clock keeps the output
 * repeatable, so it can be compared with golden files or validated with xmllint.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Core/Support/WallClock.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/ProcessRunner.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana::test {

// The export instant every writer test uses: 2026-05-04T13:07:09.250Z.
inline constexpr double kExportFixtureNow = 1777900029.25;
// Each call of the returned clock gives the same instant, so anything an exporter derives from the
// current time stays equal from run to run.
inline WallClock exportFixtureClock() {
    return [] { return Instant(kExportFixtureNow); };
}

// ---- A log of no particular reader, for payloads a .TLM file cannot hold.

class ExportFixtureRecord final : public TelemetryRecordProtocol {
public:
    ExportFixtureRecord(SensorType type, std::uint8_t sensorID, std::uint32_t ticks, std::int64_t offset)
        : type_(type), sensorID_(sensorID), ticks_(ticks), offset_(offset) {}
    SensorType sensorType() const override { return type_; }
    std::uint32_t timestamp() const override { return ticks_; }
    // The same value as timestamp(): there is no session base to subtract, so the ticks a test
    // passes in are the ones an exporter sees either way.
    std::uint32_t sessionTimestamp() const override { return ticks_; }
    std::int64_t fileOffset() const override { return offset_; }
    std::uint8_t sensorID() const override { return sensorID_; }

private:
    SensorType type_;
    std::uint8_t sensorID_;
    std::uint32_t ticks_;
    std::int64_t offset_;
};

class ExportFixtureSession final : public TelemetrySessionProtocol {
public:
    ExportFixtureSession(int number, std::string model, std::string type, std::string bind)
        : number_(number), model_(std::move(model)), type_(std::move(type)), bind_(std::move(bind)) {}
    int sessionNumber() const override { return number_; }
    std::string modelName() const override { return model_; }
    std::string modelType() const override { return type_; }
    std::string bindInfo() const override { return bind_; }
    // There is no file behind this session, so the header offset is a constant and the data start
    // is reported as unknown.
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return std::nullopt; }

private:
    int number_;
    std::string model_, type_, bind_;
};

// Sessions and records live on the heap behind unique_ptr, so the pointers and references handed
// out stay valid while more are added, and for as long as the parser lives. Records are given back
// in the order they were added, not sorted by time, which lets a test build a log that is out of
// time order.
class ExportFixtureParser final : public TelemetryParserProtocol {
public:
    // Makes the new session the current one: later add calls go to it until the next addSession.
    // Finish one session's records before adding the next session, as there is no way to go back
    // except by adding the same number again.
    ExportFixtureSession& addSession(int number, std::string model, std::string type = "Fixed Wing",
                                     std::string bind = "DSMX 22ms") {
        sessions_.push_back(std::make_unique<ExportFixtureSession>(number, std::move(model), std::move(type),
                                                                   std::move(bind)));
        current_ = number;
        return *sessions_.back();
    }
    // A record of the payload's kind in the last added session; the offset
    // defaults to 20 bytes after the previous record.
    ExportFixtureParser& add(std::uint32_t ticks, SensorPayload payload, std::optional<std::int64_t> offset = {}) {
        // The type has to be read before the payload is moved away in the next statement. Its raw
        // value doubles as the sensor ID, so a test that needs another ID cannot get it through
        // add.
        const SensorType type = asSensorData(payload).sensorType();
        return addRecord(type, rawValue(type), ticks, std::move(payload), offset);
    }
    // Stores the record with an empty payload, so it is listed with its session while
    // parseSensorData yields nothing for it, as for a record whose bytes make no sense.
    ExportFixtureParser& addUndecodable(std::uint32_t ticks, SensorType type, std::uint8_t sensorID) {
        return addRecord(type, sensorID, ticks, std::nullopt, std::nullopt);
    }

    std::vector<const TelemetrySessionProtocol*> sessions() const override {
        std::vector<const TelemetrySessionProtocol*> result;
        for (const auto& s : sessions_) result.push_back(s.get());
        return result;
    }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    SessionRecords getSessionRecords(int sessionNumber) const override {
        std::vector<RecordView> result;
        auto it = records_.find(sessionNumber);
        // A session without records has no entry in the map, since addRecord makes it with the
        // first one; it gives an empty list, as does an unknown number.
        if (it == records_.end()) return result;
        for (const auto& r : it->second) result.push_back(r.get());
        return result;
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        auto it = payloads_.find(record);
        // Nothing comes back in two cases: the record is not one of this parser's, or it was added
        // as undecodable.
        return it == payloads_.end() ? std::nullopt : it->second;
    }

    const TelemetrySessionProtocol& session(int number) const {
        for (const auto& s : sessions_) {
            if (s->sessionNumber() == number) return *s;
        }
        // Thrown rather than returned as null, so a wrong number in a test shows at once.
        throw std::out_of_range("no such session");
    }

private:
    ExportFixtureParser& addRecord(SensorType type, std::uint8_t id, std::uint32_t ticks,
                                   std::optional<SensorPayload> payload, std::optional<std::int64_t> offset) {
        auto& list = records_[current_];
        const std::int64_t at = offset ? *offset : nextOffset_;
        // An explicit offset also moves the default for what follows: after a record placed at
        // 5000 the next one lands at 5020, not 20 bytes after the one before the jump.
        nextOffset_ = at + 20;
        list.push_back(std::make_unique<ExportFixtureRecord>(type, id, ticks, at));
        // The key is the address of the heap record, which does not change when the vector holding
        // the unique_ptr grows.
        payloads_.emplace(list.back().get(), std::move(payload));
        return *this;
    }

    // Records added before any session go under number 1, though sessions() does not list it.
    int current_ = 1;
    // Runs on across sessions, as offsets do in one file holding several.
    std::int64_t nextOffset_ = 0;
    std::vector<std::unique_ptr<ExportFixtureSession>> sessions_;
    std::map<int, std::vector<std::unique_ptr<TelemetryRecordProtocol>>> records_;
    // A key with an empty value marks an undecodable record.
    std::map<RecordView, std::optional<SensorPayload>> payloads_;
};

inline GPSLocationData exportFixtureLocation(double latitude, double longitude, double altitudeLow,
                                             double course = 90.0, double hdop = 0.8) {
    GPSLocationData location;
    location.latitude = latitude;
    location.longitude = longitude;
    location.altitudeLow = altitudeLow;
    location.course = course;
    location.HDOP = hdop;
    // The hemisphere flags are the same for every position; a southern or western one is given by
    // the sign of the coordinate alone.
    location.flags = GPSLocationData::kNorth | GPSLocationData::kEast;
    return location;
}

// altitudeHigh counts thousands, to be added to a location's altitudeLow: 1 here with 100.0 there
// makes 1100.0.
inline GPSStatusData exportFixtureStatus(double knots, std::uint8_t sats, std::uint8_t altitudeHigh,
                                         std::string timeUTC = "12:00:00.00") {
    GPSStatusData status;
    status.speed = knots;
    status.numSats = sats;
    status.altitudeHigh = altitudeHigh;
    status.timeUTC = std::move(timeUTC);
    return status;
}

// ---- Real .TLM files written with the synthetic log writer.

// A TLM log of `sessions`, read and wrapped as the command line does.
struct ExportFixtureTLM {
    std::shared_ptr<TLMParser> parser;
    std::shared_ptr<TLMParserWrapper> wrapper;
};

// Writes the file first and leaves it at `path`, so pass a path in a temporary folder. The logger
// is kept off stdout to leave the test output readable.
inline ExportFixtureTLM readExportFixtureTLM(const std::string& path, const std::vector<synth::SynthSession>& sessions) {
    synth::writeTLM(path, sessions);
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return {parser, std::make_shared<TLMParserWrapper>(parser)};
}

inline synth::SynthRecord exportFixtureRecord(std::uint32_t ticks, std::uint8_t sensorID, const synth::Payload& payload) {
    synth::SynthRecord record;
    record.timestamp = ticks;
    record.sensorID = sensorID;
    record.payload = payload;
    return record;
}

// A short flight: `fixes` GPS location + status pairs one second apart
// starting at tick 1000, with an ESC record after each pair.
inline synth::SynthSession exportFixtureFlightSession(const std::string& model, int fixes, double latitude = 47.25,
                                                     double longitude = 8.5) {
    synth::SynthSession session;
    session.modelName = model;
    session.bindByte = 0xB2;
    session.records.push_back(synth::sessionStartRecord(900));
    for (int i = 0; i < fixes; ++i) {
        // 100 ticks are one second, the same step utcHundredths takes below, so the GPS clock and
        // the session clock run together. Three fixes fall at 1000, 1100 and 1200, with the last
        // ESC record at 1210.
        const std::uint32_t t = 1000 + 100 * static_cast<std::uint32_t>(i);
        synth::GPSFix fix;
        fix.latitude = latitude + 0.0001 * i;
        fix.longitude = longitude + 0.0002 * i;
        fix.altitude = 412.3 + i;
        fix.course = 45.0 + i;
        fix.hdop = 0.9;
        synth::GPSStatus status;
        status.speedKnots = 10.0 + i;
        // 4500000 hundredths are 45000 seconds after midnight, which is 12:30:00.00 UTC.
        status.utcHundredths = 4500000 + 100 * static_cast<std::uint32_t>(i);
        status.satellites = 9;
        status.altitude = 412.3 + i;
        session.records.push_back(exportFixtureRecord(t, 0x16, synth::encodeGPSLocation(fix)));
        session.records.push_back(exportFixtureRecord(t, 0x17, synth::encodeGPSStatus(status)));
        ESCData esc;
        esc.RPM = static_cast<std::uint16_t>(1000 + i);
        esc.voltage = 1180;
        esc.current = 1520;
        esc.temperatureFET = 350;
        esc.throttle = 120;
        esc.powerOut = 100;
        esc.temperatureBEC = std::nullopt;  // not reported
        esc.currentBEC = 12;
        esc.voltageBEC = 55;
        session.records.push_back(exportFixtureRecord(t + 10, 0x20, synth::encodeESC(esc)));
    }
    return session;
}

// ---- Checking files with other programs.

inline std::optional<std::string> exportFixtureSchema(const std::string& relative) {
    // Nothing when the shared folder is absent, so the caller can skip its check. Whether the
    // schema file itself exists is not looked at here.
    auto shared = sharedDir();
    if (!shared) return std::nullopt;
    return (*shared / "realdata" / "schema" / relative).string();
}

// Validates with xmllint against the schema (relative to the shared schema
// folder), or only for well-formedness when `schema` is empty. Nothing on
// success, else xmllint's complaint.
inline std::optional<std::string> xmllintComplaint(const std::string& path, const std::string& schemaPath) {
    // Keeps xmllint from printing the document, so the output holds only complaints, and from
    // fetching anything over the network.
    std::vector<std::string> args{"--noout", "--nonet"};
    if (!schemaPath.empty()) {
        args.push_back("--schema");
        args.push_back(schemaPath);
    }
    args.push_back(path);
    ProcessResult result = runProcess("/usr/bin/xmllint", args);
    if (result.exitStatus == 0) return std::nullopt;
    // A failure without output still gets a text, so the failed expectation has something to show.
    return result.output.empty() ? std::string("xmllint failed") : result.output;
}

// Compares a document with its golden file in tests/Generators/golden/;
// with VELTRANA_UPDATE_GOLDEN set the golden file is rewritten instead.
inline void expectMatchesGolden(const std::string& text, const std::string& goldenName) {
    const std::filesystem::path golden =
        std::filesystem::path(VELTRANA_SOURCE_DIR) / "tests" / "Generators" / "golden" / goldenName;
    // Only the presence of the variable counts, whatever its value. Such a run compares nothing,
    // so the rewritten file has to be read through before it is kept.
    if (std::getenv("VELTRANA_UPDATE_GOLDEN")) {
        writeText(golden.string(), text);
        return;
    }
    // A failed ASSERT returns from this function only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    const std::string expected = readText(golden.string());
    EXPECT_EQ(text, expected) << "differs from " << golden;
}

// A track of `fixes` locations a quarter second apart with a status after
// every other one, some sharing a tick, some without a fix, the altitude
// climbing through several thousands: long enough to fill a few blocks of
// a streamed file. With `shuffled` each pair of neighbouring records is
// written in the other order, so the records are not in time order.
inline void addExportFixtureTrack(ExportFixtureParser& parser, int number, int fixes, bool shuffled) {
    parser.addSession(number, "Long track");
    std::vector<std::pair<std::uint32_t, SensorPayload>> records;
    for (int i = 0; i < fixes; ++i) {
        // i % 50 / 49 is 1 only where i % 50 is 49, and 0 elsewhere. So i = 48 and i = 49 both
        // give 1000 + 48 * 25 = 2200, and i = 50 gives 2250, back on the regular step.
        const auto ticks = static_cast<std::uint32_t>(1000 + (i - i % 50 / 49) * 25);  // every 50th shares a tick
        const double altitude = 800.0 + i * 0.7;
        const bool noFix = i % 97 == 0;
        // The altitude is split as the two records carry it: at i = 400 it is 1080, so the
        // location takes 80 and the status after it takes 1 for the thousands.
        records.emplace_back(ticks, exportFixtureLocation(noFix ? 0.0 : 47.25 + i * 1e-5, 8.5 - i * 1e-5,
                                                          std::fmod(altitude, 1000.0), i % 360, 0.6 + i % 5 * 0.1));
        if (i % 2 == 0) {
            records.emplace_back(ticks + 3, exportFixtureStatus(i % 40 * 0.5, static_cast<std::uint8_t>(5 + i % 8),
                                                                static_cast<std::uint8_t>(altitude / 1000.0)));
        }
    }
    if (shuffled) {
        // Swaps the pairs (0, 1), (2, 3) and so on; with an odd count the last record stays where
        // it is. Only the order changes, each record keeping its own ticks.
        for (std::size_t i = 0; i + 1 < records.size(); i += 2) std::swap(records[i], records[i + 1]);
    }
    // Added after the shuffle, so the default file offsets rise in the written order even where
    // the ticks fall back.
    for (auto& [ticks, payload] : records) parser.add(ticks, std::move(payload));
}

}  // namespace veltrana::test

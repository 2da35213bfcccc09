#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana::test {

// A .TLM log written from session descriptions and read back, both as the
// TLM reader and through the common telemetry interfaces.
struct FlightFixtureLog {
    std::shared_ptr<TLMParser> parser;
    std::shared_ptr<TLMParserWrapper> wrapper;
};

inline FlightFixtureLog parseFlightFixture(const std::vector<synth::SynthSession>& sessions) {
    TempDir dir;
    const std::string path = dir.file("fixture.TLM");
    synth::writeTLM(path, sessions);
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    auto parser = std::make_shared<TLMParser>(logger);
    parser->parseFile(path);
    return {parser, std::make_shared<TLMParserWrapper>(parser)};
}

// A record of the sensor at the tick with the payload bytes.
inline synth::SynthRecord flightFixtureRecord(std::uint32_t ticks, SensorType sensor,
                                              const synth::Payload& payload = {}) {
    synth::SynthRecord record;
    record.timestamp = ticks;
    record.sensorID = rawValue(sensor);
    record.payload = payload;
    return record;
}

// A session that opens with its session-start record at tick 0.
inline synth::SynthSession flightFixtureSession(std::vector<synth::SynthRecord> records) {
    synth::SynthSession session;
    session.records.push_back(synth::sessionStartRecord(0));
    session.records.insert(session.records.end(), records.begin(), records.end());
    return session;
}

}  // namespace veltrana::test

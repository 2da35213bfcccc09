#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrana::synth {

// A description of a .TLM log, written byte for byte in the Spektrum layout:
// per session a 36-byte main header, supplemental blocks ending with an
// end-of-headers block, then 20-byte data records.
struct SynthRecord {
    std::uint32_t timestamp = 0;
    std::uint8_t sensorID = 0;
    std::uint8_t recordNumber = 0;
    std::array<std::uint8_t, 14> payload{};
};

struct SynthSupplemental {
    std::uint8_t byte4 = 0x01;
    std::uint8_t sensorID = 0x20;
    std::array<std::uint8_t, 15> telemetrySetup{};
};

struct SynthSession {
    std::string modelName = "Synthetic";
    std::uint8_t modelTypeCode = 3;  // 1 helicopter, 2 glider, 3 fixed wing
    std::uint8_t bindByte = 0x00;    // header byte 6
    std::vector<SynthSupplemental> supplemental;
    bool endOfHeaders = true;        // append the end-of-headers block (byte 5 = 0x17)
    // Written by a radio of the older generation: its main header carries
    // 56 0E in bytes 8-9 where the newer ones put 0x27 in byte 9, and its
    // blocks carry the main header's bytes 16-21 (the name's tail) behind
    // their own.
    bool olderRadio = false;
    std::vector<SynthRecord> records;
};

std::array<std::uint8_t, 36> mainHeaderBlock(const SynthSession& session);
std::array<std::uint8_t, 36> supplementalBlock(const SynthSupplemental& block);
std::array<std::uint8_t, 36> endOfHeadersBlock();
// An older radio's supplemental block for `sensorID` (its end of headers for
// 0x17) behind the main header `main`.
std::array<std::uint8_t, 36> olderRadioBlock(const std::array<std::uint8_t, 36>& main, std::uint8_t sensorID);
std::array<std::uint8_t, 20> recordBytes(const SynthRecord& record);

// The whole file's bytes.
std::vector<std::uint8_t> encodeTLM(const std::vector<SynthSession>& sessions);
// Writes the file; throws std::runtime_error when it cannot be written.
void writeTLM(const std::string& path, const std::vector<SynthSession>& sessions);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A session-start record (sensor 0x7C) at the timestamp.
SynthRecord sessionStartRecord(std::uint32_t timestamp);

// A data record with the given payload.
SynthRecord makeRecord(std::uint32_t timestamp, std::uint8_t sensorID, const std::array<std::uint8_t, 14>& payload = {},
                       std::uint8_t recordNumber = 0);

// A small session for fixtures: a session start at `startTicks`, then `count`
// records of `sensorID` one tick apart from startTicks + 10.
SynthSession simpleSession(const std::string& modelName, std::uint32_t startTicks, int count,
                           std::uint8_t sensorID = 0x20);

}  // namespace veltrana::synth

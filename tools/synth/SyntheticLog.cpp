/*
 * Turns descriptions of logging sessions into the bytes of a .TLM log and writes them to disk.
 * encodeTLM walks the sessions in order and joins fixed-size blocks, 36 bytes for a header and 20
 * for a record, with nothing between them. A flag on the session picks one of two header layouts,
 * while records are encoded the same way for both. The small builders at the end make records and
 * sessions to feed the encoder. Nothing is kept between calls, so equal input gives equal bytes.
 */
#include "synth/SyntheticLog.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace veltrana::synth {

namespace {

// As an older radio writes it: the model memory's number in byte 4, the
// type in byte 5 (1 helicopter, 2 glider, 0 aeroplane), its clock's 56 0E
// in bytes 8-9 and 20 00 before the name, which starts at byte 12.
std::array<std::uint8_t, 36> olderRadioMainHeader(const SynthSession& session) {
    std::array<std::uint8_t, 36> b{};
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    b[5] = session.modelTypeCode == 3 ? 0 : session.modelTypeCode;
    // Two above the type, so it cannot equal byte 5: 2 for an aeroplane, 3 for a helicopter, 4 for
    // a glider.
    b[4] = static_cast<std::uint8_t>(b[5] + 2);
    b[6] = session.bindByte;
    b[8] = 0x56;
    b[9] = 0x0E;
    b[10] = 0x20;
    // Ten characters fill bytes 12 to 21. A longer name is cut there, which keeps it clear of the
    // fixed tail from byte 23.
    const std::size_t n = std::min<std::size_t>(session.modelName.size(), 10);
    std::copy_n(session.modelName.begin(), n, b.begin() + 12);
    // What follows the name: the radio's own bytes, the same in every block.
    constexpr std::array<std::uint8_t, 9> kTail{0x4D, 0x54, 0x4C, 0x4D, 0x04, 0xD1, 0xDA, 0x10, 0x00};
    std::copy(kTail.begin(), kTail.end(), b.begin() + 23);
    return b;
}

}  // namespace

std::array<std::uint8_t, 36> olderRadioBlock(const std::array<std::uint8_t, 36>& main, std::uint8_t sensorID) {
    std::array<std::uint8_t, 36> b{};
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    b[4] = b[5] = sensorID;
    b[6] = 0xFF;
    b[7] = 0x01;
    // Each sensor's setup bytes as the real logs show them.
    switch (sensorID) {
        // Setup bytes have to stay below byte 16, because the copy after the switch overwrites
        // everything from there on.
        case 0x7E: b[6] = 0x06; b[10] = 0x82; b[11] = 0x04; b[14] = 0x1C; b[15] = 0x0C; break;
        case 0x01: b[12] = 0x4C; b[13] = 0x04; b[15] = 0x05; break;
        case 0x02: b[14] = 0x96; break;
        case 0x17: b[12] = 0x62; break;
        default: break;
    }
    // This takes along the name from its fifth character: "Synthetic" leaves "hetic" in bytes 16
    // to 20 of the block.
    std::copy(main.begin() + 16, main.end(), b.begin() + 16);
    return b;
}

std::array<std::uint8_t, 36> mainHeaderBlock(const SynthSession& session) {
    if (session.olderRadio) return olderRadioMainHeader(session);
    std::array<std::uint8_t, 36> b{};
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    // As a radio writes it: the type in byte 5 (0 for an aeroplane), and in
    // byte 4 the model memory's number, which differs from byte 5.
    const std::uint8_t type = session.modelTypeCode == 3 ? 0 : session.modelTypeCode;
    b[5] = type;
    // A helicopter (1) gets 2, an aeroplane (0) or a glider (2) gets 1, so the two bytes differ
    // for each of these types.
    b[4] = type == 1 ? 2 : 1;
    b[6] = session.bindByte;
    b[9] = 0x27;  // the marker a main header carries somewhere in bytes 9-21
    // Every radio writes the model name from byte 12, whatever its bind byte.
    const std::size_t start = 12;
    // Room for 24 characters; a name that long runs to the block's last byte with no zero after
    // it.
    std::size_t n = std::min(session.modelName.size(), b.size() - start);
    std::copy_n(session.modelName.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(start));
    return b;
}

std::array<std::uint8_t, 36> supplementalBlock(const SynthSupplemental& block) {
    std::array<std::uint8_t, 36> b{};
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    b[4] = block.byte4;
    b[5] = block.sensorID;
    // The 15 setup bytes land in bytes 7 to 21; byte 6 and bytes 22 to 35 stay zero.
    std::copy(block.telemetrySetup.begin(), block.telemetrySetup.end(), b.begin() + 7);
    return b;
}

std::array<std::uint8_t, 36> endOfHeadersBlock() {
    SynthSupplemental end;
    end.byte4 = 0x01;
    end.sensorID = 0x17;
    return supplementalBlock(end);
}

std::array<std::uint8_t, 20> recordBytes(const SynthRecord& record) {
    std::array<std::uint8_t, 20> b{};
    // Low byte first, whatever the host's own byte order: 0x00012345 is written as 45 23 01 00.
    b[0] = static_cast<std::uint8_t>(record.timestamp);
    b[1] = static_cast<std::uint8_t>(record.timestamp >> 8);
    b[2] = static_cast<std::uint8_t>(record.timestamp >> 16);
    b[3] = static_cast<std::uint8_t>(record.timestamp >> 24);
    b[4] = record.sensorID;
    b[5] = record.recordNumber;
    std::copy(record.payload.begin(), record.payload.end(), b.begin() + 6);
    return b;
}

std::vector<std::uint8_t> encodeTLM(const std::vector<SynthSession>& sessions) {
    std::size_t size = 0;
    // The exact final size, so appending never reallocates. One session with no supplemental
    // blocks, an end block and 4 records takes 36 * 2 + 20 * 4 = 152 bytes.
    for (const auto& s : sessions) size += 36 * (1 + s.supplemental.size() + (s.endOfHeaders ? 1 : 0)) + 20 * s.records.size();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    auto append = [&out](const auto& block) { out.insert(out.end(), block.begin(), block.end()); };
    for (const auto& s : sessions) {
        const std::array<std::uint8_t, 36> main = mainHeaderBlock(s);
        append(main);
        for (const auto& sup : s.supplemental) {
            // The older layout takes only the sensor ID from the description; its byte4 and
            // telemetrySetup have no effect there.
            append(s.olderRadio ? olderRadioBlock(main, sup.sensorID) : supplementalBlock(sup));
        }
        if (s.endOfHeaders) append(s.olderRadio ? olderRadioBlock(main, 0x17) : endOfHeadersBlock());
        for (const auto& r : s.records) append(recordBytes(r));
    }
    return out;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps 0x0A bytes from being translated on Windows, and the deleter closes the
    // file when the short write below throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) throw std::runtime_error("cannot write " + path);
    // An empty vector skips the write, as its data() may be null, and leaves an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        throw std::runtime_error("short write to " + path);
    }
}

void writeTLM(const std::string& path, const std::vector<SynthSession>& sessions) {
    writeBytes(path, encodeTLM(sessions));
}

SynthRecord sessionStartRecord(std::uint32_t timestamp) {
    SynthRecord r;
    r.timestamp = timestamp;
    r.sensorID = 0x7C;
    return r;
}

SynthRecord makeRecord(std::uint32_t timestamp, std::uint8_t sensorID, const std::array<std::uint8_t, 14>& payload,
                       std::uint8_t recordNumber) {
    SynthRecord r;
    r.timestamp = timestamp;
    r.sensorID = sensorID;
    r.recordNumber = recordNumber;
    r.payload = payload;
    return r;
}

SynthSession simpleSession(const std::string& modelName, std::uint32_t startTicks, int count, std::uint8_t sensorID) {
    SynthSession session;
    session.modelName = modelName;
    session.records = {sessionStartRecord(startTicks)};
    // With startTicks 100 and count 3 the records stand at 100, 110, 111 and 112; a count of zero
    // or less leaves just the session start.
    for (int i = 0; i < count; ++i) {
        session.records.push_back(makeRecord(startTicks + 10 + static_cast<std::uint32_t>(i), sensorID));
    }
    return session;
}

}  // namespace veltrana::synth

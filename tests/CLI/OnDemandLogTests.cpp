// The command line leaves a TLM log's bytes in the file and reads them as its
// passes go, in place of copying them. What it reads and writes is the
// copy's, whether the bytes are left in the file or copied (a log with filler
// inside its records too, however late the filler is found); a log cut or written over on disk while it
// is read (grown as well, or not) ends in an error, never in a crash, and
// leaves no export made of bytes it no longer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CLI/Exports.hpp"
#include "CLI/LogOpening.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Renderers/TelemetryRenderer.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "flight_20250601.tlm";

// A flight log of a few megabytes: many times the blocks a thread keeps, so
// that the passes read each block again, and walks nested in them (a
// session's clock marks, its link counts) read far from the pass.
std::vector<std::uint8_t> flightLogBytes(const test::TempDir& dir) {
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{}, synth::FlightSpec{synth::SessionProfile::ground, 2.0}};
    options.targetBytes = std::uint64_t{6} << 20;
    const std::string path = dir.file("source.tlm");
    synth::writeFlightLog(path, options);
    return test::readBytes(path);
}

std::shared_ptr<TelemetryParserProtocol> openCopied(const std::string& path, std::shared_ptr<OutputLogger> output) {
    auto parser = std::make_shared<TLMParser>(output);
    parser->parseFile(path);
    return std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
}

bool leftInFile(const TelemetryParserProtocol& log) {
    return dynamic_cast<const TLMParserWrapper&>(log).unwrapParser()->bytesLeftInFile();
}

// Every file an export wrote into the folder, by name, with its bytes.
std::map<std::string, std::string> exportsIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != kLogName) files[name] = test::readText(entry.path().string());
    }
    return files;
}

// The report's lines and the exports of the log at `path`.
struct Outputs {
    std::vector<std::string> report;
    std::map<std::string, std::string> files;
};

Outputs outputsOf(const std::shared_ptr<TelemetryParserProtocol>& log, const std::string& path) {
    auto logger = std::make_shared<test::RecordingLogger>();
    cli::ExportSelection all;
    all.tlmx = all.gpx = all.kml = true;
    const WallClock fixed = [] { return Instant(1'750'000'000.0); };
    EXPECT_TRUE(cli::exportSessions(log, path, all, nullptr, *logger, fixed));
    TelemetryRenderer(log, logger).printSessionDetails();
    return {logger->lines, exportsIn(fs::path(path).parent_path())};
}

}  // namespace

TEST(OnDemandLog, ReadsAndWritesAsTheCopyWhetherLeftInTheFileOrCopied) {
    test::TempDir dir;
    const std::vector<std::uint8_t> plain = flightLogBytes(dir);
    // Zeros of a failed copy inside the first session's records, on a
    // record's boundary: filler, whose insides the reader never asks for.
    std::vector<std::uint8_t> filled = plain;
    {
        TLMParser probe(std::make_shared<test::RecordingLogger>());
        synth::writeBytes(dir.file("probe.tlm"), plain);
        probe.parseFile(dir.file("probe.tlm"));
        ASSERT_GE(probe.sessionCount(), 2u);
        const auto at = static_cast<std::ptrdiff_t>(probe.sessions()[0].startOffset() + 1000 * TLMRecord::kSize);
        filled.insert(filled.begin() + at, 70'000, 0x00);
    }
    // Zeros at the start of a window where filler would show, far too few
    // for filler, and a record's own (a null sensor's without a payload, its
    // time following its neighbours'): the log is still left in the file.
    // Zeros written over records are damage the reader steps over where
    // the bytes lie, held or left in the file.
    std::vector<std::uint8_t> fewZeros = plain;
    std::vector<std::uint8_t> zerosOverRecords = plain;
    {
        TLMParser probe(std::make_shared<test::RecordingLogger>());
        synth::writeBytes(dir.file("probe.tlm"), plain);
        probe.parseFile(dir.file("probe.tlm"));
        const auto start = static_cast<std::size_t>(probe.sessions()[0].startOffset());
        std::size_t window = 40;
        // A window whose start is a record's sensor byte.
        while ((window * kFillerWindowBytes - 4 - start) % TLMRecord::kSize != 0) ++window;
        const auto at = static_cast<std::ptrdiff_t>(window * kFillerWindowBytes);
        std::fill_n(fewZeros.begin() + at, TLMRecord::kSize - 4, 0x00);
        std::fill_n(zerosOverRecords.begin() + 40 * static_cast<std::ptrdiff_t>(kFillerWindowBytes), 100, 0x00);
    }
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        bool leftInFile;
    };
    for (const Case& c : {Case{"a plain log is left in the file", plain, true}, Case{"filler is left in the file", filled, true},
                          Case{"a few zeros are no filler", fewZeros, true},
                          Case{"zeros over records are left in the file", zerosOverRecords, true}}) {
        SCOPED_TRACE(c.name);
        // One path for both: a TLMX file names its source.
        test::TempDir logDir;
        const std::string path = (logDir.path() / kLogName).string();
        synth::writeBytes(path, c.bytes);

        // The parse says what the copy's says, once, whenever its filler
        // is known.
        const auto copyParse = std::make_shared<test::RecordingLogger>();
        const auto copied = openCopied(path, copyParse);
        EXPECT_FALSE(leftInFile(*copied));
        const Outputs expected = outputsOf(copied, path);
        for (const auto& [name, _] : expected.files) fs::remove(logDir.path() / name);

        const auto readParse = std::make_shared<test::RecordingLogger>();
        const auto read = cli::openTLMLog(path, readParse, nullptr);
        ASSERT_TRUE(read);
        EXPECT_EQ(leftInFile(*read), c.leftInFile);
        EXPECT_EQ(readParse->lines, copyParse->lines);
        const Outputs got = outputsOf(read, path);
        ASSERT_GE(expected.files.size(), 4u);  // two sessions' TLMX and KML files, one track at least
        EXPECT_EQ(got.report, expected.report);
        ASSERT_EQ(got.files.size(), expected.files.size());
        for (const auto& [name, bytes] : expected.files) {
            ASSERT_TRUE(got.files.contains(name)) << name;
            EXPECT_TRUE(got.files.at(name) == bytes) << name << " differs";
        }
        EXPECT_FALSE(cli::logChangedWhileRead(*read));
    }
}

TEST(OnDemandLog, ALogCutOrWrittenOverWhileReadIsToldAndNeverCrashes) {
    test::TempDir source;
    const std::vector<std::uint8_t> bytes = flightLogBytes(source);
    struct Change {
        const char* name;
        std::function<void(const std::string&)> apply;
        bool changed;
    };
    const auto laterModified = [](const std::string& p) {
        // The clock a file's time comes from may not have moved yet.
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
    };
    const std::vector<Change> changes{
        {"cut inside the first session", [](const std::string& p) { fs::resize_file(p, 8192); }, true},
        {"emptied", [](const std::string& p) { fs::resize_file(p, 0); }, true},
        {"written over in place",
         [&](const std::string& p) {
             std::vector<std::uint8_t> other(bytes.size(), 0x5A);
             std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
             out.write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
             out.close();
             laterModified(p);
         },
         true},
        {"grown, as a log still recorded", [&](const std::string& p) {
             std::ofstream(p, std::ios::binary | std::ios::app) << std::string(100, '\x01');
             laterModified(p);
         },
         false},
        {"replaced by another file", [&](const std::string& p) {
             synth::writeTLM(p + ".new", {synth::simpleSession("Other", 5, 10)});
             fs::rename(p + ".new", p);
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        test::TempDir dir;
        const std::string path = (dir.path() / kLogName).string();
        synth::writeBytes(path, bytes);
        auto logger = std::make_shared<test::RecordingLogger>();
        const auto log = cli::openTLMLog(path, logger, nullptr);
        ASSERT_TRUE(log);
        ASSERT_TRUE(leftInFile(*log));
        change.apply(path);

        // Every record is read, past the cut too.
        std::size_t records = 0;
        for (const TelemetrySessionProtocol* session : log->sessions()) {
            for (RecordView record : log->getSessionRecords(session->sessionNumber())) {
                (void)log->parseSensorData(*record);
                ++records;
            }
        }
        EXPECT_GT(records, 100'000u);
        EXPECT_EQ(cli::logChangedWhileRead(*log), change.changed);

        cli::ExportSelection tlmx;
        tlmx.tlmx = true;
        cli::exportSessions(log, path, tlmx, nullptr, *logger);
        const std::map<std::string, std::string> written = exportsIn(dir.path());
        if (change.changed) {
            EXPECT_TRUE(written.empty()) << written.begin()->first << " was left";
            EXPECT_TRUE(std::any_of(logger->lines.begin(), logger->lines.end(), [](const std::string& line) {
                return line.starts_with("[ERROR] Removed ") &&
                       line.ends_with(" (the log changed while it was read)");
            }));
        } else {
            EXPECT_EQ(written.size(), log->sessions().size());
        }
    }
}

namespace {

// Changes the log on disk as soon as the first export is saved: the rest
// of the run reads it changed.
class ChangingOnFirstSave final : public test::RecordingLogger {
public:
    std::function<void()> change;

protected:
    void printLine(std::string_view line) override {
        test::RecordingLogger::printLine(line);
        if (change && line.find("Saved to: ") != std::string_view::npos) std::exchange(change, nullptr)();
    }
};

}  // namespace

// A log written over in place and then grown looks, by its size and time,
// like a log still being recorded; only the bytes read tell it, read again
// at the end of the run. Whatever was written from it is taken away and the
// run fails, as for a log cut short.
TEST(OnDemandLog, ALogWrittenOverAndGrownWhileReadKeepsNoExport) {
    test::TempDir source;
    const std::vector<std::uint8_t> bytes = flightLogBytes(source);
    struct Case {
        const char* name;
        bool writtenOver;
    };
    for (const Case& c : {Case{"grown, as a log still recorded", false}, Case{"written over, then grown", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = (dir.path() / kLogName).string();
        synth::writeBytes(path, bytes);
        auto logger = std::make_shared<ChangingOnFirstSave>();
        const auto log = cli::openTLMLog(path, logger, nullptr);
        ASSERT_TRUE(log);
        ASSERT_TRUE(leftInFile(*log));
        logger->change = [&] {
            if (c.writtenOver) {
                // One byte in the middle of the first session's records.
                std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
                out.seekp(static_cast<std::streamoff>(bytes.size() / 4));
                out.put(static_cast<char>(bytes[bytes.size() / 4] ^ 0x5A));
            }
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(4096, '\x01');
        };

        cli::ExportSelection all;
        all.tlmx = all.gpx = all.kml = true;
        cli::ExportTally tally;
        cli::exportSessions(log, path, all, nullptr, *logger, systemTimeNow, {}, &tally);
        ASSERT_FALSE(logger->change) << "the log was never changed";
        EXPECT_FALSE(cli::logChangedWhileRead(*log)) << "a grown log is no change by its size and time";
        EXPECT_GE(tally.written.size(), log->sessions().size());

        EXPECT_EQ(cli::closeExports(*log, path, tally, *logger), !c.writtenOver);
        const std::map<std::string, std::string> kept = exportsIn(dir.path());
        if (c.writtenOver) {
            EXPECT_TRUE(kept.empty()) << kept.begin()->first << " was left";
            EXPECT_TRUE(logger->has(cli::logChangedSentence(path).insert(0, "[ERROR] ")));
        } else {
            EXPECT_EQ(kept.size(), tally.written.size());
        }
    }
}

// Every writer of the system under real disk faults: a destination below a
// regular file, a file system that is full, one mounted read-only, and the
// injected failure of each step. Whatever happens, no partial file appears
// and a file that was there keeps its bytes. The tests run as root in CI,
// where permission bits stop nothing, so the faults come from the kernel:
// the tmpfs cases skip where mounting is not permitted.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "Generators/ExportFixtures.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// A small tmpfs over a folder for the life of the object; unmounted (lazily,
// so a failed test cannot leave it busy) before the folder goes away.
class DiskFaultMount {
public:
    explicit DiskFaultMount(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0) {
            mounted_ = true;
        } else {
            reason_ = std::strerror(errno);
        }
    }
    ~DiskFaultMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    DiskFaultMount(const DiskFaultMount&) = delete;
    DiskFaultMount& operator=(const DiskFaultMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

    // Writes a filler file until the file system refuses more data.
    void fill() const {
        const fs::path filler = folder_ / "filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        for (;;) {
            ssize_t n = ::write(fd, block.data(), block.size());
            if (n > 0) continue;
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
    }

    void makeReadOnly() const {
        ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                          "size=64k"),
                  0)
            << std::strerror(errno);
    }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

// The regular files below a folder, with their bytes.
std::map<std::string, std::string> diskFaultFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = test::readText(entry.path().string());
        } else if (!entry.is_directory()) {
            files[fs::relative(entry.path(), folder).string()] = "<not a regular file>";
        }
    }
    return files;
}

// The log every export writes from: one session with GPS fixes and ESC data.
struct DiskFaultLog {
    test::TempDir dir;
    std::shared_ptr<TLMParserWrapper> log;

    DiskFaultLog() {
        synth::writeTLM(dir.file("flight.TLM"), {test::exportFixtureFlightSession("Cub", 12)});
        auto quiet = std::make_shared<OutputLogger>();
        quiet->suppressStdout = true;
        auto parser = std::make_shared<TLMParser>(quiet);
        parser->parseFile(dir.file("flight.TLM"));
        log = std::make_shared<TLMParserWrapper>(parser);
    }
    const TelemetrySessionProtocol& session() const { return *log->sessions().at(0); }
};

DiskFaultLog& diskFaultLog() {
    static DiskFaultLog shared;
    return shared;
}

// A per-log configuration every configuration writer can edit.
std::string diskFaultConfigText() {
    OrderedJson root = OrderedJson::parse(ConfigurationFiles::generateTCF(2));
    root["modelParameters"]["models"] = OrderedJson::object();
    return AtomicFileWriter::jsonText(root);
}

// One writer: the name of the file it writes, the bytes that were there
// before (nothing for exports into a folder that has none), and the write
// itself, which answers whether it reported a failure.
struct DiskFaultWriter {
    const char* name;
    const char* fileName;
    bool needsExistingFile;
    std::function<bool(const std::string& path, test::RecordingLogger& logger)> write;
};

bool diskFaultThrows(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

std::vector<DiskFaultWriter> diskFaultWriters() {
    return {
        {"GPX export", "flight_session1.gpx", false,
         [](const std::string& path, test::RecordingLogger& logger) {
             return diskFaultThrows([&] {
                 GPXGenerator::exportSession(*diskFaultLog().log, diskFaultLog().session(), path, logger,
                                             std::nullopt, test::exportFixtureClock());
             });
         }},
        {"KML export", "flight_session1.kml", false,
         [](const std::string& path, test::RecordingLogger& logger) {
             return diskFaultThrows([&] {
                 KMLGenerator::exportSession(*diskFaultLog().log, diskFaultLog().session(), path, logger,
                                             std::nullopt, test::exportFixtureClock());
             });
         }},
        {"TLMX export", "flight_session1.tlmx", false,
         [](const std::string& path, test::RecordingLogger&) {
             return diskFaultThrows([&] {
                 TLMXGenerator::generateTLMX(*diskFaultLog().log, "flight.TLM", std::nullopt, std::vector<int>{1},
                                             path, test::exportFixtureClock());
             });
         }},
        {"CSV export", "flight_session1.csv", false,
         [](const std::string& path, test::RecordingLogger& logger) {
             const UnifiedConfig::CSVSummary summary =
                 UnifiedConfig::decode(OrderedJson::parse(R"({"version": "1.0", "csvSummary": {
                     "timeBucketSeconds": 0.5,
                     "columns": [{"sensor": "esc", "fields": {}, "fieldOrder": ["Voltage", "current"]}]}})"))
                     .csvSummary.value();
             return diskFaultThrows([&] {
                 CSVGenerator::exportSession(*diskFaultLog().log, diskFaultLog().session(), summary, nullptr, path,
                                             logger);
             });
         }},
        {"writeTCF", "flight.json", false,
         [](const std::string& path, test::RecordingLogger&) {
             test::StdoutCapture quiet;
             const bool failed = diskFaultThrows([&] { ConfigurationFiles::writeTCF(3, path); });
             quiet.finish();
             return failed;
         }},
        {"updateSessionInTCF", "flight.json", true,
         [](const std::string& path, test::RecordingLogger& logger) {
             FlightDetectionReport::updateSessionInTCF(1, path, false, "no ESC current", logger);
             for (const std::string& line : logger.lines) {
                 if (line.find("Failed to update session in TCF") != std::string::npos) return true;
             }
             return false;
         }},
        {"addModelToConfig", "flight.json", true,
         [](const std::string& path, test::RecordingLogger& logger) {
             test::StdoutCapture quiet;
             UnifiedConfig::ModelParameters::ModelConfig model;
             model.ESCMaxCurrent = 60.0;
             const bool changed = ModelParameterQueries::addModelToConfig("Cub", path, model, &logger, nullptr);
             quiet.finish();
             return !changed;
         }},
    };
}

std::string diskFaultOriginal(const DiskFaultWriter& writer) {
    return writer.needsExistingFile || std::string(writer.fileName).ends_with(".json") ? diskFaultConfigText()
                                                                                      : "an earlier export\n";
}

}  // namespace

// The fault tests below mean something only if each writer does write here.
TEST(WritersUnderDiskFaults, EveryWriterChangesItsFileInAHealthyFolder) {
    for (const DiskFaultWriter& writer : diskFaultWriters()) {
        SCOPED_TRACE(writer.name);
        test::TempDir dir;
        const std::string path = dir.file(writer.fileName);
        const std::string original = diskFaultOriginal(writer);
        test::writeText(path, original);
        test::RecordingLogger logger;
        EXPECT_FALSE(writer.write(path, logger));
        EXPECT_NE(test::readText(path), original);
    }
}

namespace {

// Edits of a configuration file lock it through an empty ".<name>.lock"
// beside it, which stays for the next edit; it holds no data to lose.
template <class Files>
Files diskFaultWithoutLockFile(Files files, const std::string& fileName) {
    const std::string lockName = "." + fileName + ".lock";
    std::erase_if(files, [&](const auto& file) { return file.first == lockName && file.second.empty(); });
    return files;
}

}  // namespace

TEST(WritersUnderDiskFaults, ADestinationBelowARegularFileFailsAndCreatesNothing) {
    for (const DiskFaultWriter& writer : diskFaultWriters()) {
        if (writer.needsExistingFile) continue;  // there can be no file to edit below a file
        SCOPED_TRACE(writer.name);
        test::TempDir dir;
        test::writeText(dir.file("blocker"), "a regular file");
        const auto before = diskFaultFiles(dir.path());
        test::RecordingLogger logger;
        EXPECT_TRUE(writer.write(dir.file("blocker") + "/" + writer.fileName, logger));
        EXPECT_EQ(diskFaultFiles(dir.path()), before);
    }
}

TEST(WritersUnderDiskFaults, AFullDiskLeavesNoPartialFileAndTheOriginalIntact) {
    for (const DiskFaultWriter& writer : diskFaultWriters()) {
        SCOPED_TRACE(writer.name);
        test::TempDir dir;
        DiskFaultMount mount(dir.path() / "disk");
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.reason();
        for (bool withOriginal : {false, true}) {
            if (writer.needsExistingFile && !withOriginal) continue;
            SCOPED_TRACE(withOriginal ? "replacing a file" : "creating a file");
            const std::string path = (dir.path() / "disk" / writer.fileName).string();
            fs::remove(path);
            fs::remove(dir.path() / "disk" / "filler");
            if (withOriginal) test::writeText(path, diskFaultOriginal(writer));
            mount.fill();
            const auto before = diskFaultFiles(dir.path() / "disk");
            test::RecordingLogger logger;
            EXPECT_TRUE(writer.write(path, logger));
            EXPECT_EQ(diskFaultWithoutLockFile(diskFaultFiles(dir.path() / "disk"), writer.fileName),
                      diskFaultWithoutLockFile(before, writer.fileName));
        }
    }
}

TEST(WritersUnderDiskFaults, AReadOnlyFolderLeavesTheOriginalIntact) {
    for (const DiskFaultWriter& writer : diskFaultWriters()) {
        SCOPED_TRACE(writer.name);
        test::TempDir dir;
        DiskFaultMount mount(dir.path() / "disk");
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.reason();
        const std::string path = (dir.path() / "disk" / writer.fileName).string();
        test::writeText(path, diskFaultOriginal(writer));
        mount.makeReadOnly();
        const auto before = diskFaultFiles(dir.path() / "disk");
        test::RecordingLogger logger;
        EXPECT_TRUE(writer.write(path, logger));
        EXPECT_EQ(diskFaultFiles(dir.path() / "disk"), before);
    }
}

TEST(WritersUnderDiskFaults, AFailureAtAnyStepLeavesTheOriginalIntact) {
    for (const DiskFaultWriter& writer : diskFaultWriters()) {
        for (FileWriteStage stage : {FileWriteStage::historyFolder, FileWriteStage::historyCopy,
                                     FileWriteStage::temporaryFile, FileWriteStage::data, FileWriteStage::flush,
                                     FileWriteStage::replace}) {
            SCOPED_TRACE(std::string(writer.name) + " failing at " + fileWriteStageName(stage));
            test::TempDir dir;
            const std::string path = dir.file(writer.fileName);
            test::writeText(path, diskFaultOriginal(writer));
            const auto before = diskFaultFiles(dir.path());
            bool asked = false;
            AtomicFileWriter::FailureInjection failing([&](FileWriteStage s, const std::string&) {
                if (s != stage) return std::optional<std::string>();
                asked = true;
                return std::optional<std::string>("No space left on device");
            });
            test::RecordingLogger logger;
            const bool failed = writer.write(path, logger);
            // Exports keep no History copy, so the two History steps never
            // come to them: the write then simply succeeds.
            EXPECT_EQ(failed, asked);
            if (!asked) continue;
            auto after = diskFaultFiles(dir.path());
            // The History copy of the original is a complete copy, the one
            // file a configuration write may leave when the replacement failed.
            std::erase_if(after, [&](const auto& file) {
                return file.first.starts_with("History/") && file.second == before.at(writer.fileName);
            });
            EXPECT_EQ(diskFaultWithoutLockFile(after, writer.fileName), before);
        }
    }
}

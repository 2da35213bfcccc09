#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Configuration/PerLogFileProcessLock.hpp"
#include "Core/Support/DomainError.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Each child process records "no flight" for its own sessions, one edit at
// a time; the exit status says whether every edit reported success.
void perLogLockRecordVerdictsInChild(const std::string& tcfPath, int firstSession, int count) {
    OutputLogger quiet;
    quiet.suppressStdout = true;
    bool ok = true;
    for (int n = firstSession; n < firstSession + count; ++n) {
        ok = FlightDetectionReport::updateSessionInTCF(n, tcfPath, false, "test", quiet) && ok;
    }
    ::_exit(ok ? 0 : 1);
}

}  // namespace

// Several processes editing one per-log file: each read-modify-write must
// see the previous one's result, so every reported edit is in the file at
// the end. With a lock inside one process only, most of them were lost.
TEST(PerLogFileProcessLock, EditsFromSeveralProcessesAreAllKept) {
    test::TempDir dir;
    const std::string tcf = dir.file("flight.json");
    constexpr int kProcesses = 8;
    constexpr int kSessionsEach = 12;
    test::writeText(tcf, ConfigurationFiles::builtInTCFText(kProcesses * kSessionsEach));

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) perLogLockRecordVerdictsInChild(tcf, 1 + p * kSessionsEach, kSessionsEach);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const OrderedJson document = parseJsonDocument(test::readText(tcf));
    for (int n = 1; n <= kProcesses * kSessionsEach; ++n) {
        const OrderedJson& entry = document["sessionControl"][std::to_string(n)];
        EXPECT_EQ(entry["flightDetection"], "false") << "session " << n;
        EXPECT_EQ(entry["sessionEnable"], false) << "session " << n;
    }
    // The lock lives in the runtime folder: nothing is left beside the file.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"flight.json"});
    EXPECT_TRUE(fs::exists(PerLogFileProcessLock::lockFilePath(tcf)));
}

TEST(PerLogFileProcessLock, OneLockFileForEveryNameOfTheFileAndReentrant) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::create_directories(dir.path() / "other");
    test::writeText(dir.file("real/log.json"), "{}");
    fs::create_symlink("real/log.json", dir.file("link.json"));
    const std::string lock = PerLogFileProcessLock::lockFilePath(dir.file("real/log.json"));
    ASSERT_FALSE(PerLogFileProcessLock::lockFolder().empty());
    EXPECT_EQ(fs::path(lock).parent_path(), fs::path(PerLogFileProcessLock::lockFolder()));
    EXPECT_EQ(PerLogFileProcessLock::lockFilePath(dir.file("link.json")), lock);
    EXPECT_EQ(PerLogFileProcessLock::lockFilePath(dir.file("real/../real/log.json")), lock);
    EXPECT_NE(PerLogFileProcessLock::lockFilePath(dir.file("other/log.json")), lock) << "same name, another file";
    // A long name still gets a lock of its own.
    const std::string longName = dir.file(std::string(251, 'n') + ".json");
    EXPECT_NE(PerLogFileProcessLock::lockFilePath(longName), lock);
    EXPECT_LE(fs::path(PerLogFileProcessLock::lockFilePath(longName)).filename().string().size(), 255u);

    {
        PerLogFileProcessLock outer(dir.file("link.json"));
        PerLogFileProcessLock inner(dir.file("real/log.json"));  // same file: must not wait for itself
        PerLogFileProcessLock other(longName);
    }
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_FALSE(fs::exists(dir.file("real/.log.json.lock")));
}

TEST(PerLogFileProcessLock, APlantedLinkAsLockFileIsRefused) {
    test::TempDir dir;
    test::writeText(dir.file("victim"), "keep");
    const std::string lock = PerLogFileProcessLock::lockFilePath(dir.file("log.json"));
    fs::remove(lock);
    fs::create_symlink(dir.file("victim"), lock);
    EXPECT_THROW({ PerLogFileProcessLock held(dir.file("log.json")); }, FileSystemError);
    EXPECT_EQ(test::readText(dir.file("victim")), "keep");
    fs::remove(lock);
}

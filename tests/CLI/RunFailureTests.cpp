// korvessarc under hostile paths and failed writes: nothing written through a
// planted link, and no failure that ends with status 0.
#include <gtest/gtest.h>

#include "Core/Configuration/PerLogFileProcessLock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Writes the same session twice, so that a report which gets as far as "Session #2" shows that the
// run reached the end of the log.
std::string runFailureWriteLog(const test::TempDir& dir, const std::string& name) {
    synth::SynthSession session = synth::simpleSession("Cub", 100, 10);
    synth::writeTLM(dir.file(name), {session, session});
    return dir.file(name);
}

bool runFailureHas(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Two ways for output to fail. On /dev/full the descriptor is valid but each write fails for lack
// of space; when closed, descriptor 1 does not exist at all.
enum class StdoutKind { full, closed };

// Runs the program with standard output on /dev/full or closed; returns the
// exit status and what went to standard error.
test::ProcessResult runFailureWithBrokenStdout(const std::vector<std::string>& arguments, StdoutKind kind) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Fetched before the fork, so the child only has to use its own copy of the string.
    const std::string program = test::korvessarcPath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // Standard error already goes to the pipe here, so whatever the program reports about its
        // broken output still reaches the parent.
        if (kind == StdoutKind::full) {
            const int full = ::open("/dev/full", O_WRONLY);
            // 126 here and 127 after a failed exec differ from the status 1 the test expects, so a
            // broken setup cannot pass as the right answer. _exit also keeps the child from
            // running the exit handlers and flushing the buffers it copied from the test process.
            if (full < 0) ::_exit(126);
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        } else {
            ::close(STDOUT_FILENO);
        }
        // The pointers refer to strings in program and arguments, which stay alive until execv
        // replaces the process. execv takes non-const pointers but does not change the text, hence
        // the casts.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    test::ProcessResult result;
    char buffer[4096];
    // read() returns 0 only when no write end is open any more, which is why the parent closed its
    // own copy first; otherwise this loop would never end. Draining the pipe before waitpid
    // matters too: a child with more output than the pipe can hold would block, and both sides
    // would wait for each other.
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status; -1 keeps a crash apart from any real status,
    // which lies in 0 to 255.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

TEST(RunFailures, UnwritableStandardOutputEndsWithStatusOne) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    for (StdoutKind kind : {StdoutKind::full, StdoutKind::closed}) {
        SCOPED_TRACE(kind == StdoutKind::full ? "/dev/full" : "closed");
        const test::ProcessResult result = runFailureWithBrokenStdout({log}, kind);
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_TRUE(runFailureHas(result.output, "[ERROR] Cannot write to standard output")) << result.output;
    }
}

TEST(RunFailures, APlantedLinkAsLogFileIsRefusedAndTheRunGoesOnButFails) {
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    // Known content in the link's target: a write that followed the link would change it.
    test::writeText(dir.file("victim.txt"), "keep");
    fs::create_symlink(dir.file("victim.txt"), dir.file("flight_log.txt"));
    // Opening a dangling link for writing with creation allowed would make its target, so this
    // case needs its own check besides the existing victim.
    fs::create_symlink(dir.file("created-elsewhere.txt"), dir.file("other_log.txt"));  // dangling: never created
    runFailureWriteLog(dir, "other.tlm");
    // Sending INFO to "all" brings the log file into play, so each run tries to open <log
    // name>_log.txt beside its log.
    const std::string routing =
        R"({"version": "1.0", "outputSettings": {"messageTypes": {"INFO": {"enabled": true, "destination": "all"}}, "format": "text"}})";
    test::writeText(dir.file("flight.json"), routing);
    test::writeText(dir.file("other.json"), routing);

    for (const char* name : {"flight.tlm", "other.tlm"}) {
        SCOPED_TRACE(name);
        const test::ProcessResult result = test::runProcess(test::korvessarcPath(), {dir.file(name)});
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_TRUE(runFailureHas(result.output, "[ERROR] Not writing the log file through a symbolic link: "))
            << result.output;
        // The last session is still reported, although the refused log file makes the final status
        // 1.
        EXPECT_TRUE(runFailureHas(result.output, "=== Session #2: Cub ===")) << "the run goes on";
    }
    EXPECT_EQ(test::readText(dir.file("victim.txt")), "keep");
    EXPECT_FALSE(fs::exists(dir.file("created-elsewhere.txt")));
    // The link must also survive: deleting it and writing a plain file in its place would leave
    // the victim intact but still fail here.
    EXPECT_TRUE(fs::is_symlink(dir.file("flight_log.txt")));
}

TEST(RunFailures, FlightDetectionThatCannotRecordItsVerdictEndsWithStatusOne) {
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    // Made for two sessions, as many as the log holds.
    test::writeText(dir.file("flight.json"), ConfigurationFiles::builtInTCFText(2));
    const std::string before = test::readText(dir.file("flight.json"));
    // A link where the lock file belongs: the lock, and so the edit, is refused.
    const std::string lock = PerLogFileProcessLock::lockFilePath(dir.file("flight.json"));
    // create_symlink throws if the path exists, while remove merely returns false when there is
    // nothing to delete, so this order works with or without an old lock file.
    fs::remove(lock);
    fs::create_symlink(dir.file("nowhere"), lock);

    const test::ProcessResult result = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    fs::remove(lock);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(runFailureHas(result.output, "[ERROR] Failed to update session in TCF: Cannot lock ")) << result.output;
    // Without the lock the file must keep its exact text, not just stay valid JSON.
    EXPECT_EQ(test::readText(dir.file("flight.json")), before);
}

// A per-log file that is a link stays one; its target is edited in place.
TEST(RunFailures, FlightDetectionWritesThroughALinkedPerLogFile) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "shared");
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    test::writeText(dir.file("shared/flight.json"), ConfigurationFiles::builtInTCFText(2));
    // A relative target is resolved from the folder holding the link, not from the current folder,
    // so this points to shared/flight.json inside the temporary folder.
    fs::create_symlink("shared/flight.json", dir.file("flight.json"));

    const test::ProcessResult result = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Renaming a finished temporary file onto the link's own path would replace the link with a
    // plain file; this would catch it.
    EXPECT_TRUE(fs::is_symlink(dir.file("flight.json")));
    // The verdict is stored as the quoted text "false", not as a JSON boolean.
    EXPECT_TRUE(runFailureHas(test::readText(dir.file("shared/flight.json")), "\"flightDetection\": \"false\""));
}

// Every file read must be a regular file (or a link to one): a device would
// be read until memory runs out, a FIFO would block for ever.
TEST(RunFailures, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
    if (!fs::exists("/dev/zero") || !fs::exists("/usr/bin/timeout")) GTEST_SKIP() << "no /dev/zero or timeout";
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    // Nobody opens these FIFOs for writing, so a plain blocking open for reading would hang before
    // the first byte. A FIFO that was not created would lead to a different error, hence the
    // ASSERT.
    for (const char* fifo : {"fifo.csv", "fifo.tlmx", "fifo.tlm", "pipe.json"}) {
        ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0600), 0);
    }
    // The type that counts is that of the link's target. /dev/zero delivers zero bytes without
    // end, so reading to end of file would never finish.
    for (const char* zero : {"zero.csv", "zero.tlmx", "device.json"}) fs::create_symlink("/dev/zero", dir.file(zero));

    // One run: the arguments after the program name, and the text its output must contain.
    struct Case { std::vector<std::string> args; std::string expect; };
    // The log cases go through three file extensions, the configuration cases through both options
    // that name a file. Each message repeats the path as given, not the target of the link.
    const Case cases[] = {
        {{dir.file("fifo.csv")}, "[ERROR] Failed to read " + dir.file("fifo.csv") + ": Not a regular file"},
        {{dir.file("fifo.tlmx")}, "[ERROR] Failed to read " + dir.file("fifo.tlmx") + ": Not a regular file"},
        {{dir.file("fifo.tlm")}, "[ERROR] Failed to read " + dir.file("fifo.tlm") + ": Not a regular file"},
        {{dir.file("zero.csv")}, "[ERROR] Failed to read " + dir.file("zero.csv") + ": Not a regular file"},
        {{dir.file("zero.tlmx")}, "[ERROR] Failed to read " + dir.file("zero.tlmx") + ": Not a regular file"},
        {{log, "--tlm-config", dir.file("pipe.json")},
         "[ERROR] Failed to load configuration file " + dir.file("pipe.json") + ": Not a regular file"},
        {{log, "--tlm-config", dir.file("device.json")},
         "[ERROR] Failed to load configuration file " + dir.file("device.json") + ": Not a regular file"},
        {{log, "--prog-config", dir.file("device.json")},
         "[ERROR] Failed to load configuration file " + dir.file("device.json") + ": Not a regular file"},
    };
    for (const Case& c : cases) {
        // The last argument is the special file in each case. device.json comes up twice, so its
        // trace alone does not tell --tlm-config from --prog-config.
        SCOPED_TRACE(c.args.back());
        // timeout stops the program after 20 seconds and otherwise passes on its exit status, so a
        // hang becomes a failed check instead of a stuck test run.
        std::vector<std::string> args{"20", test::korvessarcPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProcessResult result = test::runProcess("/usr/bin/timeout", args);
        EXPECT_EQ(result.exitStatus, 1) << result.output;  // 124 would mean it blocked
        EXPECT_TRUE(runFailureHas(result.output, c.expect)) << result.output;
    }
}

TEST(RunFailures, AConfigurationFileAboveTheSizeLimitIsRefusedWithItsSize) {
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    // Sparse: the size is what counts, not the blocks on the disk.
    const std::string big = dir.file("big.json");
    // resize_file only works on an existing file, so a small one is written first and then
    // extended with zero bytes.
    test::writeText(big, "{}");
    fs::resize_file(big, 65ull * 1024 * 1024);
    const test::ProcessResult result = test::runProcess(test::korvessarcPath(), {log, "--tlm-config", big});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    // Sizes are shown in units of 1024 * 1024 bytes: the 68157440 bytes made above read as 65.0
    // MB, one unit over the limit.
    EXPECT_TRUE(runFailureHas(result.output, "Failed to load configuration file " + big +
                                                 ": File too large: 65.0 MB (the limit is 64.0 MB)"))
        << result.output;
}

TEST(RunFailures, ADroppedSectionOfTheConfigurationIsWarnedAbout) {
    test::TempDir dir;
    const std::string log = runFailureWriteLog(dir, "flight.tlm");
    // The section has to be an object; a string in its place costs this section only, and the run
    // still ends with status 0.
    test::writeText(dir.file("flight.json"), R"({"version": "1.0", "flightDetection": "on"})");
    const test::ProcessResult result = test::runProcess(test::korvessarcPath(), {log});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // The newline at the end of the expected text pins the file name as the last thing in the
    // message.
    EXPECT_TRUE(runFailureHas(result.output, "[WARNING] Section 'flightDetection' ignored: Type mismatch for "
                                             "'flightDetection': expected Dictionary (in " +
                                                 dir.file("flight.json") + ")\n"))
        << result.output;
}

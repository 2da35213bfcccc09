#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/LeftoverHolds.hpp"
#include "support/HeldElsewhere.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(AtomicFileWriter, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
    test::TempDir dir;
    const std::string path = dir.file("log.json");
    AtomicFileWriter::write(path, "first");
    EXPECT_EQ(test::readText(path), "first");
    AtomicFileWriter::write(path, "second, longer content");
    EXPECT_EQ(test::readText(path), "second, longer content");
    AtomicFileWriter::write(path, "");
    EXPECT_EQ(test::readText(path), "");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.json"});
}

TEST(AtomicFileWriter, ReplacementKeepsThePermissionsOfTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.file("log.json");
    test::writeText(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    AtomicFileWriter::write(path, "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFileWriter, AFailureAtAnyStageLeavesTheOldFileByteIdentical) {
    const FileWriteStage stages[] = {FileWriteStage::temporaryFile, FileWriteStage::data, FileWriteStage::flush,
                                     FileWriteStage::replace};
    for (FileWriteStage stage : stages) {
        SCOPED_TRACE(fileWriteStageName(stage));
        test::TempDir dir;
        const std::string path = dir.file("log.json");
        const std::string old = "{\n  \"version\": \"1.0\"\n}";
        test::writeText(path, old);

        AtomicFileWriter::FailureInjection failing([stage](FileWriteStage s, const std::string&) {
            return s == stage ? std::optional<std::string>("disk full") : std::nullopt;
        });
        try {
            AtomicFileWriter::write(path, std::string(10000, 'x'));
            ADD_FAILURE() << "the write was expected to fail";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.stage(), stage);
            EXPECT_NE(std::string(error.what()).find("disk full"), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::readText(path), old);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.json"});  // the temporary file is gone
    }
}

// A streamed document several blocks long, made of pieces that straddle
// the block edges, arrives whole and in order, while the text held in
// memory never grows much past one block.
TEST(AtomicFileWriter, AStreamedDocumentArrivesWholeWhileAtMostABlockIsHeld) {
    test::TempDir dir;
    const std::string path = dir.file("track.gpx");
    std::string expected;
    std::size_t largestHeld = 0;
    AtomicFileWriter::write(path, [&](TextBlocks& blocks) {
        // Past a few of the parts handed to the disk while the rest is written.
        for (int i = 0; expected.size() < 20 * TextBlocks::kBlockSize + 12345; ++i) {
            const std::string piece = "<p n=\"" + std::to_string(i) + "\">" + std::string(i % 997, 'a' + i % 26) + "</p>\n";
            blocks.text() += piece;
            expected += piece;
            largestHeld = std::max(largestHeld, blocks.text().size());
            blocks.spill();
        }
        EXPECT_EQ(blocks.size(), expected.size());
    });
    EXPECT_EQ(test::readText(path), expected);
    EXPECT_LT(largestHeld, TextBlocks::kBlockSize + 2000);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"track.gpx"});
}

// Whether the disk fails at a stage or the producer itself gives up after
// blocks already went to the temporary file, the old file stays as it was
// and no temporary is left.
TEST(AtomicFileWriter, AStreamedWriteThatFailsLeavesTheOldFileByteIdentical) {
    struct Case {
        const char* name;
        std::optional<FileWriteStage> stage;  // none: the producer throws
    };
    const Case cases[] = {{"temporaryFile", FileWriteStage::temporaryFile},
                          {"data", FileWriteStage::data},
                          {"flush", FileWriteStage::flush},
                          {"replace", FileWriteStage::replace},
                          {"producer", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("session1.csv");
        const std::string old = "Time,Alt\n0:00.00,1\n";
        test::writeText(path, old);
        AtomicFileWriter::FailureInjection failing([&c](FileWriteStage s, const std::string&) {
            return c.stage && s == *c.stage ? std::optional<std::string>("disk full") : std::nullopt;
        });
        bool threw = false;
        try {
            AtomicFileWriter::write(path, [&c](TextBlocks& blocks) {
                for (std::size_t i = 0; i < 3 * TextBlocks::kBlockSize / 64; ++i) {
                    blocks.text() += std::string(63, 'r') + '\n';
                    blocks.spill();
                    if (!c.stage && i == 2 * TextBlocks::kBlockSize / 64) throw std::runtime_error("cancelled");
                }
            });
        } catch (const FileWriteError& error) {
            threw = true;
            ASSERT_TRUE(c.stage);
            EXPECT_EQ(error.stage(), *c.stage);
            EXPECT_NE(std::string(error.what()).find("disk full"), std::string::npos) << error.what();
        } catch (const std::runtime_error& error) {
            threw = true;
            EXPECT_FALSE(c.stage);
            EXPECT_STREQ(error.what(), "cancelled");
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(test::readText(path), old);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"session1.csv"});
    }
}

TEST(AtomicFileWriter, DestinationWhoseParentIsARegularFileFailsWithThePlatformReason) {
    test::TempDir dir;
    test::writeText(dir.file("plain"), "not a folder");
    try {
        AtomicFileWriter::write(dir.file("plain") + "/log.json", "{}");
        ADD_FAILURE() << "the write was expected to fail";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.stage(), FileWriteStage::temporaryFile);
        EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::readText(dir.file("plain")), "not a folder");
}

TEST(AtomicFileWriter, NamesUpToTheFileSystemsLimitCanBeWrittenAndCopied) {
    test::TempDir dir;
    const std::string name = std::string(250, 'n') + ".json";  // 255 bytes, the usual limit
    const std::string path = dir.file(name);
    AtomicFileWriter::write(path, "first");
    AtomicFileWriter::write(path, "second");
    EXPECT_EQ(test::readText(path), "second");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{name});

    const std::string shorter = std::string(245, 'h') + ".json";  // its History name is 2 bytes longer
    AtomicFileWriter::write(dir.file(shorter), "live");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(dir.file(shorter)), "History/" + std::string(245, 'h') + "_1.json");
}

// A killed run's temporary goes at the next write into its folder once it
// has not changed for ten minutes; a younger one stays (on a folder another
// machine writes too, a live write there looks unheld from here), one a
// running process still holds (another program's write, or one of this
// process) stays whatever its age, and names not of our form are never
// touched.
TEST(AtomicFileWriter, WritingSweepsItsOwnTemporariesThatNobodyHoldsOnceQuiet) {
    test::TempDir dir;
    enum class Holder { none, otherProcess, thisProcess };
    struct Leftover { const char* name; int ageMinutes; Holder holder; bool removed; };
    const Leftover leftovers[] = {
        {".vt~0a1b2c3d4e", 120, Holder::none, true},          // a killed run's temporary
        {".vt~quiet00011", 11, Holder::none, true},           // unchanged a little past the quiet time
        {".vt~zzzzzzzzzz", 0, Holder::none, false},           // as young as can be: another machine's, live
        {".vt~young00009", 9, Holder::none, false},           // changed within the quiet time
        {".vt~future0001", -60, Holder::none, false},         // dated ahead of this machine's clock
        {".vt~held000001", 0, Holder::otherProcess, false},   // another program's write in progress
        {".vt~held000003", 120, Holder::otherProcess, false}, // another program's, idle for long
        {".vt~held000002", 120, Holder::thisProcess, false},  // a write of this process in progress
        {".vt~0a1b2c3d4", 120, Holder::none, false},          // not our form: one character short
        {".vt~0A1B2C3D4E", 120, Holder::none, false},         // not our form: capitals
        {"notes.vt~0a1b2c3d4e", 120, Holder::none, false},
    };
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::unique_ptr<test::HeldElsewhere>> elsewhere;
    std::vector<int> here;
    for (const Leftover& l : leftovers) {
        test::writeText(dir.file(l.name), "partial");
        fs::last_write_time(dir.file(l.name), now - std::chrono::minutes(l.ageMinutes));
        if (l.holder == Holder::otherProcess) {
            elsewhere.push_back(std::make_unique<test::HeldElsewhere>(dir.file(l.name)));
            ASSERT_TRUE(elsewhere.back()->holding());
        } else if (l.holder == Holder::thisProcess) {
            here.push_back(leftover_holds::openAndHold(dir.file(l.name)));
            ASSERT_GE(here.back(), 0);
        }
    }
    AtomicFileWriter::write(dir.file("export.gpx"), "<gpx/>");
    for (const Leftover& l : leftovers) EXPECT_EQ(!fs::exists(dir.file(l.name)), l.removed) << l.name;
    EXPECT_EQ(test::readText(dir.file("export.gpx")), "<gpx/>");
    for (int fd : here) ::close(fd);
    // Each holder forked later keeps a copy of the earlier ones' pipes, so
    // they are let go of from the last.
    while (!elsewhere.empty()) elsewhere.pop_back();
}

// Two runs exporting into one folder: a file staged under a temporary name
// (Keep Both's write, before it takes its free name) survives the other
// run's sweep, which still takes a killed run's leftover.
TEST(AtomicFileWriter, AnotherRunsSweepLeavesAStagedFileAndTakesAKilledRunsLeftover) {
    test::TempDir dir;
    int otherRun = -1;
    const std::optional<std::string> taken = AtomicFileWriter::writeUnderFreeName(
        [&](unsigned n) { return dir.file(n == 0 ? "log_session1.gpx" : "log_session1 " + std::to_string(n + 1) + ".gpx"); },
        [&](const std::string& staged) {
            AtomicFileWriter::write(staged, "<gpx>mine</gpx>");
            test::writeText(dir.file(".vt~killed0001"), "a killed run's");
            fs::last_write_time(dir.file(".vt~killed0001"), fs::file_time_type::clock::now() - std::chrono::hours(1));
            const pid_t pid = ::fork();
            if (pid == 0) {
                AtomicFileWriter::write(dir.file("log_session2.gpx"), "<gpx>theirs</gpx>");
                ::_exit(fs::exists(staged) && !fs::exists(dir.file(".vt~killed0001")) ? 0 : 1);
            }
            int status = -1;
            ::waitpid(pid, &status, 0);
            otherRun = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        });
    EXPECT_EQ(otherRun, 0) << "the other run's sweep took the staged file, or left the killed run's";
    ASSERT_EQ(taken, dir.file("log_session1.gpx"));
    EXPECT_EQ(test::readText(*taken), "<gpx>mine</gpx>");
    EXPECT_EQ(test::readText(dir.file("log_session2.gpx")), "<gpx>theirs</gpx>");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"log_session1.gpx", "log_session2.gpx"}));
}

TEST(AtomicFileWriter, LinksAreReplacedOrWrittenThroughAsAsked) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::create_directories(dir.path() / "logs");
    const std::string target = dir.file("real/log.json");
    const std::string link = dir.file("logs/log.json");
    test::writeText(target, "old");
    fs::create_symlink("../real/log.json", link);

    AtomicFileWriter::write(link, "through", AtomicFileWriter::Links::writeThrough);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readText(target), "through");
    EXPECT_EQ(namesIn(dir.path() / "real"), std::set<std::string>{"log.json"});
    EXPECT_EQ(namesIn(dir.path() / "logs"), std::set<std::string>{"log.json"});

    // The default: a link under the destination's name is replaced, its
    // target never written.
    AtomicFileWriter::write(link, "replaced");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(test::readText(link), "replaced");
    EXPECT_EQ(test::readText(target), "through");
}

// A writer killed at any stage leaves the old file whole; while the bytes
// are still being written its temporary has no name at all (where the file
// system allows), and a named one left behind is swept by a later write
// once it has been left unchanged for long enough.
TEST(AtomicFileWriter, AWriterKilledAtAnyStageLeavesTheOldFileAndNoLastingTemporary) {
    for (FileWriteStage stage : {FileWriteStage::data, FileWriteStage::flush, FileWriteStage::replace}) {
        SCOPED_TRACE(fileWriteStageName(stage));
        test::TempDir dir;
        const std::string path = dir.file("session1.gpx");
        test::writeText(path, "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            AtomicFileWriter::FailureInjection stopAt([&](FileWriteStage s, const std::string&) {
                if (s == stage) {
                    (void)::write(ready[1], "x", 1);
                    for (;;) ::pause();
                }
                return std::optional<std::string>();
            });
            AtomicFileWriter::write(path, std::string(1 << 20, 'n'));
            ::_exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);

        EXPECT_EQ(test::readText(path), "old");
        std::set<std::string> left = namesIn(dir.path());
        left.erase("session1.gpx");
        const int anonymous = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (anonymous >= 0) {
            ::close(anonymous);
            if (stage != FileWriteStage::replace) {
                EXPECT_TRUE(left.empty()) << *left.begin();
            }
        }
        // Whatever was left is the killed run's, which no process holds
        // now: once it has stayed unchanged for the quiet time, the next
        // write in the folder removes it.
        for (const std::string& name : left) {
            fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() - std::chrono::minutes(11));
        }
        AtomicFileWriter::write(path, "new");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"session1.gpx"});
    }
}

TEST(AtomicFileWriter, HistoryNames) {
    struct Case { const char* file; unsigned n; const char* expected; };
    const Case cases[] = {
        {"log.json", 1, "log_1.json"},
        {"log.json", 12, "log_12.json"},
        {"KorvessaRC.json", 2, "KorvessaRC_2.json"},
        {"archive.tar.gz", 1, "archive.tar_1.gz"},
        {"notes", 3, "notes_3"},
        {"my flight.json", 1, "my flight_1.json"},
    };
    for (const Case& c : cases) EXPECT_EQ(AtomicFileWriter::historyName(c.file, c.n), c.expected) << c.file;
}

TEST(AtomicFileWriter, HistoryCopiesTakeTheLowestFreeNumberAndKeepTheLiveFile) {
    test::TempDir dir;
    const std::string path = dir.file("log.json");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(path), std::nullopt);  // nothing to copy
    EXPECT_FALSE(fs::exists(dir.path() / "History"));

    for (int round = 1; round <= 3; ++round) {
        test::writeText(path, "content " + std::to_string(round));
        EXPECT_EQ(AtomicFileWriter::copyToHistory(path), "History/log_" + std::to_string(round) + ".json");
        EXPECT_EQ(test::readText(path), "content " + std::to_string(round));
    }
    for (int round = 1; round <= 3; ++round) {
        EXPECT_EQ(test::readText(dir.file("History/log_" + std::to_string(round) + ".json")),
                  "content " + std::to_string(round));
    }
    // A number whose copy was deleted is taken again.
    fs::remove(dir.path() / "History" / "log_2.json");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(path), "History/log_2.json");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(path), "History/log_4.json");
    EXPECT_EQ(namesIn(dir.path() / "History"),
              (std::set<std::string>{"log_1.json", "log_2.json", "log_3.json", "log_4.json"}));
}

TEST(AtomicFileWriter, TaggedHistoryCopiesNeverReplaceAnEarlierCopyOfTheSameTag) {
    test::TempDir dir;
    const std::string path = dir.file("Model.ispm");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(path, "20240501_101010"), std::nullopt);
    for (int round = 1; round <= 3; ++round) {
        test::writeText(path, "content " + std::to_string(round));
        AtomicFileWriter::copyToHistory(path, "20240501_101010");
    }
    EXPECT_EQ(namesIn(dir.path() / "History"),
              (std::set<std::string>{"Model_20240501_101010.ispm", "Model_20240501_101010_2.ispm",
                                     "Model_20240501_101010_3.ispm"}));
    EXPECT_EQ(test::readText(dir.file("History/Model_20240501_101010.ispm")), "content 1");
    test::writeText(dir.file("plain"), "x");
    EXPECT_EQ(AtomicFileWriter::copyToHistory(dir.file("plain"), "t"), "History/plain_t");
}

TEST(AtomicFileWriter, HistoryFailuresNameTheirStageAndNeverTouchTheLiveFile) {
    {
        // "History" exists as a regular file: the folder cannot be made.
        test::TempDir dir;
        test::writeText(dir.file("log.json"), "live");
        test::writeText(dir.file("History"), "in the way");
        try {
            AtomicFileWriter::copyToHistory(dir.file("log.json"));
            ADD_FAILURE() << "the copy was expected to fail";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.stage(), FileWriteStage::historyFolder) << error.what();
        }
        EXPECT_EQ(test::readText(dir.file("log.json")), "live");
        EXPECT_EQ(test::readText(dir.file("History")), "in the way");
    }
    {
        // Writing the copy fails half-way: no half copy is left in History.
        test::TempDir dir;
        test::writeText(dir.file("log.json"), "live content");
        AtomicFileWriter::FailureInjection failing([](FileWriteStage s, const std::string& path) {
            return s == FileWriteStage::data && path.find("History") != std::string::npos
                       ? std::optional<std::string>("quota exceeded")
                       : std::nullopt;
        });
        try {
            AtomicFileWriter::copyToHistory(dir.file("log.json"));
            ADD_FAILURE() << "the copy was expected to fail";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.stage(), FileWriteStage::historyCopy);
            EXPECT_NE(std::string(error.what()).find("quota exceeded"), std::string::npos);
        }
        EXPECT_EQ(test::readText(dir.file("log.json")), "live content");
        EXPECT_TRUE(namesIn(dir.path() / "History").empty());
    }
}

TEST(AtomicFileWriter, JsonIsWrittenIndentedWithSortedKeysAtEveryDepth) {
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(
        R"({"version": "1.0", "b": {"z": 1, "a": [ {"y": true, "x": null} ]}, "a": 2.5})");
    const std::string expected =
        "{\n"
        "  \"a\": 2.5,\n"
        "  \"b\": {\n"
        "    \"a\": [\n"
        "      {\n"
        "        \"x\": null,\n"
        "        \"y\": true\n"
        "      }\n"
        "    ],\n"
        "    \"z\": 1\n"
        "  },\n"
        "  \"version\": \"1.0\"\n"
        "}";
    EXPECT_EQ(AtomicFileWriter::jsonText(document), expected);
    test::TempDir dir;
    AtomicFileWriter::writeJson(dir.file("doc.json"), document);
    EXPECT_EQ(test::readText(dir.file("doc.json")), expected);
}

// Inside a batch every file is complete as soon as it is written, and each
// folder written to is synced once, when the outermost batch ends.
TEST(AtomicFileWriter, ABatchSyncsEachFolderOnceWhenItEnds) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "other");
    std::vector<std::string> synced;
    AtomicFileWriter::FailureInjection watching([&synced](FileWriteStage stage, const std::string& path) {
        if (stage == FileWriteStage::folderSync) synced.push_back(path);
        return std::optional<std::string>();
    });
    {
        AtomicFileWriter::FolderSyncBatch batch;
        AtomicFileWriter::write(dir.file("a.gpx"), "a");
        {
            AtomicFileWriter::FolderSyncBatch inner;  // joins the outer batch
            AtomicFileWriter::write(dir.file("b.kml"), "b");
        }
        AtomicFileWriter::write((dir.path() / "other" / "c.csv").string(), "c");
        AtomicFileWriter::write(dir.file("a.gpx"), "a again");
        EXPECT_TRUE(synced.empty());
        EXPECT_EQ(test::readText(dir.file("a.gpx")), "a again");
        EXPECT_EQ(test::readText(dir.file("b.kml")), "b");
    }
    EXPECT_EQ(synced, (std::vector<std::string>{dir.path().string(), (dir.path() / "other").string()}));

    synced.clear();
    AtomicFileWriter::write(dir.file("d.tlmx"), "d");  // no batch: synced at once
    EXPECT_EQ(synced, std::vector<std::string>{dir.path().string()});
}

namespace {

// How many of this process's descriptors hold a file that no longer has a name.
int heldDeletedFiles() {
    int held = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().ends_with(" (deleted)")) ++held;
    }
    return held;
}

}  // namespace

// While a release in the background is active, the files writes replace
// are let go of on its thread, every one of them by the time it ends; the
// new files are in place at once. What is under the name is held as it
// is: a pipe is never opened (which would wait for a writer), a link never
// followed.
TEST(AtomicFileWriter, ReplacedFilesAreLetGoOfWhenTheReleaseInTheBackgroundEnds) {
    test::TempDir dir;
    const std::string file = dir.file("a.gpx");
    const std::string pipe = dir.file("b.kml");
    const std::string link = dir.file("c.tlmx");
    const std::string target = dir.file("target.txt");
    test::writeText(file, std::string(1 << 20, 'a'));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    test::writeText(target, "target");
    fs::create_symlink("target.txt", link);
    const int before = heldDeletedFiles();
    {
        AtomicFileWriter::ReleaseInBackground release;
        AtomicFileWriter::write(file, "new a");
        {
            AtomicFileWriter::ReleaseInBackground inner;  // joins the outer one
            AtomicFileWriter::write(pipe, [](TextBlocks& blocks) { blocks.text() += "new b"; });
        }
        AtomicFileWriter::write(link, "new c");
        EXPECT_EQ(test::readText(file), "new a");
        EXPECT_EQ(test::readText(pipe), "new b");
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(test::readText(link), "new c");
        EXPECT_EQ(test::readText(target), "target");
    }
    EXPECT_EQ(heldDeletedFiles(), before);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.gpx", "b.kml", "c.tlmx", "target.txt"}));

    // Without one, nothing is held.
    AtomicFileWriter::write(file, "newer a");
    EXPECT_EQ(heldDeletedFiles(), before);
    EXPECT_EQ(test::readText(file), "newer a");
}

// Writers that all chose the same free name at the same instant (two windows
// saving one setup) each end up with a file of their own, the first name to
// one of them and the next ones to the others; none replaces another, and a
// name some other file already holds is skipped.
TEST(AtomicFileWriter, WritersRacingForOneNameEachClaimAFreeOne) {
    test::TempDir dir;
    test::writeText(dir.file("setup_1.ispm"), "held by another file");
    auto pathFor = [&](unsigned n) { return dir.file("setup_" + std::to_string(n) + ".ispm"); };
    constexpr int kWriters = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (unsigned n = 0; n <= kWriters + 1; ++n) {
            if (n != 1) fs::remove(pathFor(n));
        }
        std::vector<std::string> taken(kWriters);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                taken[static_cast<std::size_t>(w)] =
                    AtomicFileWriter::createUnderFreeName(pathFor, "edit " + std::to_string(w));
            });
        }
        for (std::thread& t : writers) t.join();
        std::set<std::string> distinct(taken.begin(), taken.end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
        EXPECT_EQ(distinct.count(pathFor(1)), 0u);
        for (int w = 0; w < kWriters; ++w) {
            EXPECT_EQ(test::readText(taken[static_cast<std::size_t>(w)]), "edit " + std::to_string(w));
        }
        EXPECT_EQ(test::readText(pathFor(1)), "held by another file");
        EXPECT_EQ(namesIn(dir.path()).size(), static_cast<std::size_t>(kWriters + 1));
    }
}

// Writers saving over one file at the same instant: the file ends with one
// of their versions and every other version, the original included, is in
// History; nothing any of them wrote is lost.
TEST(AtomicFileWriter, WritersReplacingOneFileAtOnceKeepEveryVersion) {
    constexpr int kWriters = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        test::TempDir dir;
        const std::string live = dir.file("Model.ispm");
        test::writeText(live, "original");
        std::vector<std::thread> writers;
        std::atomic<int> ready{0};
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                ready.fetch_add(1);
                while (ready.load() < kWriters) std::this_thread::yield();
                AtomicFileWriter::replaceKeepingPrevious(live, "edit " + std::to_string(w), "20261215_101010");
            });
        }
        for (std::thread& t : writers) t.join();
        std::multiset<std::string> versions{test::readText(live)};
        for (const std::string& name : namesIn(dir.file("History"))) versions.insert(test::readText(dir.file("History/" + name)));
        std::multiset<std::string> expected{"original"};
        for (int w = 0; w < kWriters; ++w) expected.insert("edit " + std::to_string(w));
        EXPECT_EQ(versions, expected);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"History", "Model.ispm"}));
    }
}

TEST(AtomicFileWriter, ReplacingKeepsWhatItReplacesAndMakesNoCopyOfNothing) {
    test::TempDir dir;
    const std::string live = dir.file("Model.ispm");
    EXPECT_EQ(AtomicFileWriter::replaceKeepingPrevious(live, "first", "20261215_101010"), std::nullopt);
    EXPECT_EQ(test::readText(live), "first");
    EXPECT_TRUE(namesIn(dir.file("History")).empty());
    EXPECT_EQ(AtomicFileWriter::replaceKeepingPrevious(live, "second", "20261215_101010"),
              std::optional<std::string>("History/Model_20261215_101010.ispm"));
    EXPECT_EQ(AtomicFileWriter::replaceKeepingPrevious(live, "third", "20261215_101010"),
              std::optional<std::string>("History/Model_20261215_101010_2.ispm"));
    EXPECT_EQ(test::readText(live), "third");
    EXPECT_EQ(test::readText(dir.file("History/Model_20261215_101010.ispm")), "first");
    EXPECT_EQ(test::readText(dir.file("History/Model_20261215_101010_2.ispm")), "second");
}

TEST(AtomicFileWriter, CopiesRacingForOneNameEachClaimAFreeOne) {
    test::TempDir dir;
    test::writeText(dir.file("source.ispm"), "setup");
    auto pathFor = [&](unsigned n) { return dir.file("copy_" + std::to_string(n) + ".ispm"); };
    constexpr int kCopiers = 8;
    std::vector<std::string> taken(kCopiers);
    std::vector<std::thread> copiers;
    std::atomic<int> ready{0};
    for (int c = 0; c < kCopiers; ++c) {
        copiers.emplace_back([&, c] {
            ready.fetch_add(1);
            while (ready.load() < kCopiers) std::this_thread::yield();
            taken[static_cast<std::size_t>(c)] = AtomicFileWriter::copyUnderFreeName(dir.file("source.ispm"), pathFor);
        });
    }
    for (std::thread& t : copiers) t.join();
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), static_cast<std::size_t>(kCopiers));
    for (const std::string& path : taken) EXPECT_EQ(test::readText(path), "setup");
    EXPECT_EQ(namesIn(dir.path()).size(), static_cast<std::size_t>(kCopiers + 1));
}

/*
 * Exercises editPerLogFile, which reads a JSON file, hands its content to a callback and writes
 * the result back when the callback returns true. The callback learns from a state and a problem
 * text what was found at the path, and returning false leaves the file as it was. Failures come
 * back in the result instead of as exceptions, whether they arise in the callback or while
 * writing. The last test runs edits from several threads to show that reading, changing and
 * writing count as one step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

TEST(PerLogFileEdit, TheEditSeesWhatLiesAtThePath) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nothing: no file; "<dir>": a folder in its place
        JsonFileState expected;
    };
    // An array is valid JSON but not an object, so it gets a state of its own, apart from text
    // that cannot be parsed.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, JsonFileState::missing},
        {"a folder in its place", std::string("<dir>"), JsonFileState::unreadable},
        {"not JSON", std::string("{\"version\": "), JsonFileState::notJson},
        {"an array", std::string("[1, 2]"), JsonFileState::notObject},
        {"an object", std::string(R"({"version": "1.0", "a": 1})"), JsonFileState::object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("flight.json");
        // An empty optional never equals the text "<dir>", so the missing case fails both
        // conditions and nothing is created at the path.
        if (c.bytes == "<dir>") {
            fs::create_directory(path);
        } else if (c.bytes) {
            test::writeText(path, *c.bytes);
        }
        JsonFileContent seen;
        const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
            // The content is copied out so that it can be checked after the call, and returning
            // false declines the write.
            seen = content;
            return false;
        });
        EXPECT_EQ(result.outcome, JsonFileEditResult::Outcome::declined);
        EXPECT_EQ(seen.state, c.expected);
        // A missing file is a normal starting point and carries no problem text, just like a good
        // object; the other three states must explain themselves.
        EXPECT_EQ(seen.problem.empty(), c.expected == JsonFileState::missing || c.expected == JsonFileState::object);
        if (c.expected == JsonFileState::object) {
            EXPECT_EQ(seen.root["a"], 1);
        } else {
            // Whatever was wrong, the callback sees an empty object as root: even for [1, 2] the
            // root is {} and not the array.
            EXPECT_EQ(seen.root, OrderedJson::object());
        }
        if (c.bytes && c.bytes != "<dir>") {
            EXPECT_EQ(test::readText(path), *c.bytes);  // declined: untouched
        }
    }
}

TEST(PerLogFileEdit, AChangedRootIsWrittenSortedAndPretty) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    test::writeText(path, R"({"zeta": 1, "alpha": {"b": 2, "a": 1}})");
    const JsonFileEditResult result = editPerLogFile(path, [](JsonFileContent& content) {
        content.root["middle"] = "new";
        return true;
    });
    EXPECT_TRUE(result.written());
    OrderedJson expected = OrderedJson::parse(R"({"zeta": 1, "alpha": {"b": 2, "a": 1}, "middle": "new"})");
    // The expected text is made with the writer's own jsonText, so the test follows that layout
    // instead of repeating it here.
    EXPECT_EQ(test::readText(path), AtomicFileWriter::jsonText(expected));
    // Without a backup argument no History folder appears.
    EXPECT_FALSE(fs::exists(dir.path() / "History"));
}

TEST(PerLogFileEdit, FailuresComeBackToTheCallerAndLeaveTheFileAlone) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    const std::string original = R"({"version": "1.0"})";
    test::writeText(path, original);
    // This edit always asks for a write, so a failure in the two blocks below comes from the
    // injected stage and not from a declined edit.
    const auto change = [](JsonFileContent& content) {
        content.root["x"] = 1;
        return true;
    };

    {
        // The hook is called with a stage: returning a text makes that stage fail with this text,
        // and returning nothing lets it pass. The injection is a local object, so it has to stay
        // in scope until the edit is done.
        AtomicFileWriter::FailureInjection failRename([](FileWriteStage stage, const std::string&) {
            return stage == FileWriteStage::replace ? std::optional<std::string>("disk gone") : std::nullopt;
        });
        const JsonFileEditResult result = editPerLogFile(path, change);
        EXPECT_TRUE(result.failed());
        EXPECT_NE(result.error.find("disk gone"), std::string::npos) << result.error;
    }
    {
        AtomicFileWriter::FailureInjection failHistory([](FileWriteStage stage, const std::string&) {
            return stage == FileWriteStage::historyCopy ? std::optional<std::string>("no room") : std::nullopt;
        });
        // A history copy that cannot be made fails the whole edit; the file is not changed without
        // its backup.
        EXPECT_TRUE(editPerLogFile(path, change, JsonFileBackup::historyCopy).failed());
    }
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a callback that has to return bool.
    const JsonFileEditResult thrown = editPerLogFile(path, [](JsonFileContent&) -> bool {
        throw std::runtime_error("edit refused");
    });
    EXPECT_TRUE(thrown.failed());
    EXPECT_EQ(thrown.error, "edit refused");
    // Checked once after all three failures: none of them may have altered a byte.
    EXPECT_EQ(test::readText(path), original);
}

TEST(PerLogFileEdit, AHistoryCopyKeepsTheOldContent) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    const std::string original = R"({"version": "1.0"})";
    test::writeText(path, original);
    test::StdoutCapture quiet;  // the copy is announced on standard output
    const JsonFileEditResult result = editPerLogFile(
        path,
        [](JsonFileContent& content) {
            content.root["x"] = 1;
            return true;
        },
        JsonFileBackup::historyCopy);
    quiet.finish();
    EXPECT_TRUE(result.written());
    // The copy goes into a History folder beside the file, with a number added to the base name,
    // and holds the text from before the edit.
    EXPECT_EQ(test::readText(dir.file("History/flight_1.json")), original);
}

TEST(PerLogFileEdit, EditsFromSeveralThreadsLoseNoChange) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    test::writeText(path, R"({"count": 0})");
    constexpr int kThreads = 4;
    constexpr int kEditsEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEditsEach; ++i) {
                editPerLogFile(path, [](JsonFileContent& content) {
                    // The count is read inside the callback. If two threads could both read 7,
                    // both would write 8 and one change would be lost, leaving the final count
                    // below 4 * 25 = 100.
                    content.root["count"] = content.root["count"].get<int>() + 1;
                    return true;
                });
            }
        });
    }
    // All threads must have ended before the file is read, and destroying a std::thread that was
    // not joined would terminate the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(OrderedJson::parse(test::readText(path))["count"], kThreads * kEditsEach);
}

#include "model/config/PerLogFileWrites.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/Support/AtomicFileWriter.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

namespace veltrana::app {
namespace {

using apptest::spinEventLoopUntil;

std::string writeFile(const QTemporaryDir& folder, const std::string& text)
{
    const std::string path = folder.filePath(QStringLiteral("log.json")).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

OrderedJson readBack(const std::string& path)
{
    const JsonFileContent content = readJsonFile(path);
    EXPECT_EQ(content.state, JsonFileState::object);
    return content.root;
}

// An edit that appends `value` to the file's "order" list.
PerLogFileWrites::Decide appending(int value, std::vector<bool>* offMainThread = nullptr)
{
    return [value, offMainThread](JsonFileContent& content) -> std::optional<std::string> {
        if (offMainThread) offMainThread->push_back(QThread::currentThread() != QCoreApplication::instance()->thread());
        content.root["order"].push_back(value);
        return AtomicFileWriter::jsonText(content.root);
    };
}

// Edits queued together are decided off the main thread, each over what the
// one before it wrote, and reported on the main thread in the order asked;
// one that throws fails alone, leaving the file as the others made it.
TEST(PerLogFileWrites, EditsAreDecidedOnAWorkerOverEachOthersResultAndReportedInOrder)
{
    QTemporaryDir folder;
    const std::string path = writeFile(folder, R"({"order": []})");
    PerLogFileWrites writes;
    std::vector<bool> offMainThread;
    std::vector<std::pair<int, JsonFileEditResult>> reports;
    const auto report = [&reports](int which) {
        return [&reports, which](const JsonFileEditResult& result) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            reports.emplace_back(which, result);
        };
    };
    writes.edit(path, appending(1, &offMainThread), report(1));
    writes.edit(path, [](JsonFileContent&) -> std::optional<std::string> { throw std::runtime_error("no room"); },
                report(2));
    writes.edit(path, appending(3, &offMainThread), report(3));
    writes.edit(path, [](JsonFileContent&) { return std::optional<std::string>(); }, report(4));
    EXPECT_TRUE(writes.isWriting(path));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !writes.isWriting(); }));

    EXPECT_EQ(offMainThread, (std::vector<bool>{true, true}));
    ASSERT_EQ(reports.size(), 4u);
    const std::vector<JsonFileEditResult::Outcome> expected = {
        JsonFileEditResult::Outcome::written, JsonFileEditResult::Outcome::failed,
        JsonFileEditResult::Outcome::written, JsonFileEditResult::Outcome::declined};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, static_cast<int>(i) + 1);
        EXPECT_EQ(reports[i].second.outcome, expected[i]) << "edit " << i + 1;
    }
    EXPECT_EQ(reports[1].second.error, "no room");
    EXPECT_EQ(readBack(path)["order"], OrderedJson::parse("[1, 3]"));
}

// Another writer of the same file on another thread (as the flight
// detector's verdicts are stored) comes before or after a queued edit,
// never between its read and its write: no count is lost on either side.
TEST(PerLogFileWrites, AnotherWriterOfTheFileLosesNothingAndNeitherDoTheQueuedEdits)
{
    QTemporaryDir folder;
    const std::string path = writeFile(folder, R"({"queued": 0, "other": 0})");
    PerLogFileWrites writes;
    constexpr int kEdits = 40;
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        for (int i = 0; i < kEdits; ++i) {
            const JsonFileEditResult result = editPerLogFile(path, [](JsonFileContent& content) {
                content.root["other"] = content.root["other"].get<int>() + 1;
                return true;
            });
            EXPECT_TRUE(result.written()) << result.error;
        }
        otherDone = true;
    });
    int written = 0;
    for (int i = 0; i < kEdits; ++i) {
        writes.edit(
            path,
            [](JsonFileContent& content) -> std::optional<std::string> {
                content.root["queued"] = content.root["queued"].get<int>() + 1;
                return AtomicFileWriter::jsonText(content.root);
            },
            [&written](const JsonFileEditResult& result) { written += result.written() ? 1 : 0; });
    }
    const bool settled = spinEventLoopUntil([&] { return !writes.isWriting() && otherDone; });
    other.join();
    ASSERT_TRUE(settled);
    EXPECT_EQ(written, kEdits);
    const OrderedJson root = readBack(path);
    EXPECT_EQ(root["queued"], kEdits);
    EXPECT_EQ(root["other"], kEdits);
}

// An edit asked for at once lands, after every edit queued before it, before
// the call returns.
TEST(PerLogFileWrites, FinishingTheWritesLandsEveryQueuedEditBeforeReturning)
{
    QTemporaryDir folder;
    const std::string path = writeFile(folder, R"({"order": []})");
    PerLogFileWrites writes;
    int reported = 0;
    for (int value : {1, 2, 3}) writes.edit(path, appending(value), [&reported](const JsonFileEditResult&) { ++reported; });
    writes.finishWrites(path);
    EXPECT_FALSE(writes.isWriting());
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(readBack(path)["order"], OrderedJson::parse("[1, 2, 3]"));
}

// Work that must see the queued edits is called back once they have all
// landed, through the event loop and never from inside the call; with
// nothing queued it still comes through the event loop. A callback whose
// context is gone is dropped.
TEST(PerLogFileWrites, WorkAfterTheWritesRunsOnceEveryQueuedEditHasLanded)
{
    QTemporaryDir folder;
    const std::string path = writeFile(folder, R"({"order": []})");
    PerLogFileWrites writes;
    QObject context;
    std::vector<OrderedJson> seen;
    const auto look = [&] { seen.push_back(readBack(path)["order"]); };
    for (int value : {1, 2}) writes.edit(path, appending(value), {});
    writes.afterWrites(path, &context, look);
    {
        QObject gone;
        writes.afterWrites(path, &gone, [&seen] { seen.push_back(OrderedJson("gone")); });
    }
    writes.edit(path, appending(3), {});
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(spinEventLoopUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<OrderedJson>{OrderedJson::parse("[1, 2, 3]")});

    writes.afterWrites(path, &context, look);
    writes.finishWrites();
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_TRUE(spinEventLoopUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), OrderedJson::parse("[1, 2, 3]"));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace veltrana::app

// Whether a per-log file describes the log it is opened with: a log that
// grew is the same log, a replaced one (a different beginning, or the same
// size with other bytes) is another.
#include "Parsers/LogIdentity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Sha256.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

std::vector<synth::SynthSession> twoSessions() {
    return {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)};
}

// A transmitter appends the next session to the same file.
void appendSession(const std::string& log) {
    std::string bytes = test::readText(log);
    const std::vector<std::uint8_t> more = synth::encodeTLM({synth::simpleSession("Cub", 20000, 8)});
    bytes.append(more.begin(), more.end());
    test::writeText(log, bytes);
}

void replaceWithAnotherLog(const std::string& log) {
    synth::writeTLM(log, {synth::simpleSession("Zlin", 500, 40), synth::simpleSession("Zlin", 4000, 9),
                          synth::simpleSession("Zlin", 8000, 10)});
}

// One record's payload byte changed: the size stays.
void rewriteOneByte(const std::string& log) {
    std::string bytes = test::readText(log);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    test::writeText(log, bytes);
}

void truncateLastRecord(const std::string& log) {
    std::string bytes = test::readText(log);
    bytes.resize(bytes.size() - 20);
    test::writeText(log, bytes);
}

// The record written before logs were compared by their bytes: the size
// and the digest of a .TLM log's first 36 bytes.
OrderedJson olderRecordOf(const std::string& log) {
    const std::string bytes = test::readText(log);
    return OrderedJson{{"headerDigest", Sha256::hexDigestOf(bytes.substr(0, 36))},
                       {"size", static_cast<std::int64_t>(bytes.size())}};
}

struct IdentityCase {
    const char* name;
    bool olderRecord;
    std::function<void(const std::string&)> change;
    LogIdentity expected;
};

const std::vector<IdentityCase>& identityCases() {
    static const std::vector<IdentityCase> cases = {
        {"unchanged", false, [](const std::string&) {}, LogIdentity::same},
        {"grown", false, appendSession, LogIdentity::grown},
        {"grown twice", false, [](const std::string& log) { appendSession(log), appendSession(log); },
         LogIdentity::grown},
        {"replaced", false, replaceWithAnotherLog, LogIdentity::another},
        {"same size, other bytes", false, rewriteOneByte, LogIdentity::another},
        {"grown after other bytes", false, [](const std::string& log) { rewriteOneByte(log), appendSession(log); },
         LogIdentity::another},
        {"shorter", false, truncateLastRecord, LogIdentity::another},
        {"older record, unchanged", true, [](const std::string&) {}, LogIdentity::same},
        {"older record, grown", true, appendSession, LogIdentity::grown},
        {"older record, replaced", true, replaceWithAnotherLog, LogIdentity::another},
        {"older record, shorter", true, truncateLastRecord, LogIdentity::another},
    };
    return cases;
}

TEST(LogIdentity, TellsAGrownLogFromAReplacedOne) {
    for (const IdentityCase& c : identityCases()) {
        test::TempDir dir;
        const std::string log = dir.file("Flight.TLM");
        synth::writeTLM(log, twoSessions());
        const OrderedJson recorded = c.olderRecord ? olderRecordOf(log) : logIdentityRecord(log);
        c.change(log);
        const LogIdentityCheck check = checkLogIdentity(log, &recorded);
        EXPECT_EQ(check.identity, c.expected) << c.name;
        // What is recorded from now on is the log as it is.
        EXPECT_EQ(check.record, logIdentityRecord(log)) << c.name;
        EXPECT_EQ(check.record["size"], fs::file_size(log)) << c.name;
        EXPECT_EQ(check.record["prefixDigest"], Sha256::hexDigestOf(test::readText(log))) << c.name;
    }
}

TEST(LogIdentity, AFileWithoutARecordIsUnrecordedAndAFaultyRecordIsAnotherLog) {
    test::TempDir dir;
    const std::string log = dir.file("Flight.TLM");
    synth::writeTLM(log, twoSessions());
    EXPECT_EQ(checkLogIdentity(log, nullptr).identity, LogIdentity::unrecorded);
    for (const OrderedJson& faulty : {OrderedJson("text"), OrderedJson::object(), OrderedJson{{"size", -3}},
                                      OrderedJson{{"size", "12"}, {"prefixDigest", "00"}}}) {
        EXPECT_EQ(checkLogIdentity(log, &faulty).identity, LogIdentity::another) << faulty.dump();
    }
}

// A FrSky log's older record took the digest of its first line.
TEST(LogIdentity, AnOlderRecordOfACSVLogComparesItsFirstLine) {
    test::TempDir dir;
    const std::string log = dir.file("Fox-2025-04-27.csv");
    const std::string header = "Date,Time,1RSS(dB),RxBt(V)";
    test::writeText(log, header + "\n2025-04-27,14:19:48.100,-60,5.1\n");
    OrderedJson older{{"headerDigest", Sha256::hexDigestOf(header)}, {"size", fs::file_size(log)}};
    EXPECT_EQ(checkLogIdentity(log, &older).identity, LogIdentity::same);
    test::writeText(log, test::readText(log) + "2025-04-27,14:19:48.200,-61,5.1\n");
    EXPECT_EQ(checkLogIdentity(log, &older).identity, LogIdentity::grown);
    test::writeText(log, "Date,Time,RxBt(V)\n2025-04-27,14:19:48.100,5.1\n2025-04-27,14:19:48.200,5.0\n");
    EXPECT_EQ(checkLogIdentity(log, &older).identity, LogIdentity::another);
}

// What becomes of the per-log file: this log's keeps every edit and
// records the log as it is; another log's goes to History whole.
TEST(LogIdentity, ClaimingThePerLogFileKeepsThisLogsAndSetsAsideAnotherLogs) {
    for (const IdentityCase& c : identityCases()) {
        test::TempDir dir;
        const std::string log = dir.file("Flight.TLM");
        const std::string perLog = dir.file("Flight.json");
        synth::writeTLM(log, twoSessions());
        OrderedJson file{{"sessionControl", {{"1", {{"flightDetection", "true"}, {"startTime", "0:12.00"}}}}},
                         {kLogIdentityKey, c.olderRecord ? olderRecordOf(log) : logIdentityRecord(log)}};
        AtomicFileWriter::writeJson(perLog, file);
        c.change(log);

        const PerLogFileClaim claim = claimPerLogFile(log, perLog);
        EXPECT_EQ(claim.identity, c.expected) << c.name;
        EXPECT_FALSE(claim.problem) << c.name << ": " << claim.problem.value_or("");
        if (c.expected == LogIdentity::another) {
            EXPECT_TRUE(claim.setAside()) << c.name;
            EXPECT_FALSE(fs::exists(perLog)) << c.name;
            ASSERT_EQ(claim.historyCopy, "History/Flight_1.json") << c.name;
            EXPECT_EQ(test::readText(dir.file("History/Flight_1.json")), AtomicFileWriter::jsonText(file)) << c.name;
            continue;
        }
        const OrderedJson kept = OrderedJson::parse(test::readText(perLog));
        EXPECT_EQ(kept["sessionControl"], file["sessionControl"]) << c.name;
        EXPECT_EQ(kept[kLogIdentityKey], logIdentityRecord(log)) << c.name;
        EXPECT_FALSE(fs::exists(dir.file("History"))) << c.name;
    }
}

// The pilot's line names what happened: a log replaced in the place the
// file recorded "changed"; a log of the same name from another folder, or
// one against a file that recorded no place, was not changed by anyone.
TEST(LogIdentity, TheSetAsideLineTellsAReplacedLogFromAnotherOfTheSameName) {
    struct PlaceCase {
        const char* name;
        const char* recordedFolder;  // the folder of the log the file recorded; none: no place recorded
        const char* openedFolder;
        std::string expected;
    };
    const std::string another =
        "Another log named POST_429.TLM used this folder: its settings are kept in History/POST_429_1.json";
    const PlaceCase cases[] = {
        {"replaced in its place", "card", "card", std::string(kLogChangedLine)},
        {"another folder", "cardA", "cardB", another},
        {"no place recorded", nullptr, "card", another},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string work = dir.file("work");
        fs::create_directories(work);
        const std::string perLog = work + "/POST_429.json";
        const std::string first = dir.file(std::string(c.recordedFolder ? c.recordedFolder : "elsewhere") + "/POST_429.TLM");
        fs::create_directories(fs::path(first).parent_path());
        synth::writeTLM(first, twoSessions());
        OrderedJson record = logIdentityRecord(first);
        EXPECT_EQ(record["path"], first);
        if (!c.recordedFolder) record.erase("path");
        AtomicFileWriter::writeJson(perLog, OrderedJson{{kLogIdentityKey, record}});

        const std::string opened = dir.file(std::string(c.openedFolder) + "/POST_429.TLM");
        fs::create_directories(fs::path(opened).parent_path());
        replaceWithAnotherLog(opened);
        const PerLogFileClaim claim = claimPerLogFile(opened, perLog);
        ASSERT_TRUE(claim.startsAfresh());
        EXPECT_EQ(setAsideLine(opened, claim), c.expected);
    }
}

TEST(LogIdentity, KeepingTheRecordLeavesThisLogsFileUntouched) {
    test::TempDir dir;
    const std::string log = dir.file("Flight.TLM");
    const std::string perLog = dir.file("Flight.json");
    synth::writeTLM(log, twoSessions());
    const std::string text = AtomicFileWriter::jsonText(OrderedJson{{kLogIdentityKey, logIdentityRecord(log)}});
    test::writeText(perLog, text);
    appendSession(log);
    EXPECT_EQ(claimPerLogFile(log, perLog, LogRecord::keep).identity, LogIdentity::grown);
    EXPECT_EQ(test::readText(perLog), text);
    test::writeText(perLog, "{}");
    EXPECT_EQ(claimPerLogFile(log, perLog, LogRecord::keep).identity, LogIdentity::unrecorded);
    EXPECT_EQ(test::readText(perLog), "{}");
}

// Nothing to decide: a per-log file that is no JSON object, or a log that
// cannot be read, is left as it is.
TEST(LogIdentity, AFileThatIsNoObjectOrALogThatCannotBeReadIsLeftAlone) {
    test::TempDir dir;
    const std::string log = dir.file("Flight.TLM");
    const std::string perLog = dir.file("Flight.json");
    test::writeText(perLog, "[1, 2]");
    synth::writeTLM(log, twoSessions());
    EXPECT_EQ(claimPerLogFile(log, perLog).identity, LogIdentity::same);
    EXPECT_EQ(test::readText(perLog), "[1, 2]");
    test::writeText(perLog, R"({"logIdentity": {"size": 1, "prefixDigest": "00"}})");
    EXPECT_EQ(claimPerLogFile(dir.file("missing.TLM"), perLog).identity, LogIdentity::same);
    EXPECT_TRUE(fs::exists(perLog));
}

// Two logs of one name take the place in turn (folders of their own, one
// working folder): each gets its own file back from History, found by the
// log it records; the other's goes to History, so nothing is lost.
TEST(LogIdentity, ALogWhosePlaceAnotherTookGetsItsOwnFileBackFromHistory) {
    struct RestoreCase {
        const char* name;
        std::function<void(const std::string&)> change;  // to the first log while the other had the place
        bool restored;
    };
    const RestoreCase cases[] = {
        {"unchanged", [](const std::string&) {}, true},
        {"grown", appendSession, true},
        {"replaced meanwhile", rewriteOneByte, false},
    };
    for (const RestoreCase& c : cases) {
        test::TempDir dir;
        const std::string first = dir.file("data/POST_429.TLM");
        const std::string other = dir.file("other/POST_429.TLM");
        fs::create_directories(dir.file("data"));
        fs::create_directories(dir.file("other"));
        synth::writeTLM(first, twoSessions());
        replaceWithAnotherLog(other);
        const std::string perLog = dir.file("work/POST_429.json");
        fs::create_directories(dir.file("work"));
        const OrderedJson firstFile{{"sessionControl", {{"1", {{"flightDetection", "true"}, {"startTime", "0:12.00"}}}}},
                                    {kLogIdentityKey, logIdentityRecord(first)}};
        AtomicFileWriter::writeJson(perLog, firstFile);
        // The other log's opening: the first one's file goes to History and
        // the other gets a fresh one (written here as the programs do).
        PerLogFileClaim claim = claimPerLogFile(other, perLog);
        ASSERT_TRUE(claim.startsAfresh()) << c.name;
        const OrderedJson otherFile{{"sessionControl", {{"1", {{"flightDetection", "false"}}}}},
                                    {kLogIdentityKey, logIdentityRecord(other)}};
        AtomicFileWriter::writeJson(perLog, otherFile);
        c.change(first);

        claim = claimPerLogFile(first, perLog);
        EXPECT_EQ(claim.identity, LogIdentity::another) << c.name;
        EXPECT_FALSE(claim.problem) << c.name << ": " << claim.problem.value_or("");
        EXPECT_EQ(claim.historyCopy, "History/POST_429_2.json") << c.name;
        EXPECT_EQ(test::readText(dir.file("work/History/POST_429_2.json")), AtomicFileWriter::jsonText(otherFile))
            << c.name;
        if (!c.restored) {
            EXPECT_TRUE(claim.startsAfresh()) << c.name;
            EXPECT_FALSE(fs::exists(perLog)) << c.name;
            EXPECT_TRUE(fs::exists(dir.file("work/History/POST_429_1.json"))) << c.name << ": kept all the same";
            continue;
        }
        EXPECT_EQ(claim.restoredFrom, "History/POST_429_1.json") << c.name;
        EXPECT_FALSE(claim.startsAfresh()) << c.name;
        EXPECT_FALSE(fs::exists(dir.file("work/History/POST_429_1.json"))) << c.name << ": moved back, not copied";
        const OrderedJson back = OrderedJson::parse(test::readText(perLog));
        EXPECT_EQ(back["sessionControl"], firstFile["sessionControl"]) << c.name;
        EXPECT_EQ(back[kLogIdentityKey], logIdentityRecord(first)) << c.name << ": the log as it is now";

        // And the other log, opened again, gets its own back in turn.
        claim = claimPerLogFile(other, perLog);
        EXPECT_EQ(claim.restoredFrom, "History/POST_429_2.json") << c.name;
        EXPECT_EQ(claim.historyCopy, "History/POST_429_1.json") << c.name;
        EXPECT_EQ(OrderedJson::parse(test::readText(perLog))["sessionControl"], otherFile["sessionControl"]) << c.name;
    }
}

// Of several History copies of one log (a file remade by --gen-tlm-config
// keeps the one before), the last edited comes back; copies without a
// record, or of other names, are never taken.
TEST(LogIdentity, TheOwnFileFoundInHistoryIsTheLastEditedOfThisLogsCopies) {
    test::TempDir dir;
    const std::string log = dir.file("Flight.TLM");
    synth::writeTLM(log, twoSessions());
    const std::string perLog = dir.file("work/Flight.json");
    fs::create_directories(dir.file("work/History"));
    const auto put = [&](const std::string& name, const OrderedJson& document, int hoursAgo) {
        const std::string path = dir.file("work/History/" + name);
        AtomicFileWriter::writeJson(path, document);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    };
    const OrderedJson record = logIdentityRecord(log);
    put("Flight_1.json", OrderedJson{{"mark", "older"}, {kLogIdentityKey, record}}, 5);
    put("Flight_2.json", OrderedJson{{"mark", "newest"}, {kLogIdentityKey, record}}, 1);
    put("Flight_3.json", OrderedJson{{"mark", "no record"}}, 0);
    put("Flight_x.json", OrderedJson{{"mark", "not a History name"}, {kLogIdentityKey, record}}, 0);
    put("Other_4.json", OrderedJson{{"mark", "another name"}, {kLogIdentityKey, record}}, 0);
    EXPECT_EQ(findOwnHistoryFile(log, perLog), "History/Flight_2.json");
    fs::remove(dir.file("work/History/Flight_2.json"));
    EXPECT_EQ(findOwnHistoryFile(log, perLog), "History/Flight_1.json");
    fs::remove(dir.file("work/History/Flight_1.json"));
    EXPECT_EQ(findOwnHistoryFile(log, perLog), std::nullopt);
}

}  // namespace

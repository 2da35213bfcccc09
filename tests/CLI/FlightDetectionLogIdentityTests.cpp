// korvessarc --detect-flight stores its verdicts only in the per-log file of
// the log it judged: a log that grew keeps its file and every edit in it; a
// replaced log's file goes to History, takes none of them, and the log
// starts a new file; a file named with --tlm-config for another log is left
// as it is and the run fails. The flights a log gained after its file was
// made get the template's entry, so every conversion writes them, and a
// session with records a conversion leaves out is named in its last line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/Sha256.hpp"
#include "Parsers/LogIdentity.hpp"
#include "support/ProcessRunner.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

void writeFlights(const std::string& path, unsigned seed, std::vector<synth::SessionProfile> profiles) {
    synth::SyntheticFlightOptions options;
    options.seed = seed;
    options.fieldElevation = 180.0;
    for (synth::SessionProfile profile : profiles) {
        synth::FlightSpec session;
        session.profile = profile;
        session.minutes = profile == synth::SessionProfile::flight ? 4.0 : 2.0;
        options.sessions.push_back(session);
    }
    synth::writeFlightLog(path, options);
}

// The radio appends a session where the model sat on the ground.
void appendGroundSession(const std::string& log) {
    const std::string more = log + ".more";
    writeFlights(more, 5, {synth::SessionProfile::ground});
    test::writeText(log, test::readText(log) + test::readText(more));
    fs::remove(more);
}

void replaceLog(const std::string& log) {
    writeFlights(log, 77, {synth::SessionProfile::ground, synth::SessionProfile::flight});
}

void rewriteOneByte(const std::string& log) {
    std::string bytes = test::readText(log);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    test::writeText(log, bytes);
}

struct CommandIdentityCase {
    const char* name;
    bool olderRecord;  // the record as files written before digests of the whole log hold it
    std::function<void(const std::string&)> change;
    bool sameLog;
    std::size_t sessionsAfter;
};

TEST(FlightDetectionCommand, StoresVerdictsOnlyInThePerLogFileOfTheLogItJudged) {
    const CommandIdentityCase cases[] = {
        {"grown", false, appendGroundSession, true, 2},
        {"replaced", false, replaceLog, false, 2},
        {"same size, other bytes", false, rewriteOneByte, false, 1},
        {"older record, same log", true, [](const std::string&) {}, true, 1},
        {"older record, grown", true, appendGroundSession, true, 2},
    };
    for (const CommandIdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string log = dir.file("Field.TLM");
        writeFlights(log, 21, {synth::SessionProfile::flight});
        auto generated = test::runProcess(test::korvessarcPath(), {log, "--gen-tlm-config"});
        ASSERT_EQ(generated.exitStatus, 0) << generated.output;
        const std::string tcf = dir.file("Field.json");
        Json before = Json::parse(test::readText(tcf));
        before["sessionControl"]["1"]["startTime"] = "0:05.00";  // the pilot's trim
        const std::string bytes = test::readText(log);
        before[kLogIdentityKey] = c.olderRecord ? Json{{"headerDigest", Sha256::hexDigestOf(bytes.substr(0, 36))},
                                                       {"size", bytes.size()}}
                                                : Json(logIdentityRecord(log));
        test::writeText(tcf, before.dump(2));
        c.change(log);

        auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        const bool toldChanged =
            run.output.find("[WARNING] The log changed: its earlier settings were kept in History\n") != std::string::npos;
        EXPECT_EQ(toldChanged, !c.sameLog) << run.output;
        if (c.sameLog) {
            const Json after = Json::parse(test::readText(tcf));
            EXPECT_EQ(after["sessionControl"]["1"]["startTime"], "0:05.00");
            // The file now records the log as it is, grown or not.
            EXPECT_EQ(after[kLogIdentityKey], Json(logIdentityRecord(log)));
            EXPECT_EQ(after["sessionControl"]["1"]["flightDetection"], "true");
            if (c.sessionsAfter == 2) {
                // The appended session's verdict joins the earlier ones.
                EXPECT_NE(after["sessionControl"]["2"].value("flightDetection", "undefined"), "undefined");
            }
            EXPECT_FALSE(fs::exists(dir.file("History")));
            continue;
        }
        // The earlier file, whole, in History with none of this log's
        // verdicts; the log's new file records it, holds no trim of the
        // other log and takes the verdicts.
        EXPECT_EQ(Json::parse(test::readText(dir.file("History/Field_1.json"))), before);
        EXPECT_NE(run.output.find("Kept " + tcf + " as " + dir.file("History/Field_1.json")), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Generated TLM configuration template: " + tcf), std::string::npos) << run.output;
        const Json fresh = Json::parse(test::readText(tcf));
        EXPECT_EQ(fresh[kLogIdentityKey], Json(logIdentityRecord(log)));
        EXPECT_TRUE(fresh["sessionControl"]["1"]["startTime"].is_null());
        EXPECT_NE(fresh["sessionControl"]["1"]["flightDetection"], "undefined");
    }
}

// A card copied over and back: the first log, put back under its name,
// gets its own file (trim and verdicts) back from History, and the run
// says which log and from where; the other log's file is kept there.
TEST(FlightDetectionCommand, ALogPutBackUnderItsNameGetsItsOwnSettingsBackFromHistory) {
    test::TempDir dir;
    const std::string log = dir.file("Field.TLM");
    writeFlights(log, 21, {synth::SessionProfile::flight});
    const std::string original = test::readText(log);
    ASSERT_EQ(test::runProcess(test::korvessarcPath(), {log, "--detect-flight", "--gen-tlm-config"}).exitStatus, 0);
    const std::string tcf = dir.file("Field.json");
    Json own = Json::parse(test::readText(tcf));
    own["sessionControl"]["1"]["startTime"] = "0:05.00";  // the pilot's trim
    test::writeText(tcf, own.dump(2));

    replaceLog(log);
    auto other = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    ASSERT_EQ(other.exitStatus, 0) << other.output;
    const Json otherFile = Json::parse(test::readText(tcf));

    test::writeText(log, original);
    auto back = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    EXPECT_EQ(back.exitStatus, 0) << back.output;
    EXPECT_EQ(back.output.find("The log changed"), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("[SUCCESS] " + log + ": its own settings were restored from " +
                               dir.file("History/Field_1.json") + "\n"),
              std::string::npos)
        << back.output;
    EXPECT_NE(back.output.find("Kept " + tcf + ", which described another log, as " + dir.file("History/Field_2.json")),
              std::string::npos)
        << back.output;
    const Json restored = Json::parse(test::readText(tcf));
    EXPECT_EQ(restored["sessionControl"]["1"]["startTime"], "0:05.00");
    EXPECT_EQ(restored["sessionControl"]["1"]["flightDetection"], own["sessionControl"]["1"]["flightDetection"]);
    EXPECT_EQ(Json::parse(test::readText(dir.file("History/Field_2.json"))), otherFile);
    EXPECT_FALSE(fs::exists(dir.file("History/Field_1.json"))) << "moved back, not copied";
}

// Files written by --gen-tlm-config record their log; one written before
// they did (no record) still loads, and takes the log's verdicts, which
// then record it.
TEST(FlightDetectionCommand, GeneratedFilesRecordTheirLogAndOlderFilesWithoutOneStillLoad) {
    test::TempDir dir;
    const std::string log = dir.file("Field.TLM");
    writeFlights(log, 21, {synth::SessionProfile::flight});
    ASSERT_EQ(test::runProcess(test::korvessarcPath(), {log, "--gen-tlm-config"}).exitStatus, 0);
    const std::string tcf = dir.file("Field.json");
    Json generated = Json::parse(test::readText(tcf));
    EXPECT_EQ(generated[kLogIdentityKey], Json(logIdentityRecord(log)));

    generated.erase(kLogIdentityKey);
    generated["sessionControl"]["1"]["startTime"] = "0:05.00";
    test::writeText(tcf, generated.dump(2));
    auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const Json after = Json::parse(test::readText(tcf));
    EXPECT_EQ(after["sessionControl"]["1"]["startTime"], "0:05.00");
    EXPECT_EQ(after["sessionControl"]["1"]["flightDetection"], "true");
    EXPECT_EQ(after[kLogIdentityKey], Json(logIdentityRecord(log)));
    EXPECT_FALSE(fs::exists(dir.file("History")));
}

// A file named on the command line is read as asked, and never moved; it
// takes the verdicts of the log it records (or of any log, without a
// record, which it then records), never another's.
TEST(FlightDetectionCommand, AFileNamedWithTlmConfigNeverTakesAnotherLogsVerdicts) {
    test::TempDir dir;
    const std::string log = dir.file("Field.TLM");
    writeFlights(log, 21, {synth::SessionProfile::flight});
    const std::string tcf = dir.file("chosen.json");
    const Json others{{"version", "1.0"},
                      {"sessionControl", Json::object()},
                      {kLogIdentityKey, {{"size", 3}, {"prefixDigest", Sha256::hexDigestOf("abc")}}}};
    test::writeText(tcf, others.dump(2));
    const std::string asWritten = test::readText(tcf);
    auto refused = test::runProcess(test::korvessarcPath(), {log, "--detect-flight", "--tlm-config", tcf});
    EXPECT_NE(refused.exitStatus, 0) << refused.output;
    EXPECT_NE(refused.output.find("[ERROR] Not storing flight verdicts in " + tcf + ": it describes another log"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("Flight detected"), std::string::npos) << "the verdicts are still printed";
    EXPECT_EQ(test::readText(tcf), asWritten);
    EXPECT_FALSE(fs::exists(dir.file("History")));

    Json unrecorded = others;
    unrecorded.erase(kLogIdentityKey);
    test::writeText(tcf, unrecorded.dump(2));
    auto taken = test::runProcess(test::korvessarcPath(), {log, "--detect-flight", "--tlm-config", tcf});
    EXPECT_EQ(taken.exitStatus, 0) << taken.output;
    const Json after = Json::parse(test::readText(tcf));
    EXPECT_EQ(after["sessionControl"]["1"]["flightDetection"], "true");
    EXPECT_EQ(after[kLogIdentityKey], Json(logIdentityRecord(log)));
}

// The log as the radio leaves it after `flights` flights.
void writeGrownLog(const test::TempDir& dir, const std::string& log, unsigned flights) {
    std::string bytes;
    for (unsigned n = 1; n <= flights; ++n) {
        const std::string one = dir.file("flight" + std::to_string(n) + ".part");
        writeFlights(one, 10 + n, {synth::SessionProfile::flight});
        bytes += test::readText(one);
        fs::remove(one);
    }
    test::writeText(log, bytes);
}

std::string lastLine(const std::string& output) {
    std::string trimmed = output;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

test::ProcessResult korvessarc(const std::vector<std::string>& arguments) {
    return test::runProcess(test::korvessarcPath(), arguments);
}

// A log of `flights` flights with the per-log file --gen-tlm-config made for it.
struct FieldLog {
    test::TempDir dir;
    std::string log = dir.file("Field.TLM");
    std::string tcf = dir.file("Field.json");

    explicit FieldLog(unsigned flights) {
        writeGrownLog(dir, log, flights);
        EXPECT_EQ(korvessarc({log, "--gen-tlm-config"}).exitStatus, 0);
    }
};

TEST(GrownLogConversion, TheFlightsALogGainedAfterItsFileWasMadeAreConverted) {
    FieldLog field(1);
    const test::TempDir& dir = field.dir;
    const std::string& log = field.log;
    writeGrownLog(dir, log, 3);

    const auto detected = korvessarc({log, "--detect-flight"});
    ASSERT_EQ(detected.exitStatus, 0) << detected.output;
    const Json control = Json::parse(test::readText(field.tcf))["sessionControl"];
    for (const char* added : {"2", "3"}) {
        SCOPED_TRACE(added);
        Json expected = Json(config::SessionControl::newEntry());
        expected["flightDetection"] = "true";
        Json entry = control[added];
        EXPECT_TRUE(entry.contains("flights"));
        entry.erase("flights");
        EXPECT_EQ(entry, expected);
    }

    const auto converted = korvessarc({log, "-g"});
    EXPECT_EQ(converted.exitStatus, 0) << converted.output;
    for (int session = 1; session <= 3; ++session) {
        EXPECT_TRUE(fs::exists(dir.file("Field_session" + std::to_string(session) + ".gpx"))) << converted.output;
    }
    EXPECT_EQ(converted.output.find("left out"), std::string::npos) << converted.output;
}

TEST(GrownLogConversion, TheLastLineNamesEverySessionWithRecordsLeftOutAndWhy) {
    FieldLog field(3);
    const test::TempDir& dir = field.dir;
    const std::string& tcf = field.tcf;
    Json document = Json::parse(test::readText(tcf));
    document["sessionControl"]["1"]["sessionEnable"] = false;
    document["sessionControl"]["3"]["outputEnable"] = false;
    test::writeText(tcf, document.dump(2));

    const auto converted = korvessarc({field.log, "-g", "-c"});
    EXPECT_EQ(converted.exitStatus, 0) << converted.output;
    EXPECT_EQ(lastLine(converted.output),
              "[WARNING] Session 1 left out (sessionEnable is false); session 3 left out (outputEnable is false)");
    EXPECT_TRUE(fs::exists(dir.file("Field_session2.gpx")));
    EXPECT_FALSE(fs::exists(dir.file("Field_session3.gpx")));
}

}  // namespace

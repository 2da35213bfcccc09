// korvessarc --detect-flight stores its verdicts only in the per-log file of
// the log it judged: a log that grew keeps its file and every edit in it; a
// replaced log's file goes to History and takes none of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
            EXPECT_EQ(after[kLogIdentityKey], before[kLogIdentityKey]) << "the window records the log";
            EXPECT_EQ(after["sessionControl"]["1"]["flightDetection"], "true");
            if (c.sessionsAfter == 2) {
                // The appended session's verdict joins the earlier ones.
                EXPECT_NE(after["sessionControl"]["2"].value("flightDetection", "undefined"), "undefined");
            }
            EXPECT_FALSE(fs::exists(dir.file("History")));
            continue;
        }
        // The earlier file, whole, in History; no verdict of this log in it
        // or anywhere.
        EXPECT_FALSE(fs::exists(tcf));
        EXPECT_EQ(Json::parse(test::readText(dir.file("History/Field_1.json"))), before);
        EXPECT_NE(run.output.find("Kept " + tcf + " as " + dir.file("History/Field_1.json")), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Flight verdicts were not stored: this log has no per-log configuration file"),
                  std::string::npos)
            << run.output;
    }
}

// A file named on the command line is the pilot's choice for this log.
TEST(FlightDetectionCommand, AFileNamedWithTlmConfigIsUsedWhateverItRecords) {
    test::TempDir dir;
    const std::string log = dir.file("Field.TLM");
    writeFlights(log, 21, {synth::SessionProfile::flight});
    const std::string tcf = dir.file("chosen.json");
    Json chosen{{"version", "1.0"},
                {"sessionControl", Json::object()},
                {kLogIdentityKey, {{"size", 3}, {"prefixDigest", Sha256::hexDigestOf("abc")}}}};
    test::writeText(tcf, chosen.dump(2));
    auto run = test::runProcess(test::korvessarcPath(), {log, "--detect-flight", "--tlm-config", tcf});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(Json::parse(test::readText(tcf))["sessionControl"]["1"]["flightDetection"], "true");
    EXPECT_FALSE(fs::exists(dir.file("History")));
}

}  // namespace

#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana::apptest {

inline const QByteArray kDetectionRunTcf = R"({
  "version": "1.0",
  "keepMe": {"a": 1},
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "undefined"},
    "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "undefined"}
  }
})";

// A synthetic log of a three-minute flight (session 1) and two minutes on
// the ground (session 2), opened in the view model as reading would leave
// it: reader, sessions, folder and per-log file "flight.json".
struct DetectionRunFixture {
    QTemporaryDir dir;
    app::TelemetryViewModel model;
    std::vector<synth::SessionTruth> truth;
    QString logPath;
    QString tcf;

    explicit DetectionRunFixture(const QByteArray& tcfText = kDetectionRunTcf)
    {
        logPath = dir.filePath(QStringLiteral("flight.TLM"));
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                            synth::FlightSpec{synth::SessionProfile::ground, 2.0}};
        truth = synth::writeFlightLog(logPath.toStdString(), options);
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, tcfText);
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
        open();
    }
    void open()
    {
        auto tlm = std::make_shared<TLMParser>(makeQuietSessionDataLogger());
        tlm->parseFile(logPath.toStdString());
        auto parser = std::make_shared<TLMParserWrapper>(tlm);
        model.log().setParser(parser);
        model.log().setSessions(parser->sessions());
        model.log().setSelectedFileURL(logPath);
        model.log().setWorkingDirectory(dir.path());
        model.log().setOutputDirectoryURL(std::nullopt);  // files go beside the log
        model.levels().setTcfFileURL(tcf);
        model.configManager()->loadConfiguration(tcf.toStdString());
        model.log().setIsParsed(true);
    }
    OrderedJson entry(const char* session) const { return readViewModelTestJson(tcf).value()["sessionControl"][session]; }
    QString console() const { return model.consoleLogger()->output(); }
    // Done, with its edits written into the per-log file.
    bool waitIdle()
    {
        return spinEventLoopUntil([this] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); }, 60000);
    }
};

inline const QByteArray kFourSessionTcf = R"({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "false"},
    "3": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "4": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"}
  }
})";

// Results of four sessions, applied with a padding of 15 s:
// 1 flown (start 25 s, end 115 s), 2 not flown (disabled), 3 flown with a
// landing that pads to its own start (the end is refused), 4 flown with a
// takeoff that is no number and a landing beyond the file's clock.
inline std::vector<std::pair<int, FlightDetectionResult>> fourSessionResults()
{
    const auto flown = [](double takeoff, double landing) {
        FlightDetectionResult result;
        result.flightDetected = true;
        result.barometricFirstTakeoffTime = takeoff;
        result.barometricLastLandingTime = landing;
        // The trims follow the verdict's own takeoff and landing.
        result.firstTakeoffTime = takeoff;
        result.lastLandingTime = landing;
        return result;
    };
    return {{1, flown(40.0, 100.005)}, {2, FlightDetectionResult{}}, {3, flown(40.0, 10.0)}, {4, flown(NAN, 5e7)}};
}

// The four sessions' results are applied with a padding the pilot chose.
inline void padByFifteenSeconds(app::TelemetryViewModel& model)
{
    app::ResolvedFlightDetection padded;
    padded.autoTimePaddingSeconds = 15.0;
    model.levels().setResolvedFlightDetection(padded);
}

}  // namespace veltrana::apptest

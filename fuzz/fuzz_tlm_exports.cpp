// The GPX, KML and TLMX writers fed by the TLM reader on arbitrary bytes:
// each document built in memory, with the session's calibrated altitudes
// the way the command line computes them.

#include <exception>
#include <memory>
#include <optional>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "FuzzSupport.hpp"
#include "Generators/Common/AltitudeCalibrationService.hpp"
#include "Generators/Common/GPSExtractor.hpp"
#include "Generators/Common/GeneratorMetadata.hpp"
#include "Generators/GPX/GPXGenerator.hpp"
#include "Generators/KML/KMLGenerator.hpp"
#include "Generators/TLMX/TLMXGenerator.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

using namespace veltrana;

// Writes the input to a scratch file, parses it as TLM and, for each session found, builds TLMX
// once and then GPX and KML twice, without and with calibrated altitudes. A parse that throws ends
// the run quietly. The writers run outside the try block, so an exception from them leaves the
// function and counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fixed instant in place of the real time keeps the run repeatable: the same input gives the
    // writers the same clock.
    static const WallClock clock = [] { return Instant(1748736000.0); };
    static const ConfigurationManager noConfiguration;
    const std::string& path = fuzz::writeScratch(data, size, "_20250601.tlm");
    auto parser = std::make_shared<TLMParser>(fuzz::silentLogger());
    try {
        parser->parseFile(path);
    } catch (const std::exception&) {
        return 0;
    }
    TLMParserWrapper log(parser);
    OutputLogger& output = *fuzz::silentLogger();
    const AltitudeCalibrationService calibration(fuzz::silentLogger());

    for (const TelemetrySessionProtocol* session : log.sessions()) {
        const int number = session->sessionNumber();
        (void)TLMXGenerator::buildXML(log, "fuzz_20250601.tlm", Instant(1748736000.0), std::vector<int>{number},
                                      clock());
        // Declared per session and filled on the second pass, so false must come before true: the
        // first pass needs it empty, and no session sees another's altitudes.
        std::optional<SessionAltitudeData> altitudes;
        for (bool withAltitudes : {false, true}) {
            if (withAltitudes)
                altitudes = calibration.processAltitudeData(parser->getRecords(number), *parser, noConfiguration)
                                .sessionAltitudeData();
            auto gpxPoints = GPXGenerator::extractTrackPoints(log, *session, altitudes, output, clock);
            // The guard is needed for front() below, which is undefined on an empty vector.
            if (!gpxPoints.empty())
                (void)GPXGenerator::generateGPX(gpxPoints, GPXGenerator::generateMetadata(*session, altitudes),
                                                gpxPoints.front().timestamp);
            auto kmlPoints = GPSExtractor::extractTrackPoints(log, *session, altitudes, clock);
            if (!kmlPoints.empty())
                (void)KMLGenerator::generateKML(kmlPoints, GeneratorMetadata(*session, altitudes));
        }
    }
    return 0;
}

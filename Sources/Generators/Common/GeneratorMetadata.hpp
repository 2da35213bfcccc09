#pragma once

#include <optional>
#include <string>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/SessionAltitudeData.hpp"

namespace veltrana {

// What a track document says about the session it was made from.
struct GeneratorMetadata {
    int sessionNumber = 0;
    std::string modelName;
    std::string modelType;
    std::string bindInfo;
    std::string generatorName = "KorvessaRC";
    std::string generatorVersion = "1.0";
    std::optional<SessionAltitudeData> altitudeData;

    GeneratorMetadata(const TelemetrySessionProtocol& session, std::optional<SessionAltitudeData> altitudeData);

    // See trackDocumentName.
    std::string exportName() const;
    // Lines joined by line feeds: model type, bind info, session, the
    // calibrations when there are any, and the generator.
    std::string exportDescription() const;
};

// A track document's name: "Session <n> - <model name>", or the model type
// in place of a name the log does not give ("Unknown").
std::string trackDocumentName(int sessionNumber, const std::string& modelName, const std::string& modelType);

// "<label>: Calibrated AGL (<method>, <correction>m correction)"
std::string calibrationDescriptionLine(const char* label, const AltitudeCalibration& calibration);

}  // namespace veltrana

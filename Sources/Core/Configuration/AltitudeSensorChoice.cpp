/*
 * Turns an altitude source choice into its stored text and its shown text, and a stored text back
 * into the choice.
 */
#include "Core/Configuration/AltitudeSensorChoice.hpp"

namespace veltrana {

std::string_view rawValue(AltitudeSensorChoice choice) {
    switch (choice) {
        case AltitudeSensorChoice::automatic: return "auto";
        case AltitudeSensorChoice::barometer: return "barometer";
        case AltitudeSensorChoice::gps: return "gps";
    }
    return "auto";
}

std::optional<AltitudeSensorChoice> altitudeSensorChoiceFromRawValue(std::string_view text) {
    // The search compares through rawValue, so both directions share one set of texts. A new case
    // is found here only once it is in allAltitudeSensorChoices.
    for (AltitudeSensorChoice choice : allAltitudeSensorChoices) {
        if (rawValue(choice) == text) return choice;
    }
    return std::nullopt;
}

std::string_view description(AltitudeSensorChoice choice) {
    switch (choice) {
        case AltitudeSensorChoice::automatic: return "Auto (prefer barometric, fallback to GPS)";
        case AltitudeSensorChoice::barometer: return "Barometric only";
        case AltitudeSensorChoice::gps: return "GPS only";
    }
    return "";
}

}  // namespace veltrana

#pragma once

#include "model/setup/SetupJson.hpp"

#include <QString>

#include <cstdint>
#include <vector>

namespace veltrana::app {

// The transmitter's vocabulary: the setup file names controls, servo
// functions and mix sources by number only.

enum class ControlCategory { digitalSwitch, analogInput, unknown };

struct ControlDescriptor {
    std::int64_t id = 0;  // event id
    QString name;
    int positions = 0;    // number of switch positions
    ControlCategory category = ControlCategory::unknown;

    bool operator==(const ControlDescriptor&) const = default;
};

// The kind of an audio announcement, as stored in "type" of a position.
enum class AnnouncementType {
    tone = 1,
    voice = 2,
    vibration = 3,
    analogThreshold = 9,
    alarmTone = 11,
    none = 12,
};

// 1, 2, 3, 9 and 11 give their case; every other number (0 and 12 among
// them) gives `none`.
AnnouncementType announcementTypeFromRawValue(std::int64_t rawValue);

namespace EventIdLookup {

const std::vector<ControlDescriptor>& digitalSwitches();
const std::vector<ControlDescriptor>& analogInputs();
// The digital switches followed by the analog inputs (19 controls).
const std::vector<ControlDescriptor>& allControls();
// The first control with that id; for any other id a descriptor named
// "EventId <id>" with no positions and the category `unknown`.
ControlDescriptor control(std::int64_t eventId);

}  // namespace EventIdLookup

namespace ServoFunctionLookup {

// "None", "Throttle", … for the known functions, "Ch <n>" for the plain
// channel functions 5 to 32, "Function <n>" for anything else.
QString name(std::int64_t functionId);

}  // namespace ServoFunctionLookup

namespace ServoSourceLookup {

// "None" for 0; the system sources ("Flap System" 130, "Gear System" 195)
// before the control of the same number; otherwise the control's name.
QString name(std::int64_t sourceId);

// The condition a mix or throttle curve is switched by: "Flight Mode" for
// the flight-mode condition (149), otherwise name(conditionId).
QString conditionName(std::int64_t conditionId);

// What drives the servo output at `channelIndex` (from 0): its own source,
// else the first mix whose output is that channel, else "None".
QString resolvedName(const SetupJson& servo, std::int64_t channelIndex, const SetupJson& rawJSON);

}  // namespace ServoSourceLookup

}  // namespace veltrana::app

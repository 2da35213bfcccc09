/*
 * Translates the numbers stored in a setup file into names for controls, servo functions, sources
 * and conditions. The control tables are the base: control() searches them, the source lookup puts
 * a few system sources in front of it, and the condition lookup adds the flight mode in front of
 * that. An unknown number yields a text containing the number instead of an error. resolvedName
 * goes further and searches the setup's mixes when a servo has no source of its own.
 */
#include "model/setup/SetupLookups.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;

AnnouncementType announcementTypeFromRawValue(std::int64_t rawValue)
{
    switch (rawValue) {
    case 1: return AnnouncementType::tone;
    case 2: return AnnouncementType::voice;
    case 3: return AnnouncementType::vibration;
    case 9: return AnnouncementType::analogThreshold;
    case 11: return AnnouncementType::alarmTone;
    default: return AnnouncementType::none;
    }
}

namespace EventIdLookup {

const std::vector<ControlDescriptor>& digitalSwitches()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The same holds for the two lists below.
    static const std::vector<ControlDescriptor> controls{
        {120, QStringLiteral("Switch A"), 2, ControlCategory::digitalSwitch},
        {121, QStringLiteral("Switch B"), 3, ControlCategory::digitalSwitch},
        {122, QStringLiteral("Switch C"), 3, ControlCategory::digitalSwitch},
        {123, QStringLiteral("Switch D"), 3, ControlCategory::digitalSwitch},
        {124, QStringLiteral("Switch E"), 3, ControlCategory::digitalSwitch},
        {125, QStringLiteral("Switch F"), 3, ControlCategory::digitalSwitch},
        {126, QStringLiteral("Switch G"), 3, ControlCategory::digitalSwitch},
        {127, QStringLiteral("Switch H"), 2, ControlCategory::digitalSwitch},
        {128, QStringLiteral("Left Rear Lever"), 3, ControlCategory::digitalSwitch},
        {129, QStringLiteral("Right Rear Lever"), 3, ControlCategory::digitalSwitch},
        {130, QStringLiteral("Switch I"), 2, ControlCategory::digitalSwitch},
    };
    return controls;
}

const std::vector<ControlDescriptor>& analogInputs()
{
    static const std::vector<ControlDescriptor> controls{
        {96, QStringLiteral("Throttle Stick"), 3, ControlCategory::analogInput},
        {97, QStringLiteral("Aileron Stick"), 3, ControlCategory::analogInput},
        {98, QStringLiteral("Elevator Stick"), 3, ControlCategory::analogInput},
        {99, QStringLiteral("Rudder Stick"), 3, ControlCategory::analogInput},
        {100, QStringLiteral("Aux Stick"), 3, ControlCategory::analogInput},
        {101, QStringLiteral("Right Knob"), 3, ControlCategory::analogInput},
        {102, QStringLiteral("Left Slider"), 3, ControlCategory::analogInput},
        {103, QStringLiteral("Right Slider"), 3, ControlCategory::analogInput},
    };
    return controls;
}

const std::vector<ControlDescriptor>& allControls()
{
    static const std::vector<ControlDescriptor> controls = [] {
        // Starts from a copy, so appending the analog inputs leaves the switch list itself
        // unchanged.
        std::vector<ControlDescriptor> result = digitalSwitches();
        result.insert(result.end(), analogInputs().begin(), analogInputs().end());
        return result;
    }();
    return controls;
}

ControlDescriptor control(std::int64_t eventId)
{
    for (const ControlDescriptor& known : allControls()) {
        if (known.id == eventId) return known;
    }
    // Zero positions and the unknown category let a caller tell this made-up descriptor from a
    // listed control; id 500 gives "EventId 500".
    return {eventId, QStringLiteral("EventId %1").arg(eventId), 0, ControlCategory::unknown};
}

}  // namespace EventIdLookup

namespace ServoFunctionLookup {

QString name(std::int64_t functionId)
{
    static const std::array<std::pair<std::int64_t, const char*>, 7> knownFunctions{{
        {0, "None"},
        {1, "Throttle"},
        {2, "Aileron"},
        {3, "Elevator"},
        {4, "Rudder"},
        {37, "Flap"},
        {52, "Inhibit"},
    }};
    // The table goes first; the range below then covers only numbers without a name of their own.
    // So 4 is "Rudder", 5 is "Ch 5", 33 is "Function 33" and 37 is "Flap".
    for (const auto& [id, text] : knownFunctions) {
        if (id == functionId) return QString::fromLatin1(text);
    }
    if (functionId >= 5 && functionId <= 32) return QStringLiteral("Ch %1").arg(functionId);
    return QStringLiteral("Function %1").arg(functionId);
}

}  // namespace ServoFunctionLookup

namespace ServoSourceLookup {

QString name(std::int64_t sourceId)
{
    if (sourceId == 0) return QStringLiteral("None");
    // Must precede the control lookup, where 130 is also the id of "Switch I".
    if (sourceId == 130) return QStringLiteral("Flap System");
    if (sourceId == 195) return QStringLiteral("Gear System");
    return EventIdLookup::control(sourceId).name;
}

QString resolvedName(const SetupJson& servo, std::int64_t channelIndex, const SetupJson& rawJSON)
{
    // A source that is absent or 0 does not settle the name; the search goes on in the mixes.
    if (const auto source = integerMember(servo, "SourceId"); source && *source != 0) return name(*source);

    // Mixes number their outputs from 48 for the first channel, so channelIndex 0 looks for 48 and
    // channelIndex 5 for 53.
    const std::int64_t target = channelIndex + 48;
    const SetupJson* cpCache = objectMember(rawJSON, "CPCache");
    if (!cpCache) return QStringLiteral("None");

    if (const SetupJson* mixes = objectArrayMember(*cpCache, "PMix")) {
        for (const SetupJson& mix : *mixes) {
            // A missing "OutChan" reads as 0, which equals no target for a channel counted from 0.
            if (mix.empty() || integerMember(mix, "OutChan").value_or(0) != target) continue;
            const QString mixName = trimmedSpacesAndTabs(stringMember(mix, "MixName").value_or(QString()));
            if (!mixName.isEmpty()) return QStringLiteral("Mix: ") + mixName;
            // A matching mix with neither a name nor a non-zero input does not end the search;
            // later mixes, then the system mixes, still get their turn.
            if (const auto analog = integerMember(mix, "AnalogId"); analog && *analog != 0) {
                return QStringLiteral("Mix (") + name(*analog) + QStringLiteral(")");
            }
        }
    }

    if (const SetupJson* acro = objectMember(*cpCache, "Acro")) {
        // The order decides when several system mixes drive the same channel: the first match
        // wins.
        static const std::array<std::pair<const char*, const char*>, 3> systemMixes{{
            {"AilRudMix", "Aileron→Rudder Mix"},
            {"EleFlpMix", "Elevator→Flap Mix"},
            {"RaeMix", "Roll-Ail-Ele Mix"},
        }};
        for (const auto& [key, label] : systemMixes) {
            const SetupJson* mix = objectMember(*acro, key);
            if (!mix || integerMember(*mix, "OutChan").value_or(0) != target) continue;
            const QString mixName = trimmedSpacesAndTabs(stringMember(*mix, "MixName").value_or(QString()));
            // Unlike a programmable mix, a nameless system mix still ends the search, because its
            // label can stand in. The labels contain an arrow, hence UTF-8 and not Latin-1.
            return mixName.isEmpty() ? QString::fromUtf8(label) : QStringLiteral("Mix: ") + mixName;
        }
    }
    return QStringLiteral("None");
}


QString conditionName(std::int64_t conditionId)
{
    // 149 is no control: it switches by the model's flight mode.
    constexpr std::int64_t flightModeCondition = 149;
    // Without this case 149 would come out as "EventId 149", since no table lists it.
    return conditionId == flightModeCondition ? QStringLiteral("Flight Mode") : name(conditionId);
}

}  // namespace ServoSourceLookup

}  // namespace veltrana::app

/*
 * Reads the audio sections whose rows carry an announcement type or a condition, and defines their
 * table columns. Three of the sections are lists read element by element; the trainer state is a
 * single object that is spread over a fixed set of rows. Each parser resolves ids, types and
 * thresholds to display text up front, so the column getters only return stored fields or add
 * small decorations. Absent lists give an empty vector, while an absent trainer section gives an
 * empty optional.
 */
#include "model/audio/AudioReportTabs.hpp"

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;
using namespace audio_reading;

// Maps an event id to a fixed name. The known ids are not contiguous: 156 to 159 fall between the
// two groups and give "Trim 156" and so on, and an entry without an association gives "Trim 0".
QString trimName(std::int64_t eventId)
{
    switch (eventId) {
        case 150:
            return QStringLiteral("Throttle");
        case 151:
            return QStringLiteral("Aileron");
        case 152:
            return QStringLiteral("Elevator");
        case 153:
            return QStringLiteral("Rudder");
        case 154:
            return QStringLiteral("Left Trim");
        case 155:
            return QStringLiteral("Right Trim");
        case 160:
            return QStringLiteral("Left Top Trim");
        case 161:
            return QStringLiteral("Right Top Trim");
        default:
            return QStringLiteral("Trim %1").arg(eventId);
    }
}

std::vector<TrimReportEntry> parseTrimReports(const ISPMDocument& document)
{
    std::vector<TrimReportEntry> result;
    const SetupJson* entries = sectionEntries(document, "TrimReportList");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        TrimReportEntry trim;
        trim.eventId = associatedEventIdOf(entry, "AssociatedTrim");
        trim.enabled = flagMember(entry, "Enable").value_or(false);
        QStringList labels;
        if (const SetupJson* items = objectArrayMember(entry, "TrimReports")) {
            // Items without a type still add "None", so the list keeps one label per report, in
            // file order.
            for (const SetupJson& item : *items) labels.append(announcementTypeLabelOf(item));
        }
        // The copy serves only to test whether all labels agree; the joined text uses the full
        // list so that each position keeps its place. "Tone", "Tone" gives "Tone", while "Tone",
        // "Voice", "Tone" gives "Tone/Voice/Tone". With no reports, distinct has size 0 and the
        // join yields an empty string.
        QStringList distinct = labels;
        distinct.removeDuplicates();
        trim.positionType = distinct.size() == 1 ? distinct.front() : labels.join(u'/');
        trim.voiceText = dataText(objectOrEmpty(entry, "ExclusiveVoice"));
        trim.trimName = trimName(trim.eventId);
        result.push_back(std::move(trim));
    }
    return result;
}

AudioColumnSet<TrimReportEntry> trimReportColumns()
{
    using E = TrimReportEntry;
    // The member pointers are matched to the name, enabled, type and text columns by position.
    // Three of them are QString members, so the compiler would not notice an exchange among those.
    return reportRowColumns<E>({QStringLiteral("Trim"), QStringLiteral("Voice Report")}, 120, &E::trimName, &E::enabled,
                               &E::positionType, &E::voiceText);
}

std::vector<CenterToneEntry> parseCenterTones(const ISPMDocument& document)
{
    std::vector<CenterToneEntry> result;
    const SetupJson* entries = sectionEntries(document, "CenterTones");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        // A single report object here, not a list of speech items.
        const SetupJson& report = objectOrEmpty(entry, "ReportData");
        // Read once and used for both the stored id and the name, so the two always belong
        // together.
        const std::int64_t eventId = associatedEventIdOf(entry, "AssociatedTone");
        result.push_back({eventId, EventIdLookup::control(eventId).name, flagMember(entry, "Enable").value_or(false),
                          announcementTypeLabelOf(report), dataText(report)});
    }
    return result;
}

AudioColumnSet<CenterToneEntry> centerToneColumns()
{
    using E = CenterToneEntry;
    return reportRowColumns<E>({QStringLiteral("Input"), QStringLiteral("Speech Text")}, 140, &E::inputName,
                               &E::enabled, &E::announcementType, &E::speechText);
}

std::vector<TelemetryWarningEntry> parseWarnings(const ISPMDocument& document)
{
    std::vector<TelemetryWarningEntry> result;
    const SetupJson* entries = sectionEntries(document, "TelemetryWarnings");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        const SetupJson& attribute = objectOrEmpty(entry, "AssociatedAttribute");
        TelemetryWarningEntry warning;
        warning.sensorName = stringMember(entry, "SensorName").value_or(QStringLiteral("Unknown"));
        warning.enabled = flagMember(entry, "Enable").value_or(false);
        // Only 1 and 2 are told apart; 0, a missing member and unknown numbers share the default,
        // so "=" doesn't prove that the file asks for equality.
        switch (integerMember(attribute, "ComparableState").value_or(0)) {
            case 1:
                warning.condition = QStringLiteral("<");
                break;
            case 2:
                warning.condition = QStringLiteral(">");
                break;
            default:
                warning.condition = QStringLiteral("=");
                break;
        }
        // The transmitter spells the member "Thrashold".
        warning.threshold = thresholdText(numberMember(attribute, "Thrashold").value_or(0.0), 100000.0);
        warning.isDelta = flagMember(attribute, "IsDelta").value_or(false);
        warning.repeatTime = integerMember(attribute, "RepeatTime").value_or(0);
        warning.speechText = dataText(objectOrEmpty(entry, "Warning"));
        result.push_back(std::move(warning));
    }
    return result;
}

AudioColumnSet<TelemetryWarningEntry> telemetryWarningColumns()
{
    using E = TelemetryWarningEntry;
    // The set is assembled by hand because it needs single-line cells and a row tint, which are
    // set on the columns and on the set after creation.
    AudioColumnSet<E> set;
    ColumnDef<E> sensor = audioTextColumn<E>(QStringLiteral("Sensor"), 160, AudioColumnAlignment::leading,
                                             [](const E& e) { return e.sensorName; });
    // Set before the column is moved into the set below; after the move the local variable no
    // longer holds the column.
    sensor.singleLine = true;
    ColumnDef<E> condition = audioTextColumn<E>(
        QStringLiteral("Condition"), 50, AudioColumnAlignment::center, [](const E& e) { return e.condition; },
        AudioCellStyle::captionSecondary);
    ColumnDef<E> threshold = audioTextColumn<E>(
        QStringLiteral("Threshold"), 72, AudioColumnAlignment::trailing, [](const E& e) { return e.threshold; },
        AudioCellStyle::captionMonospaced);
    // The mark appears in both the header and the cell. Rows without a delta return an empty
    // string, which leaves the cell blank.
    ColumnDef<E> delta = audioTextColumn<E>(
        QStringLiteral("Δ"), 24, AudioColumnAlignment::center,
        [](const E& e) { return e.isDelta ? QStringLiteral("Δ") : QString(); }, AudioCellStyle::captionOrange);
    ColumnDef<E> repeat = audioTextColumn<E>(
        QStringLiteral("Repeat"), 50, AudioColumnAlignment::trailing,
        [](const E& e) { return QStringLiteral("%1s").arg(e.repeatTime); },
        AudioCellStyle::captionMonospacedDigitsSecondary);
    ColumnDef<E> speech = audioSpeechColumn<E>([](const E& e) { return e.speechText; });
    speech.singleLine = true;
    // This list fixes the display order, which differs from the order of the locals above: the
    // enabled column is created in place as the second one.
    set.columns = {std::move(sensor),    audioEnabledColumn<E>([](const E& e) { return e.enabled; }),
                   std::move(condition), std::move(threshold),
                   std::move(delta),     std::move(repeat),
                   std::move(speech)};
    // Reads the same flag as the enabled column, so tint and symbol agree.
    set.tintedRow = [](const E& e) { return e.enabled; };
    return set;
}

std::optional<TrainerStateEntry> parseTrainerState(const ISPMDocument& document)
{
    const SetupJson* audio = nonEmptyAudioEvent(document);
    const SetupJson* report = audio ? objectMember(*audio, "TrainerStateReport") : nullptr;
    // An absent section is reported as no value, which keeps it distinct from a section that is
    // present but disabled.
    if (!report) return std::nullopt;

    // Ties each state's content member to its switch flag and caption, so one loop can read all
    // the states.
    struct State {
        const char* key;
        const char* switchKey;
        const char* label;
    };
    // The table order is the row order on screen.
    static constexpr State states[] = {
        {"Instructor", "InstructorSwitch", "Instructor Control"},
        {"Student", "StudentSwitch", "Student Control"},
        {"NoSignal", "NoSignalSwitch", "No Student Signal"},
    };
    TrainerStateEntry entry;
    entry.enabled = flagMember(*report, "Enable").value_or(false);
    // A row is added even when the state is missing from the file; it then has the type "None" and
    // an empty text. That keeps the row count constant at three.
    for (const State& state : states) {
        // Two levels are unwrapped here. If the outer object is missing, the inner lookup runs on
        // the empty object and gives an empty object too.
        const SetupJson& content = objectOrEmpty(objectOrEmpty(*report, state.key), "_IContent");
        // The switch flags are members of the report, not of the state.
        entry.rows.push_back({QString::fromLatin1(state.label), flagMember(*report, state.switchKey).value_or(false),
                              announcementTypeLabelOf(content), dataText(content)});
    }
    return entry;
}

AudioColumnSet<TrainerStateRow> trainerStateColumns()
{
    using E = TrainerStateRow;
    return reportRowColumns<E>({QStringLiteral("State"), QStringLiteral("Speech Text")}, 140, &E::label,
                               &E::switchEnabled, &E::announcementType, &E::speechText);
}

QString trainerMasterRowLabel() { return QStringLiteral("Trainer Audio Reports"); }

}  // namespace veltrana::app

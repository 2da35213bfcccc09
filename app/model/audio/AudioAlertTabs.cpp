/*
 * Turns the audio sections of a model document into plain row structs and describes the table
 * columns that show them. Each parser finds its section, walks the entries in order and fills
 * missing members with defaults instead of failing, so a missing section yields an empty result.
 * The matching column functions only pair titles and widths with accessors for those structs; they
 * never touch the document. Names and titles that the document lacks are derived from an entry's
 * number or position, which is why the parsers must keep entries in place.
 */
#include "model/audio/AudioAlertTabs.hpp"

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;
using namespace audio_reading;

namespace {

// Announcement label and text of an object holding "type" and "data".
template <typename Entry>
void readAnnouncement(const SetupJson& content, Entry& entry)
{
    // Works for any struct with these two members, so the four parsers that read announcements
    // share one rule for label and text.
    entry.announcementType = announcementTypeLabelOf(content);
    entry.speechText = dataText(content);
}

}  // namespace

// Numbers count from zero in the data and from one on screen: 0 gives "Flight Mode 1". The largest
// value, 9223372036854775807, gives 9223372036854775808, which a signed addition could not produce
// without overflowing.
QString generatedFlightModeName(std::int64_t number)
{
    // The successor of the largest number does not fit; count it unsigned.
    const QString successor = number == std::numeric_limits<std::int64_t>::max()
                                  ? QString::number(static_cast<std::uint64_t>(number) + 1U)
                                  : QString::number(number + 1);
    return QStringLiteral("Flight Mode ") + successor;
}

std::vector<FlightModeEntry> parseFlightModes(const ISPMDocument& document)
{
    std::vector<FlightModeEntry> result;
    const SetupJson* entries = sectionEntries(document, "SpokenFlightModes");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        FlightModeEntry mode;
        // The number must be read before the name, because the fallback name is built from it. An
        // entry with neither gets number 0 and so the name "Flight Mode 1"; several such entries
        // share that name.
        mode.number = integerMember(entry, "FlightModeNumber").value_or(0);
        const auto name = stringMember(entry, "FlightModeDisplayName");
        mode.displayName = name ? *name : generatedFlightModeName(mode.number);
        mode.enabled = flagMember(entry, "Enable").value_or(false);
        readAnnouncement(objectOrEmpty(entry, "FlightModeReports"), mode);
        result.push_back(std::move(mode));
    }
    return result;
}

AudioColumnSet<FlightModeEntry> flightModeColumns()
{
    using E = FlightModeEntry;
    return reportRowColumns<E>({QStringLiteral("Flight Mode"), QStringLiteral("Speech Text")}, 160, &E::displayName,
                               &E::enabled, &E::announcementType, &E::speechText);
}

QString bindingAlertName(std::size_t position)
{
    static const char* const names[] = {"Binding", "Bind Complete", "Telemetry", "Bind Failed"};
    // The bounds check guards the array access. Positions 0 to 3 take a fixed name, and position 4
    // continues the count as "Alert 5".
    if (position < std::size(names)) return QString::fromLatin1(names[position]);
    return QStringLiteral("Alert %1").arg(static_cast<qulonglong>(position) + 1);
}

std::vector<BindingAlertEntry> parseBindingAlerts(const ISPMDocument& document)
{
    std::vector<BindingAlertEntry> result;
    const SetupJson* entries = sectionEntries(document, "BindingAlerts");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        BindingAlertEntry alert;
        // The result's size before the push equals this entry's position, since each entry adds
        // exactly one alert. Skipping an entry here would shift the names of all that follow.
        alert.name = bindingAlertName(result.size());
        alert.enabled = flagMember(entry, "Enable").value_or(false);
        readAnnouncement(objectOrEmpty(entry, "ReportData"), alert);
        result.push_back(std::move(alert));
    }
    return result;
}

AudioColumnSet<BindingAlertEntry> bindingAlertColumns()
{
    using E = BindingAlertEntry;
    return reportRowColumns<E>({QStringLiteral("Alert"), QStringLiteral("Speech Text")}, 140, &E::name, &E::enabled,
                               &E::announcementType, &E::speechText);
}

std::vector<ModelStartEntry> parseModelStartAlerts(const ISPMDocument& document)
{
    std::vector<ModelStartEntry> result;
    const SetupJson* audio = nonEmptyAudioEvent(document);
    // A missing audio section and a missing warning list both end as null here, so one check
    // covers them.
    const SetupJson* lists = audio ? objectMember(*audio, "ModelStartWarningList") : nullptr;
    if (!lists) return result;

    struct List {
        const char* key;
        const char* category;
        const char* nameKey;
        const char* attributeKey;
        const char* contentKey;
    };
    // Each kind of input stores the same facts under its own member names. This table holds those
    // names, so a single loop reads all three lists, and its order decides the order of the rows.
    static constexpr List order[] = {
        {"AnalogInputList", "Analog Input", "AnalogInputName", "AssociatedAttributeAnalog", "AnalogInputContent"},
        {"ServoOutputList", "Servo Output", "ServoOutputName", "AssociatedAttributeServo", "ServoOutputContent"},
        {"SwitchList", "Switch", "SwitchName", "AssociatedAttributeSwitch", "SwitchContent"},
    };
    for (const List& list : order) {
        const SetupJson* entries = objectArrayMember(*lists, list.key);
        // A missing list is passed over on its own; the remaining ones are still read.
        if (!entries) continue;
        for (const SetupJson& entry : *entries) {
            ModelStartEntry alert;
            alert.category = QString::fromLatin1(list.category);
            alert.inputName = stringMember(entry, list.nameKey).value_or(QStringLiteral("Unknown"));
            alert.enabled = flagMember(entry, "Enable").value_or(false);
            // "Thrashold" is the transmitter's spelling.
            alert.threshold =
                thresholdText(numberMember(objectOrEmpty(entry, list.attributeKey), "Thrashold").value_or(0.0),
                              std::numeric_limits<double>::infinity());
            readAnnouncement(objectOrEmpty(entry, list.contentKey), alert);
            result.push_back(std::move(alert));
        }
    }
    return result;
}

AudioColumnSet<ModelStartEntry> modelStartColumns()
{
    using E = ModelStartEntry;
    // Columns that need more than the defaults are built first as named values, then moved into
    // the list below, so they must not be used after that.
    ColumnDef<E> category = audioTextColumn<E>(
        QStringLiteral("Category"), 100, AudioColumnAlignment::leading, [](const E& e) { return e.category; },
        AudioCellStyle::captionSecondary);
    ColumnDef<E> threshold = audioTextColumn<E>(
        QStringLiteral("Threshold"), 72, AudioColumnAlignment::trailing, [](const E& e) { return e.threshold; },
        AudioCellStyle::captionMonospaced);
    // The type is indented like the speech column.
    ColumnDef<E> type = audioTextColumn<E>(QStringLiteral("Type"), 56, AudioColumnAlignment::leading,
                                           [](const E& e) { return e.announcementType; });
    type.indent = 8;
    type.style = AudioCellStyle::captionSecondary;
    return audioColumns<E>({std::move(category),
                            audioTextColumn<E>(QStringLiteral("Input"), 120, AudioColumnAlignment::leading,
                                               [](const E& e) { return e.inputName; }),
                            audioEnabledColumn<E>([](const E& e) { return e.enabled; }), std::move(threshold),
                            std::move(type), audioSpeechColumn<E>([](const E& e) { return e.speechText; })});
}

std::optional<PreflightEntry> parsePreflight(const ISPMDocument& document)
{
    const SetupJson* audio = nonEmptyAudioEvent(document);
    const SetupJson* checklist = audio ? objectMember(*audio, "PreflightCheckLists") : nullptr;
    // No checklist object gives nullopt, while a checklist without usable items gives an entry
    // with an empty list; callers can tell the two apart.
    if (!checklist) return std::nullopt;
    PreflightEntry entry;
    entry.enabled = flagMember(*checklist, "Enable").value_or(false);
    if (const SetupJson* items = objectArrayMember(*checklist, "CReports")) {
        for (const SetupJson& item : *items) {
            const auto text = stringMember(item, "data");
            // Items without text are dropped, so "Flaps", "", "Fuel" become two rows numbered 1
            // and 2.
            if (text && !text->isEmpty()) entry.items.append(*text);
        }
    }
    return entry;
}

QString preflightStatusText(const PreflightEntry& entry)
{
    return entry.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

QString preflightNoItemsText() { return QStringLiteral("No checklist items configured."); }

AudioColumnSet<QString> preflightItemColumns()
{
    // The row is the text itself, so the accessor just returns it.
    ColumnDef<QString> speech = audioSpeechColumn<QString>([](const QString& item) { return item; });
    speech.indent = 0;
    return audioColumns<QString>({audioNumberColumn<QString>(), std::move(speech)});
}

std::vector<TimerEntry> parseTimerReports(const ISPMDocument& document)
{
    std::vector<TimerEntry> result;
    const SetupJson* timers = sectionEntries(document, "TimerReportList");
    if (!timers) return result;
    // Rows follow the order of this table. The first string is the lookup key, whose
    // capitalisation matters ("oneMinute" starts in lower case); the second is only shown.
    static constexpr std::pair<const char*, const char*> eventLabels[] = {
        {"TimerStart", "Timer Start"},   {"TimerStop", "Timer Stop"},
        {"TimerReset", "Timer Reset"},   {"EveryMinuteDown", "Every Minute"},
        {"oneMinute", "One Minute"},     {"ThirtySeconds", "30 Seconds"},
        {"TwentySeconds", "20 Seconds"}, {"TenSectoOneSec", "10s to 1s Countdown"},
    };
    for (const SetupJson& timer : *timers) {
        TimerEntry entry;
        for (const auto& [key, label] : eventLabels) {
            const SetupJson* event = objectMember(timer, key);
            // An event the timer doesn't have makes no row, whereas one that lacks only its
            // content still gets a row with its label.
            if (!event) continue;
            TimerEventRow row;
            row.label = QString::fromLatin1(label);
            readAnnouncement(objectOrEmpty(*event, "_IContent"), row);
            entry.events.push_back(std::move(row));
        }
        // Added even when no event was found, because titles come from the position: dropping an
        // empty second timer would turn "Timer 3" into "Timer 2".
        result.push_back(std::move(entry));
    }
    return result;
}

QString timerTitle(std::size_t position)
{
    // The cast gives arg() one definite integer type, whatever type std::size_t is on the
    // platform. Position 0 gives "Timer 1".
    return QStringLiteral("Timer %1").arg(static_cast<qulonglong>(position) + 1);
}

AudioColumnSet<TimerEventRow> timerEventColumns()
{
    using E = TimerEventRow;
    ColumnDef<E> type = audioTextColumn<E>(
        QStringLiteral("Type"), 56, AudioColumnAlignment::leading, [](const E& e) { return e.announcementType; },
        AudioCellStyle::captionSecondary);
    // There is no enabled column here, since a timer event row carries no such flag.
    return audioColumns<E>({audioTextColumn<E>(QStringLiteral("Event"), 160, AudioColumnAlignment::leading,
                                               [](const E& e) { return e.label; }),
                            std::move(type), audioSpeechColumn<E>([](const E& e) { return e.speechText; })});
}

}  // namespace veltrana::app

/*
 * Loads a model setup from JSON, answers questions about it and applies small edits to it. load
 * keeps the whole tree in rawJSON_ and copies summary fields out of it; the servo, audio and
 * switch queries read the tree afresh on each call. Edits change the tree in place and raise the
 * unsaved flag, so members the class does not know stay in what jsonText writes. Missing fields
 * get defaults on reading, while edits give up silently when the tree does not have the shape they
 * need or when editRefusal_ is set.
 */
#include "model/setup/ISPMDocument.hpp"

#include "model/setup/AudioTab.hpp"

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;

namespace {

// Limits for an edited curve point: a requested 3000 is stored as 2047 and -5000 as -2048.
constexpr std::int64_t curveValueMin = -2048;
constexpr std::int64_t curveValueMax = 2047;
// The type given to positions that have no text; updateSpeechText treats it as free to be replaced
// by the voice type.
constexpr std::int64_t noAnnouncement = 12;
constexpr std::int64_t voiceAnnouncement = 2;

QString descriptionOf(ISPMError::Kind kind, const QString& payload)
{
    switch (kind) {
    case ISPMError::Kind::invalidFormat: return QStringLiteral("Invalid ISPM format: ") + payload;
    case ISPMError::Kind::fileNotFound: return QStringLiteral("File not found: ") + payload;
    case ISPMError::Kind::saveFailed: return QStringLiteral("Save failed: ") + payload;
    }
    return payload;
}

// The size is capped before narrowing, so a huge array reports INT_MAX instead of a wrapped,
// possibly negative count.
int countOf(const SetupJson& array) { return static_cast<int>(std::min<std::size_t>(array.size(), INT_MAX)); }

int arrayCount(const SetupJson& object, std::string_view key)
{
    const SetupJson* array = arrayMember(object, key);
    return array ? countOf(*array) : 0;
}

// Flight-mode names ordered by the integer value of their keys; a key that is
// no decimal integer counts as 0. One value that is not text makes the whole
// object unread.
QStringList orderedFlightModeNames(const SetupJson& rawJSON)
{
    const SetupJson* names = objectMember(rawJSON, "FlightModeDisplayName");
    if (!names) return {};
    std::vector<std::pair<std::int64_t, QString>> entries;
    for (auto it = names->begin(); it != names->end(); ++it) {
        if (!it.value().is_string()) return {};
        entries.emplace_back(parseDecimalInteger(it.key()).value_or(0),
                             QString::fromStdString(it.value().get_ref<const std::string&>()));
    }
    // Sorting by number puts "10" after "9", which text order would not. The sort is stable so
    // that names with equal keys, such as several non-numeric ones counted as 0, keep the order in
    // which the object lists them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    QStringList result;
    for (auto& entry : entries) result << std::move(entry.second);
    return result;
}

// An unset volume written as the file writes its volumes: -1.0 when the
// switch reports already hold one with a fraction part, else -1.
SetupJson unsetVolumeLike(const SetupJson& reportList)
{
    for (const SetupJson& entry : reportList) {
        const SetupJson* positions = entry.is_object() ? member(entry, "Reports") : nullptr;
        if (!positions || !positions->is_array()) continue;
        for (const SetupJson& position : *positions) {
            const SetupJson* volume = position.is_object() ? member(position, "Volume") : nullptr;
            // The first numeric volume found decides for the whole list: 80.0 leads to -1.0, and
            // 80 leads to -1.
            if (volume && volume->is_number()) return volume->is_number_float() ? SetupJson(-1.0) : SetupJson(-1);
        }
    }
    return SetupJson(-1);
}

SetupJson emptyPosition(const SetupJson& volume)
{
    return SetupJson{{"data", ""}, {"type", noAnnouncement}, {"Volume", volume}};
}

// Present with a value other than null and not of the wanted shape: an edit
// must not replace it, or saving would lose what the file holds there.
bool blocksEdit(const SetupJson* value, bool (*hasShape)(const SetupJson&))
{
    return value && !value->is_null() && !hasShape(*value);
}

bool isObject(const SetupJson& value) { return value.is_object(); }

// Gives nothing for an entry without a usable EventId. switchReports then leaves the entry out,
// and updateSpeechText cannot match it, since an empty optional equals no id.
std::optional<std::int64_t> associatedEventId(const SetupJson& entry)
{
    const SetupJson* associated = objectMember(entry, "AssociatedSwitch");
    return associated ? integerMember(*associated, "EventId") : std::nullopt;
}

}  // namespace

// The base class gets the full description as UTF-8 for what(), while the kind and the bare
// payload are kept so that a handler can tell the cases apart without parsing text.
ISPMError::ISPMError(Kind kind, const QString& payload)
    : std::runtime_error(descriptionOf(kind, payload).toStdString()), kind_(kind), payload_(payload)
{
}

QString ISPMError::description() const { return descriptionOf(kind_, payload_); }

// An exception from load leaves the constructor, so no document exists for a file whose root is
// not a JSON object.
ISPMDocument::ISPMDocument(const QUrl& url, QObject* parent) : QObject(parent), sourceURL_(url)
{
    const std::string bytes = readFileBytes(QFile::encodeName(url.toLocalFile()).toStdString(), kConfigurationFileSizeLimit);
    load(bytes);
}

ISPMDocument::ISPMDocument(std::string_view bytes, const QUrl& url, QObject* parent)
    : QObject(parent), sourceURL_(url)
{
    load(bytes);
}

ISPMDocument::~ISPMDocument() = default;

// Reads just the name, without building a document. Standard exceptions from reading or parsing
// end up as "no name", so a caller cannot tell an unreadable file from one without a name.
std::optional<QString> ISPMDocument::storedModelName(const QString& path)
{
    try {
        const SetupJson json =
            parseJsonDocument(readFileBytes(QFile::encodeName(path).toStdString(), kConfigurationFileSizeLimit));
        if (!json.is_object()) return std::nullopt;
        std::optional<QString> name = stringMember(json, "Name");
        // Trimming serves the blank test alone; a name such as " Cub " is returned with its
        // spaces.
        if (name && name->trimmed().isEmpty()) return std::nullopt;
        return name;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ISPMDocument::load(std::string_view bytes)
{
    // The engine's reader refuses non-UTF-8 text and nesting beyond its depth
    // limit, so no file can exhaust the stack of the readers below.
    SetupJson json = parseJsonDocument(bytes);
    // The root is checked while the tree is still a local value, so rawJSON_ is replaced only by
    // an object. The member lookups here and in the other methods rely on that.
    if (!json.is_object()) throw ISPMError(ISPMError::Kind::invalidFormat, QStringLiteral("File is not a JSON dictionary"));
    rawJSON_ = std::move(json);
    // Judged from the original bytes, which the parsed tree can no longer reproduce exactly. When
    // this is set, updateSpeechText and both curve updates return without changing anything.
    editRefusal_ = contentChangedByRewrite(bytes);

    version_ = integerMember(rawJSON_, "Version").value_or(0);
    generator_ = stringMember(rawJSON_, "Generator").value_or(QStringLiteral("Unknown"));
    modelName_ = stringMember(rawJSON_, "Name").value_or(QStringLiteral("Unnamed Model"));
    modelId_ = stringMember(rawJSON_, "Id").value_or(QString());
    // A missing category must not become 0, which categoryName shows as Airplane; -1 comes out as
    // "Unknown (-1)".
    category_ = integerMember(rawJSON_, "Category").value_or(-1);
    sortOrder_ = integerMember(rawJSON_, "SortOrder").value_or(0);
    modelImage_ = stringMember(rawJSON_, "Image").value_or(QString());
    monitorChannelCount_ = stringMember(rawJSON_, "MonitorChannelCount").value_or(QStringLiteral("0"));
    modelNoteText_ = trimmedSpacesAndTabs(stringMember(rawJSON_, "ModelNoteText").value_or(QString()));

    // Without a CPCache object these members keep their initial values, so an absent section is no
    // load error.
    if (const SetupJson* cpCache = objectMember(rawJSON_, "CPCache")) {
        aircraftType_ = integerMember(*cpCache, "AircraftType");
        stickMode_ = integerMember(*cpCache, "StickMode");
        outputChannelCount_ = integerMember(*cpCache, "OutputChannelCount");
        servoCount_ = arrayCount(*cpCache, "Servo");
        mixCount_ = arrayCount(*cpCache, "PMix");
        drExpoCount_ = arrayCount(*cpCache, "DrExpo");
    }
    flightModeNames_ = orderedFlightModeNames(rawJSON_);
    if (const SetupJson* audio = objectMember(rawJSON_, "AudioEvent")) timerCount_ = arrayCount(*audio, "TimerReportList");
    if (const SetupJson* telemetry = objectMember(rawJSON_, "telemetryConfiguration")) {
        sensorCount_ = arrayCount(*telemetry, "SensorList");
    }
}

// Swaps the tree alone. The summary fields, editRefusal_ and the unsaved flag stay as they were,
// so a caller that needs the flag raised must do so itself. A value that is not an object is
// ignored, which keeps the root an object.
void ISPMDocument::setRawJSON(SetupJson json)
{
    if (json.is_object()) rawJSON_ = std::move(json);
}

std::string ISPMDocument::jsonText() const { return AtomicFileWriter::jsonText(rawJSON_); }

void ISPMDocument::setSourceURL(const QUrl& url)
{
    // Setting the same address again emits nothing, so listeners run on real changes only.
    if (url == sourceURL_) return;
    sourceURL_ = url;
    emit sourceURLChanged();
}

void ISPMDocument::setHasUnsavedChanges(bool changed)
{
    // Repeated edits reach this with true each time, but the signal goes out just on the first one
    // after the flag was cleared.
    if (changed == hasUnsavedChanges_) return;
    hasUnsavedChanges_ = changed;
    emit hasUnsavedChangesChanged();
}

QString ISPMDocument::categoryName() const
{
    switch (category_) {
    case 0: return QStringLiteral("Airplane");
    case 1: return QStringLiteral("Helicopter");
    default: return QStringLiteral("Unknown (%1)").arg(category_);
    }
}

QString ISPMDocument::stickModeDescription() const
{
    // An absent mode and an unlisted one read differently: absent gives "Unknown", while 3 gives
    // "Mode 3".
    if (!stickMode_) return QStringLiteral("Unknown");
    switch (*stickMode_) {
    case 1: return QStringLiteral("Mode 1 (Throttle Right)");
    case 2: return QStringLiteral("Mode 2 (Throttle Left)");
    default: return QStringLiteral("Mode %1").arg(*stickMode_);
    }
}

QString ISPMDocument::fileName() const { return sourceURL_.fileName(); }

// The file name steps in for a name stored as empty text; a missing name was already replaced by
// "Unnamed Model" in load.
QString ISPMDocument::displayName() const { return modelName_.isEmpty() ? fileName() : modelName_; }

// The pointer leads into rawJSON_, so it must not be kept across an edit or setRawJSON.
const SetupJson* ISPMDocument::audioEventRaw() const { return objectMember(rawJSON_, "AudioEvent"); }

std::vector<AudioEventSummaryEntry> ISPMDocument::audioEventSummary() const
{
    std::vector<AudioEventSummaryEntry> summary;
    const SetupJson* audio = audioEventRaw();
    if (!audio) return summary;
    for (AudioTab tab : allAudioTabs()) {
        const QString key = audioTabEventKey(tab);
        const SetupJson* section = member(*audio, key.toStdString());
        // Absent sections are left out of the summary, but one that is neither an array of objects
        // nor an object is still listed, with a count of 0.
        if (!section) continue;
        int count = 0;
        if (isArrayOfObjects(*section)) {
            count = countOf(*section);
        } else if (section->is_object()) {
            count = 1;
        }
        // The caption's line feed becomes a space, so "Switch\nChange" is listed as "Switch
        // Change".
        summary.push_back({key, audioTabLabel(tab).replace(u'\n', u' '), count});
    }
    return summary;
}

std::vector<NamedServo> ISPMDocument::namedServos() const
{
    std::vector<NamedServo> result;
    const SetupJson* cpCache = objectMember(rawJSON_, "CPCache");
    const SetupJson* servos = cpCache ? objectArrayMember(*cpCache, "Servo") : nullptr;
    if (!servos) return result;
    int channel = 0;
    for (const SetupJson& servo : *servos) {
        // Counted before any servo is skipped, so the channel is the 1-based place in the array:
        // if only the third servo qualifies, it is still channel 3.
        ++channel;
        // A missing flag is an empty optional, which differs from 1, so such servos are skipped as
        // well.
        if (integerMember(servo, "UseManualName") != 1) continue;
        const auto shortName = stringMember(servo, "NameShort");
        const auto longName = stringMember(servo, "NameLong");
        if (!shortName || !longName) continue;
        const QString trimmedShort = trimmedSpacesAndTabs(*shortName);
        // A blank short name drops the servo, whereas a blank long name is kept as empty text.
        if (trimmedShort.isEmpty()) continue;
        result.push_back({channel, trimmedShort, trimmedSpacesAndTabs(*longName)});
    }
    return result;
}

std::vector<SwitchReport> ISPMDocument::switchReports() const
{
    // A later entry for the same control replaces an earlier one.
    std::map<std::int64_t, const SetupJson*> entries;
    const SetupJson* audio = audioEventRaw();
    if (const SetupJson* reports = audio ? objectArrayMember(*audio, "SwitchReports") : nullptr) {
        for (const SetupJson& entry : *reports) {
            // The map borrows pointers into rawJSON_, which stays unchanged for the length of this
            // const method.
            if (const auto eventId = associatedEventId(entry)) entries[*eventId] = &entry;
        }
    }

    std::vector<SwitchReport> result;
    // The known controls drive the result: each gets one report, in lookup order, whether or not
    // the file mentions it. Entries for ids outside this list do not appear.
    for (const ControlDescriptor& control : EventIdLookup::allControls()) {
        SwitchReport report;
        report.eventId = control.id;
        report.controlName = control.name;
        report.controlPositions = control.positions;
        report.controlCategory = control.category;
        const auto found = entries.find(control.id);
        if (found != entries.end()) {
            const SetupJson& entry = *found->second;
            report.configured = true;
            report.enabled = flagMember(entry, "Enable").value_or(false);
            // For a configured control the positions come from the file, not from the descriptor:
            // two stored positions give two rows even if the control has three. Without a readable
            // "Reports" array the list stays empty.
            if (const SetupJson* positions = objectArrayMember(entry, "Reports")) {
                int index = 0;
                for (const SetupJson& position : *positions) {
                    report.positions.push_back(
                        {index++, stringMember(position, "data").value_or(QString()),
                         announcementTypeFromRawValue(integerMember(position, "type").value_or(0)),
                         numberMember(position, "Volume").value_or(-1.0)});
                }
            }
        } else {
            // An unconfigured control gets one blank row for each of its positions, so a view can
            // show them before anything is stored.
            for (int index = 0; index < control.positions; ++index) {
                report.positions.push_back({index, {}, AnnouncementType::none, -1.0});
            }
        }
        result.push_back(std::move(report));
    }
    return result;
}

// Works in two phases. The first inspects the tree through const pointers and finds the control's
// entry; the second writes. All refusals lie in the first phase, so a refused edit leaves neither
// a half-made section nor a raised unsaved flag.
void ISPMDocument::updateSpeechText(std::int64_t eventId, std::int64_t positionIndex, const QString& newText)
{
    if (positionIndex < 0 || editRefusal_) return;

    // Refuse before changing anything when a level holds something other
    // than what the edit would write there.
    const SetupJson* audio = member(rawJSON_, "AudioEvent");
    if (blocksEdit(audio, isObject)) return;
    const SetupJson* reports = audio ? member(*audio, "SwitchReports") : nullptr;
    if (blocksEdit(reports, isArrayOfObjects)) return;
    std::optional<std::size_t> entryIndex;
    if (reports && reports->is_array()) {
        // The last entry of a control is the one the switch reports show.
        for (std::size_t i = reports->size(); i-- > 0;) {
            if (associatedEventId((*reports)[i]) == eventId) {
                entryIndex = i;
                break;
            }
        }
    }
    // A null or missing "Reports" passes this test and is replaced by a fresh array further down.
    if (entryIndex && blocksEdit(member((*reports)[*entryIndex], "Reports"), isArrayOfObjects)) return;

    // operator[] adds a missing key as null, which the next line turns into an object. After the
    // checks above, nothing but null can be overwritten here.
    SetupJson& audioObject = rawJSON_["AudioEvent"];
    if (!audioObject.is_object()) audioObject = SetupJson::object();
    SetupJson& reportList = audioObject["SwitchReports"];
    if (!reportList.is_array()) reportList = SetupJson::array();
    const std::string text = newText.toStdString();
    const auto index = static_cast<std::size_t>(positionIndex);
    const SetupJson unsetVolume = unsetVolumeLike(reportList);

    if (entryIndex) {
        SetupJson& positions = reportList[*entryIndex]["Reports"];
        if (!positions.is_array()) positions = SetupJson::array();
        while (positions.size() <= index) positions.push_back(emptyPosition(unsetVolume));
        // The reference is taken after the padding, because push_back may move the elements. Index
        // 2 in an entry with one position first adds two empty ones, making three.
        SetupJson& position = positions[index];
        position["data"] = text;
        const SetupJson* type = member(position, "type");
        const auto typeValue = type ? asInteger(*type) : std::nullopt;
        // New text on a position of type 12 or 0 switches it to the voice type; another type
        // already chosen stays. Clearing the text leaves the type alone.
        if (!text.empty() && (typeValue == noAnnouncement || typeValue == 0)) position["type"] = voiceAnnouncement;
    } else {
        // A new entry is created with all of the control's positions: text for index 1 of a
        // three-position control gives the types 12, 2, 12.
        const int positionCount = EventIdLookup::control(eventId).positions;
        SetupJson positions = SetupJson::array();
        for (int p = 0; p < positionCount; ++p) {
            SetupJson position = emptyPosition(unsetVolume);
            if (static_cast<std::size_t>(p) == index) {
                position["data"] = text;
                position["type"] = text.empty() ? noAnnouncement : voiceAnnouncement;
            }
            positions.push_back(std::move(position));
        }
        // The id is nested the way associatedEventId reads it, so the next edit of this control
        // finds this entry instead of adding a second one.
        reportList.push_back(SetupJson{{"AssociatedSwitch", SetupJson{{"EventId", eventId}}},
                                       {"Enable", true},
                                       {"Reports", std::move(positions)}});
    }
    setHasUnsavedChanges(true);
}

// Resolves a mix id and a curve index to the curve inside rawJSON_, or null if a step on the way
// is missing or misshapen. It goes through find instead of operator[], so a failed lookup adds no
// keys. The result is writable and belongs to the tree.
SetupJson* ISPMDocument::curveObject(const QString& mixId, std::int64_t curveIndex)
{
    if (curveIndex < 0) return nullptr;
    auto cpCache = rawJSON_.find("CPCache");
    if (cpCache == rawJSON_.end() || !cpCache->is_object()) return nullptr;

    SetupJson* mix = nullptr;
    if (mixId.startsWith(QLatin1String("pmix_"))) {
        // Both prefixes are five characters long, so mid(5) leaves the rest: "pmix_2" selects the
        // third element of "PMix".
        const auto index = parseDecimalInteger(mixId.mid(5).toStdString());
        auto mixes = cpCache->find("PMix");
        if (!index || *index < 0 || mixes == cpCache->end() || !isArrayOfObjects(*mixes)) return nullptr;
        if (static_cast<std::uint64_t>(*index) >= mixes->size()) return nullptr;
        mix = &(*mixes)[static_cast<std::size_t>(*index)];
    } else if (mixId.startsWith(QLatin1String("acro_"))) {
        auto acro = cpCache->find("Acro");
        if (acro == cpCache->end() || !acro->is_object()) return nullptr;
        // Here the remainder is a member name of the "Acro" object, not a number.
        auto found = acro->find(mixId.mid(5).toStdString());
        if (found == acro->end() || !found->is_object()) return nullptr;
        mix = &*found;
    } else {
        return nullptr;
    }

    auto curves = mix->find("Curve");
    if (curves == mix->end() || !isArrayOfObjects(*curves)) return nullptr;
    if (static_cast<std::uint64_t>(curveIndex) >= curves->size()) return nullptr;
    return &(*curves)[static_cast<std::size_t>(curveIndex)];
}

void ISPMDocument::updateMixCurveYValue(const QString& mixId, std::int64_t curveIndex, std::int64_t pointIndex,
                                        std::int64_t newYValue)
{
    SetupJson* curve = curveObject(mixId, curveIndex);
    if (!curve || curve->empty() || pointIndex < 0 || editRefusal_) return;
    auto yValues = curve->find("YValues");
    if (yValues == curve->end() || !yValues->is_array()) return;
    // One value that is not an integer refuses the whole edit, so no clamped integer is mixed into
    // a list of another kind.
    if (!std::all_of(yValues->begin(), yValues->end(), [](const SetupJson& y) { return asInteger(y).has_value(); })) {
        return;
    }
    // An index past the end is ignored; this edit changes existing points and does not lengthen
    // the curve.
    if (static_cast<std::uint64_t>(pointIndex) >= yValues->size()) return;
    (*yValues)[static_cast<std::size_t>(pointIndex)] = std::clamp(newYValue, curveValueMin, curveValueMax);
    setHasUnsavedChanges(true);
}

// Stores the mode as given, with no range check, and adds the key if the curve has none yet.
void ISPMDocument::updateMixCurveCurveMode(const QString& mixId, std::int64_t curveIndex, std::int64_t newCurveMode)
{
    SetupJson* curve = curveObject(mixId, curveIndex);
    if (!curve || editRefusal_) return;
    (*curve)["CurveMode"] = newCurveMode;
    setHasUnsavedChanges(true);
}

}  // namespace veltrana::app

/*
 * Holds the lookups and text rules that the audio tabs use to turn setup JSON into display
 * strings, plus the texts shown when a tab has no rows. The lookups build on each other: a section
 * is reached through the non-empty audio object, and an event id through an object that may be
 * replaced by an empty one. Absence thus travels down as a null pointer or an empty object and
 * ends as a neutral value such as 0, "None" or an empty string. The returned JSON pointers refer
 * into the document and are not owned by the caller.
 */
#include "model/audio/AudioReading.hpp"

#include "model/setup/ISPMDocument.hpp"

#include "Core/Support/Format.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;

namespace audio_reading {

const SetupJson* nonEmptyAudioEvent(const ISPMDocument& document)
{
    const SetupJson* audio = document.audioEventRaw();
    // An empty object counts as absent, so callers need a single null check for both cases.
    return audio && !audio->empty() ? audio : nullptr;
}

// Null covers both a missing audio object and an unusable section, so callers can't tell the two
// apart. An array that is present but empty is a different case for them only in that their loop
// runs zero times.
const SetupJson* sectionEntries(const ISPMDocument& document, std::string_view key)
{
    const SetupJson* audio = nonEmptyAudioEvent(document);
    return audio ? objectArrayMember(*audio, key) : nullptr;
}

const SetupJson& objectOrEmpty(const SetupJson& object, std::string_view key)
{
    // Static, because the function returns a reference that must outlive the call. It also lets
    // calls be nested: looking up a member in the shared empty object just yields the empty object
    // again. When the member exists, the reference points into `object` and lives no longer than
    // it does.
    static const SetupJson empty = SetupJson::object();
    const SetupJson* value = objectMember(object, key);
    return value ? *value : empty;
}

QString speechListText(const SetupJson& entry, std::string_view key)
{
    QStringList texts;
    if (const SetupJson* items = objectArrayMember(entry, key)) {
        for (const SetupJson& item : *items) {
            const auto text = stringMember(item, "data");
            // Skipping empty texts before the join avoids stray separators: "Gear", "" and "Down"
            // give "Gear; Down", not "Gear; ; Down".
            if (text && !text->isEmpty()) texts.append(*text);
        }
    }
    return texts.join(QStringLiteral("; "));
}

QString announcementTypeLabel(AnnouncementType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // enumerator without a label. The none case, and a value outside the enumerators, reach the
    // return after the switch.
    switch (type) {
    case AnnouncementType::tone: return QStringLiteral("Tone");
    case AnnouncementType::voice: return QStringLiteral("Voice");
    case AnnouncementType::vibration: return QStringLiteral("Vibration");
    case AnnouncementType::analogThreshold: return QStringLiteral("Analog");
    case AnnouncementType::alarmTone: return QStringLiteral("Alarm");
    case AnnouncementType::none: break;
    }
    return QStringLiteral("None");
}

QString announcementTypeLabelOf(const SetupJson& item)
{
    const auto raw = integerMember(item, "type");
    // A missing or non-integer type skips the conversion and goes straight to the none label.
    return announcementTypeLabel(raw ? announcementTypeFromRawValue(*raw) : AnnouncementType::none);
}

QString dataText(const SetupJson& item) { return stringMember(item, "data").value_or(QString()); }

std::int64_t associatedEventIdOf(const SetupJson& entry, std::string_view key)
{
    // A missing object and an object without the id both end in 0, so 0 can't be taken as proof
    // that the file holds an id.
    return integerMember(objectOrEmpty(entry, key), "EventId").value_or(0);
}

QString controlNameOf(const SetupJson& entry, std::string_view key)
{
    // Id 0 from a missing association is looked up like another id, so the result is whatever name
    // the lookup gives for 0.
    return EventIdLookup::control(associatedEventIdOf(entry, key)).name;
}

QString thresholdText(double value, double wholeBelow)
{
    // The limit is exclusive and applies to the magnitude. With wholeBelow at 100000, 12 gives
    // "12", -5 gives "-5", 12.5 gives "12.5", and 100000 gives "100000.0" although it is whole.
    const bool whole = std::abs(value) < wholeBelow && value == std::trunc(value);
    return QString::fromStdString(whole ? cformat("%.0f", value) : cformat("%.1f", value));
}

QString enabledSymbolName(bool enabled)
{
    return enabled ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

}  // namespace audio_reading

namespace {

// Plain pointers to string literals, which last for the whole run; the conversion to QString
// happens only when a placeholder is requested.
struct PlaceholderTexts {
    const char* icon;
    const char* noDocumentTitle;
    const char* noDocumentDescription;
    // Two tabs, trainer state and pre-flight, repeat their normal title here instead of a "No ..."
    // text.
    const char* emptyTitle;
    const char* emptyDescription;
};

const PlaceholderTexts& placeholderTexts(AudioTab tab)
{
    // Indexed by the tab's position in the strip.
    static const PlaceholderTexts texts[] = {
        {"switch.2", "Switch Change Reports", "Open an .ispm file to view switch change audio reports.",
         "No Switch Change Reports", "This model has no switch change audio reports configured."},
        {"text.bubble", "Custom Reports", "Open an .ispm file to view custom audio reports.", "No Custom Reports",
         "This model has no custom audio reports configured."},
        {"hand.tap", "Touch Switch Reports", "Open an .ispm file to view touch switch reports.",
         "No Touch Switch Reports", "This model has no touch switch audio reports configured."},
        {"slider.horizontal.3", "Trim Reports", "Open an .ispm file to view trim reports.", "No Trim Reports",
         "This model has no trim audio reports configured."},
        {"exclamationmark.triangle", "Telemetry Warnings", "Open an .ispm file to view telemetry warnings.",
         "No Telemetry Warnings", "This model has no telemetry warnings configured."},
        {"arrow.up.and.down", "Stepping Reports", "Open an .ispm file to view stepping reports.",
         "No Stepping Reports", "This model has no stepping audio reports configured."},
        {"person.2", "Trainer State Reports", "Open an .ispm file to view trainer state reports.",
         "Trainer State Reports", "This model has no trainer state audio configuration."},
        {"circle.dotted", "Center Tone", "Open an .ispm file to view center tone settings.", "No Center Tones",
         "This model has no center tone settings configured."},
        {"exclamationmark.shield", "Model Start Alerts", "Open an .ispm file to view model start alerts.",
         "No Model Start Alerts", "This model has no model start warnings configured."},
        {"checklist", "Pre-Flight Checklist", "Open an .ispm file to view the pre-flight checklist.",
         "Pre-Flight Checklist", "This model has no pre-flight checklist configured."},
        {"megaphone", "Spoken Flight Mode", "Open an .ispm file to view flight mode announcements.",
         "No Flight Mode Announcements", "This model has no spoken flight mode reports configured."},
        {"link", "Binding Alerts", "Open an .ispm file to view binding alerts.", "No Binding Alerts",
         "This model has no binding alert audio configured."},
        {"clock.badge.checkmark", "Timer Reports", "Open an .ispm file to view timer reports.", "No Timer Reports",
         "This model has no timer audio reports configured."},
    };
    // Guards the number of rows only. Swapping two rows still compiles, so the order must be kept
    // in step with AudioTab by hand.
    static_assert(std::size(texts) == 13);
    // The enum value is used directly as the index, so `tab` must have a value from 0 to 12.
    return texts[static_cast<std::size_t>(tab)];
}

}  // namespace

AudioTabPlaceholderText audioNoDocumentPlaceholder(AudioTab tab)
{
    const PlaceholderTexts& t = placeholderTexts(tab);
    // The order is title, icon, description. All three are QStrings, so a swapped pair would
    // compile and show in the wrong place.
    return {QString::fromUtf8(t.noDocumentTitle), QString::fromUtf8(t.icon), QString::fromUtf8(t.noDocumentDescription)};
}

AudioTabPlaceholderText audioEmptyPlaceholder(AudioTab tab)
{
    const PlaceholderTexts& t = placeholderTexts(tab);
    return {QString::fromUtf8(t.emptyTitle), QString::fromUtf8(t.icon), QString::fromUtf8(t.emptyDescription)};
}

}  // namespace veltrana::app

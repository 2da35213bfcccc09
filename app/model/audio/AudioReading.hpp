#pragma once

#include "model/setup/AudioTab.hpp"
#include "model/setup/SetupJson.hpp"
#include "model/setup/SetupLookups.hpp"

#include <QString>

#include <string_view>

namespace veltrana::app {

class ISPMDocument;

// The reading rules every read-only audio tab shares. Fields are read by type
// (model/support/JsonReads.hpp): a missing member and one of another JSON type give
// the same fallback, and nothing here ever fails on a file's content.
namespace audio_reading {

// The section `key` of the document's "AudioEvent" object when it is an array
// whose elements are all objects; nullptr when "AudioEvent" is missing, is no
// object or is empty, when the section is missing, or when any element is no
// object (one bad element hides the whole section).
const SetupJson* sectionEntries(const ISPMDocument& document, std::string_view key);

// The document's "AudioEvent" object when it has members, else nullptr.
const SetupJson* nonEmptyAudioEvent(const ISPMDocument& document);

// The member `key` when it is an object, else an empty object.
const SetupJson& objectOrEmpty(const SetupJson& object, std::string_view key);

// The `data` texts of the speech items in the array member `key`, empty texts
// dropped, joined with "; ". A missing or malformed array gives "".
QString speechListText(const SetupJson& entry, std::string_view key);

// "Tone", "Voice", "Vibration", "Analog", "Alarm" or "None".
QString announcementTypeLabel(AnnouncementType type);
// The label of the integer member "type" of `item`; "None" when there is none.
QString announcementTypeLabelOf(const SetupJson& item);

// The text member "data" of `item`, else "".
QString dataText(const SetupJson& item);

// The control name of the integer "EventId" inside the object member `key`
// (id 0 when either is missing): a known control's name or "EventId <n>".
QString controlNameOf(const SetupJson& entry, std::string_view key);
// The integer "EventId" inside the object member `key`, else 0.
std::int64_t associatedEventIdOf(const SetupJson& entry, std::string_view key);

// A threshold as the transmitter shows it: "%.0f" when the value is whole and
// its magnitude is below `wholeBelow`, else "%.1f"; always with a dot.
QString thresholdText(double value, double wholeBelow);

// The symbol of an enabled/disabled cell: "checkmark.circle.fill" (green)
// when enabled, else "circle" (secondary colour at 40 %).
QString enabledSymbolName(bool enabled);

}  // namespace audio_reading

// What a tab shows in place of its content: with no document open, and with
// a document whose section gives nothing to show.
struct AudioTabPlaceholderText {
    QString title;
    QString icon;  // a symbol name
    QString description;

    bool operator==(const AudioTabPlaceholderText&) const = default;
};

AudioTabPlaceholderText audioNoDocumentPlaceholder(AudioTab tab);
AudioTabPlaceholderText audioEmptyPlaceholder(AudioTab tab);

}  // namespace veltrana::app

/*
 * Keeps the state of the switch change tab: grouped controls with their positions, and which
 * controls are expanded. A refresh reads the document's reports, decides what the tab shows,
 * rebuilds the rows and compares them with a copy taken beforehand; a toggle changes the expansion
 * alone and makes the same comparison. The resulting update separates a changed row layout from
 * changed cell contents. Edits go straight to the document and don't touch the rows held here, so
 * a refresh is needed before they show.
 */
#include "model/audio/AudioSwitchChange.hpp"

#include "model/setup/ISPMDocument.hpp"

#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

namespace veltrana::app {

namespace {

struct CategorySection {
    ControlCategory category;
    const char* title;
};

// The order of the sections on screen. A report whose category is not listed here gets no row.
constexpr CategorySection sectionOrder[] = {
    {ControlCategory::digitalSwitch, "Digital Switches"},
    {ControlCategory::analogInput, "Analog Inputs"},
    {ControlCategory::unknown, "Other"},
};

std::set<std::int64_t> enabledIds(const std::vector<SwitchReport>& reports)
{
    std::set<std::int64_t> ids;
    for (const SwitchReport& report : reports) {
        if (report.enabled) ids.insert(report.eventId);
    }
    return ids;
}

// What decides which rows exist: sections, controls, expansion, and the
// positions of the expanded controls.
using LayoutShape = std::vector<std::tuple<int, std::int64_t, bool, std::vector<int>>>;

// Flattens the sections into a value that can be compared with !=. Two equal shapes mean the same
// rows in the same order, whatever their texts are.
LayoutShape layoutShape(const std::vector<SwitchSectionState>& sections)
{
    LayoutShape shape;
    for (const SwitchSectionState& section : sections) {
        for (const SwitchControlRowState& control : section.controls) {
            std::vector<int> positions;
            // Positions of a collapsed control are left out, so adding or removing one there
            // doesn't count as a layout change.
            if (control.expanded) {
                for (const SwitchPositionRowState& position : control.positions) {
                    positions.push_back(position.positionIndex);
                }
            }
            shape.emplace_back(static_cast<int>(section.category), control.eventId, control.expanded,
                               std::move(positions));
        }
    }
    return shape;
}

// The map points into the given sections, so it must not outlive them or be used after they are
// modified. If an id occurs twice, emplace keeps the first control.
std::map<std::int64_t, const SwitchControlRowState*> controlsById(const std::vector<SwitchSectionState>& sections)
{
    std::map<std::int64_t, const SwitchControlRowState*> controls;
    for (const SwitchSectionState& section : sections) {
        for (const SwitchControlRowState& control : section.controls) controls.emplace(control.eventId, &control);
    }
    return controls;
}

SwitchChangeUpdate difference(AudioSwitchChangeState::Content oldContent,
                              const std::vector<SwitchSectionState>& before, AudioSwitchChangeState::Content newContent,
                              const std::vector<SwitchSectionState>& after)
{
    SwitchChangeUpdate update;
    // Covers controls and visible positions that appear, vanish or move, as well as a switch
    // between placeholder and rows.
    update.layoutChanged = oldContent != newContent || layoutShape(before) != layoutShape(after);
    const auto old = controlsById(before);
    for (const auto& [eventId, control] : controlsById(after)) {
        const auto found = old.find(eventId);
        // A control without a predecessor needs no cell entry, because its new id already changes
        // the layout shape.
        if (found == old.end()) continue;
        const SwitchControlRowState& previous = *found->second;
        if (previous.enabled != control->enabled || previous.controlName != control->controlName) {
            update.controlChanged.push_back(eventId);
        }
        for (const SwitchPositionRowState& position : control->positions) {
            for (const SwitchPositionRowState& was : previous.positions) {
                // Positions are paired by index, not by place in the list, so a reordering alone
                // isn't reported as changed text or type. Expansion plays no part here: changes in
                // collapsed controls are reported as well.
                if (was.positionIndex != position.positionIndex) continue;
                if (was.text != position.text) update.textChanged.push_back({eventId, position.positionIndex});
                if (was.typeLabel != position.typeLabel) update.typeChanged.push_back({eventId, position.positionIndex});
            }
        }
    }
    return update;
}

}  // namespace

QString SwitchControlRowState::indicatorSymbol() const
{
    return expanded ? QStringLiteral("minus") : QStringLiteral("plus");
}

QString SwitchControlRowState::enabledSymbol() const { return audio_reading::enabledSymbolName(enabled); }

SwitchChangeUpdate AudioSwitchChangeState::refresh(const ISPMDocument* document)
{
    // Both copies must be taken before anything below is modified, since the final comparison
    // needs the old state.
    const Content oldContent = content_;
    const std::vector<SwitchSectionState> before = sections_;

    std::vector<SwitchReport> reports;
    if (document) reports = document->switchReports();
    // The order of the tests matters: without a document the list is empty too, and must still
    // count as noDocument.
    content_ = !document ? Content::noDocument : reports.empty() ? Content::empty : Content::sections;
    // Expansion and last URL stay untouched while there are no controls to show. Closing a file
    // and opening the same one again therefore brings back the expansion the user left.
    if (content_ == Content::sections) {
        // The expansion follows the file the first time controls show and
        // whenever another file is shown (a save writes a new one).
        const QUrl source = document->sourceURL();
        if (!didInitExpanded_) {
            expanded_ = enabledIds(reports);
            didInitExpanded_ = true;
        } else if (lastSourceURL_ && *lastSourceURL_ != source) {
            expanded_ = enabledIds(reports);
        }
        lastSourceURL_ = source;
    }
    // Runs for all content states; with no reports it clears the old rows.
    rebuild(reports);
    return difference(oldContent, before, content_, sections_);
}

SwitchChangeUpdate AudioSwitchChangeState::toggle(std::int64_t eventId)
{
    // An id without a row is ignored, so the expansion set doesn't collect ids that were never
    // shown.
    if (!control(eventId)) return {};
    const std::vector<SwitchSectionState> before = sections_;
    // erase returns the number of removed ids: 1 means the control was expanded and is now
    // collapsed, 0 means it has to be inserted.
    if (!expanded_.erase(eventId)) expanded_.insert(eventId);
    applyExpansion();
    // Only the expansion flags differ at this point, so the update can report a layout change but
    // no changed cells.
    return difference(content_, before, content_, sections_);
}

void AudioSwitchChangeState::rebuild(const std::vector<SwitchReport>& reports)
{
    sections_.clear();
    for (const CategorySection& category : sectionOrder) {
        SwitchSectionState section{category.category, QString::fromLatin1(category.title), {}};
        for (const SwitchReport& report : reports) {
            // Each category makes its own pass over the reports, which groups them while keeping
            // the document's order inside a section.
            if (report.controlCategory != category.category) continue;
            // The expanded flag starts as false and gets its real value from applyExpansion at the
            // end.
            SwitchControlRowState control{report.eventId, report.controlName, report.enabled, false, {}};
            for (const SwitchPositionReport& position : report.positions) {
                control.positions.push_back({position.positionIndex,
                                             QStringLiteral("Pos %1").arg(position.positionIndex),
                                             audio_reading::announcementTypeLabel(position.announcementType),
                                             position.text});
            }
            section.controls.push_back(std::move(control));
        }
        // A category without controls gets no section, so no title stands over an empty list.
        if (!section.controls.empty()) sections_.push_back(std::move(section));
    }
    applyExpansion();
}

void AudioSwitchChangeState::applyExpansion()
{
    for (SwitchSectionState& section : sections_) {
        // Derives the flag from the set, which is the lasting record; ids in the set without a row
        // have no effect.
        for (SwitchControlRowState& control : section.controls) control.expanded = expanded_.count(control.eventId) > 0;
    }
}

AudioTabPlaceholderText AudioSwitchChangeState::placeholder() const
{
    // Content that is neither noDocument nor empty would also get the empty text, so the result is
    // meaningful only while no sections are shown.
    return content_ == Content::noDocument ? audioNoDocumentPlaceholder(AudioTab::switchChange)
                                           : audioEmptyPlaceholder(AudioTab::switchChange);
}

// Returns the first match or null. The pointer refers into the current rows and becomes invalid
// with the next refresh, which rebuilds them; a toggle only changes flags in place.
const SwitchControlRowState* AudioSwitchChangeState::control(std::int64_t eventId) const
{
    for (const SwitchSectionState& section : sections_) {
        for (const SwitchControlRowState& control : section.controls) {
            if (control.eventId == eventId) return &control;
        }
    }
    return nullptr;
}

const SwitchPositionRowState* AudioSwitchChangeState::position(const SwitchPositionKey& key) const
{
    const SwitchControlRowState* owner = control(key.eventId);
    if (!owner) return nullptr;
    for (const SwitchPositionRowState& position : owner->positions) {
        if (position.positionIndex == key.positionIndex) return &position;
    }
    return nullptr;
}

bool AudioSwitchChangeState::commitEdit(ISPMDocument& document, std::int64_t eventId, int positionIndex,
                                        const QString& editingText)
{
    // Trimming comes before the comparison, so adding only spaces or tabs around an unchanged
    // stored text such as "Gear" causes no write.
    const QString trimmed = json_reads::trimmedSpacesAndTabs(editingText);
    // Compared with the document itself, so a second commit of the same text
    // (Return, then focus-out) finds nothing to write even before a redraw.
    QString stored;
    // Without a matching control and position, stored remains empty: an empty edit then returns
    // false, while other text is still passed to the document.
    for (const SwitchReport& report : document.switchReports()) {
        if (report.eventId != eventId) continue;
        for (const SwitchPositionReport& position : report.positions) {
            if (position.positionIndex == positionIndex) stored = position.text;
        }
    }
    if (trimmed == stored) return false;
    document.updateSpeechText(eventId, positionIndex, trimmed);
    // True tells the caller that the text was handed to the document.
    return true;
}

const std::vector<SwitchChangeColumn>& AudioSwitchChangeState::columns()
{
    // Built once on the first call and shared afterwards, so the returned reference stays valid.
    // The speech text column has no width of its own, unlike the others.
    static const std::vector<SwitchChangeColumn> columns{
        {QString(), 20, AudioColumnAlignment::center},
        {QStringLiteral("Switch"), 120, AudioColumnAlignment::leading},
        {QStringLiteral("Enabled"), 56, AudioColumnAlignment::center},
        {QStringLiteral("Position"), 60, AudioColumnAlignment::leading},
        {QStringLiteral("Type"), 56, AudioColumnAlignment::leading},
        {QStringLiteral("Speech Text"), std::nullopt, AudioColumnAlignment::leading},
    };
    return columns;
}

QString AudioSwitchChangeState::fieldPrompt() { return QStringLiteral("—"); }

}  // namespace veltrana::app

#pragma once

#include "model/audio/AudioReading.hpp"
#include "model/audio/AudioTableModel.hpp"
#include "model/setup/SetupLookups.hpp"

#include <QString>
#include <QUrl>

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace veltrana::app {

class ISPMDocument;
struct SwitchReport;

// What the Switch Change tab shows, computed from the document's switch
// reports: one section per control category, one row per control, and for
// the expanded controls one row per position with its editable text. The
// page keeps one field per (event id, position) and applies the updates
// below, so a refresh after an edit never replaces the field being typed in.
struct SwitchPositionRowState {
    int positionIndex = 0;
    QString positionLabel;  // "Pos 0", counted from 0
    QString typeLabel;      // announcement type label
    QString text;           // the stored text

    bool operator==(const SwitchPositionRowState&) const = default;
};

struct SwitchControlRowState {
    std::int64_t eventId = 0;
    QString controlName;
    bool enabled = false;
    bool expanded = false;
    std::vector<SwitchPositionRowState> positions;

    QString indicatorSymbol() const;  // "minus" while expanded, else "plus"
    QString enabledSymbol() const;    // see audio_reading::enabledSymbolName

    bool operator==(const SwitchControlRowState&) const = default;
};

struct SwitchSectionState {
    ControlCategory category = ControlCategory::unknown;
    QString title;  // "Digital Switches", "Analog Inputs" or "Other"
    std::vector<SwitchControlRowState> controls;

    bool operator==(const SwitchSectionState&) const = default;
};

struct SwitchPositionKey {
    std::int64_t eventId = 0;
    int positionIndex = 0;

    auto operator<=>(const SwitchPositionKey&) const = default;
};

// What a refresh or a click changed, for the page to apply in place.
struct SwitchChangeUpdate {
    // Sections, controls, expansion or position lists differ: rows come or
    // go. Fields that remain keep their keys.
    bool layoutChanged = false;
    std::vector<SwitchPositionKey> textChanged;  // set these fields' texts
    std::vector<SwitchPositionKey> typeChanged;
    std::vector<std::int64_t> controlChanged;    // enabled flag or name

    bool operator==(const SwitchChangeUpdate&) const = default;
};

// One column of the tab's header and rows (fixed widths so cells line up).
struct SwitchChangeColumn {
    QString caption;
    std::optional<int> width;  // none: the remaining width
    AudioColumnAlignment alignment = AudioColumnAlignment::leading;
};

// The state of one Switch Change tab view: built empty each time the tab is
// shown, refreshed whenever the document changes.
class AudioSwitchChangeState {
public:
    enum class Content { noDocument, empty, sections };

    // Recomputes the rows from `document` (null: no document open). The first
    // refresh that shows controls expands the enabled ones; a later refresh
    // with another source file (another file opened, or the file a save
    // wrote) expands the enabled controls of that file instead.
    SwitchChangeUpdate refresh(const ISPMDocument* document);
    // A click on a control's line: expands or collapses it.
    SwitchChangeUpdate toggle(std::int64_t eventId);

    Content content() const { return content_; }
    // The placeholder while content() is not `sections`.
    AudioTabPlaceholderText placeholder() const;
    const std::vector<SwitchSectionState>& sections() const { return sections_; }
    const std::set<std::int64_t>& expandedSwitches() const { return expanded_; }
    bool didInitExpanded() const { return didInitExpanded_; }
    const SwitchControlRowState* control(std::int64_t eventId) const;
    const SwitchPositionRowState* position(const SwitchPositionKey& key) const;

    // Takes a field's text into the document: trimmed of spaces and tabs, and
    // written through the document's speech edit only when it differs from the
    // stored text. True when the document changed (the caller announces it).
    static bool commitEdit(ISPMDocument& document, std::int64_t eventId, int positionIndex,
                           const QString& editingText);

    // Indicator (20), "Switch" (120), "Enabled" (56), "Position" (60),
    // "Type" (56), "Speech Text".
    static const std::vector<SwitchChangeColumn>& columns();
    // The prompt of an empty field: "—".
    static QString fieldPrompt();

private:
    void rebuild(const std::vector<SwitchReport>& reports);
    void applyExpansion();

    Content content_ = Content::noDocument;
    std::vector<SwitchSectionState> sections_;
    std::set<std::int64_t> expanded_;
    bool didInitExpanded_ = false;
    std::optional<QUrl> lastSourceURL_;
};

}  // namespace veltrana::app

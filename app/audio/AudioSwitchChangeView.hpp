#pragma once

#include "AudioTabView.hpp"
#include "model/audio/AudioSwitchChange.hpp"

#include <QPointer>

#include <cstdint>
#include <map>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace veltrana::app {

// The Switch Change tab: every control by category, its enabled state and,
// for the expanded ones, the spoken text of each position in a field that
// commits on Return and on leaving it. A refresh updates the fields in
// place, so a commit's own change notice never replaces the field being
// typed in and Tab moves from field to field.
class AudioSwitchChangeView : public AudioTabView {
    Q_OBJECT

public:
    explicit AudioSwitchChangeView(ISPMManager& manager, QWidget* parent = nullptr);

    const AudioSwitchChangeState& state() const { return state_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The field of a shown position, else nullptr.
    QLineEdit* field(std::int64_t eventId, int positionIndex) const;
    QLabel* typeLabel(std::int64_t eventId, int positionIndex) const;
    // The clickable line of a control, else nullptr.
    QWidget* controlLine(std::int64_t eventId) const;
    // Takes the field's text into the document (through the manager).
    void commitEdit(std::int64_t eventId, int positionIndex, const QString& editingText);
    void toggle(std::int64_t eventId);

protected:
    bool showDocument(const ISPMDocument& document) override;

private:
    struct ControlWidgets {
        QPointer<QWidget> line;
        QPointer<QLabel> indicator;
        QPointer<QLabel> name;
        QPointer<QLabel> enabled;
    };
    struct FieldWidgets {
        QPointer<QLabel> type;
        QPointer<QLineEdit> edit;
    };

    void rebuildRows();
    void apply(const SwitchChangeUpdate& update);
    QWidget* makeSection(const SwitchSectionState& section, QWidget* parent);
    QWidget* makeControlLine(const SwitchControlRowState& control, QWidget* parent);
    QWidget* makePositionRow(std::int64_t eventId, const SwitchPositionRowState& position, QWidget* parent);

    AudioSwitchChangeState state_;
    QScrollArea* scroll_;
    std::map<std::int64_t, ControlWidgets> controls_;
    std::map<SwitchPositionKey, FieldWidgets> fields_;
};

}  // namespace veltrana::app

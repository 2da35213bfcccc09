#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace veltrana::app {

class GraphSetEditor;
class SaveToLevelPicker;
class TelemetryViewModel;
struct GraphEditorParameterRow;
struct GraphEditorSetRow;

// Settings → Graph: the graph sets as boxes in a scroll area, each with its
// header (expand, rename, badge, delete), its X axis and its parameter rows,
// and the "Save To:" level above them. The editor does the work; this only
// shows its list and wires the controls.
class GraphSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit GraphSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);
    ~GraphSettingsView() override;

    GraphSetEditor& editor() const { return *editor_; }
    SaveToLevelPicker* saveToPicker() const { return saveTo_; }

private:
    void rebuildList();
    void rebuildListSoon();
    QWidget* makeSetBox(const GraphEditorSetRow& set);
    QWidget* makeSetHeader(const GraphEditorSetRow& set, bool expanded, QWidget* box);
    QWidget* makeSetBody(const GraphEditorSetRow& set, QWidget* box);
    QWidget* makeParameterRow(const GraphEditorSetRow& set, const GraphEditorParameterRow& row);
    // A parameter row's controls edit `local`, the row's current values, and
    // call `report` with it.
    QToolButton* makeParameterPicker(const QString& xAxis, const GraphEditorParameterRow& row,
                                     const std::shared_ptr<GraphEditorParameterRow>& local,
                                     const std::function<void()>& report);
    QLabel* makeParameterNameLabel(const GraphEditorParameterRow& row);
    QToolButton* makeColorPicker(const QString& setId, const GraphEditorParameterRow& row,
                                 const std::shared_ptr<GraphEditorParameterRow>& local,
                                 const std::function<void()>& report);
    // "More Colors...": the desktop's colour panel beside the page, each
    // colour picked in it saved for the row until it closes or another row
    // takes it.
    void openColorDialog(const QString& setId, const GraphEditorParameterRow& row);
    void colorPicked(const QString& chosen);

    TelemetryViewModel& viewModel_;
    GraphSetEditor* editor_;
    QHBoxLayout* titleRow_;
    SaveToLevelPicker* saveTo_ = nullptr;
    QScrollArea* scroll_;
    bool rebuildQueued_ = false;
    // The colour panel's current link to a row; a report of an earlier
    // link is let go.
    quint64 colorLink_ = 0;
    QString colorSetId_;
    QString colorParameterId_;
};

}  // namespace veltrana::app

#pragma once

#include "model/radio-setup/MixCurvePanel.hpp"

#include <QFrame>

#include <vector>

class QColor;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrana::app {

class ISPMManager;
class MixCurveChart;

// One curve panel of the Mixes detail: caption line with the Expo badge,
// the chart beside the points table, and the speed. The Y% cell opens a
// field: Return or leaving the field commits, Escape cancels. The page
// updates the panel in place (setState) so an open field and its text
// survive a refresh.
class MixCurveView : public QFrame {
    Q_OBJECT

public:
    MixCurveView(const MixCurvePanelState& state, ISPMManager& manager, QWidget* parent = nullptr);

    void setState(const MixCurvePanelState& state);
    const MixCurvePanelState& state() const { return state_; }
    const MixCurveEditor& editor() const { return editor_; }

    // For tests and screenshots.
    QLabel* captionLabel() const { return caption_; }
    QLabel* pointsLabel() const { return points_; }
    QLabel* modeLabel() const { return mode_; }
    QPushButton* badgeButton() const { return badgeButton_; }  // editable panels
    QLabel* badgeLabel() const { return badgeLabel_; }          // the flap system's panels
    QLabel* speedLabel() const { return speed_; }
    MixCurveChart* chart() const { return chart_; }
    QLineEdit* percentField() const { return field_; }
    // The Y% cell of a row: a button on editable panels, else a label.
    QWidget* percentCell(int row) const;
    QLabel* tableCell(int row, int column) const;  // columns 0-2: point, X, Y
    int tableRowCount() const { return static_cast<int>(rowCells_.size()); }

    void beginEdit(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildCaptionRow();
    QWidget* buildPointTable(const QColor& accent);
    void showCaption();
    void rebuildTable();
    void commit();
    void cancel();

    struct RowCells {
        QLabel* number;
        QLabel* x;
        QLabel* y;
        QWidget* percent;
    };

    MixCurvePanelState state_;
    ISPMManager& manager_;
    MixCurveEditor editor_;

    QLabel* caption_;
    QLabel* points_;
    QLabel* mode_;
    QPushButton* badgeButton_;
    QLabel* badgeLabel_;
    QLabel* speed_;
    MixCurveChart* chart_;
    QGridLayout* table_;
    QLineEdit* field_;
    std::vector<RowCells> rowCells_;
};

}  // namespace veltrana::app

#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <memory>
#include <optional>

#include "model/home/SessionsTableModel.hpp"

class QMenu;

namespace veltrana::app {

class SessionsTableModel;
class TelemetryViewModel;

// Paints the sessions table's cells from the model's computed roles (texts in
// their colours, the status symbols, the enable box and the info button) and
// turns clicks on the box and the button into actions.
class SessionsTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SessionsTableDelegate(SessionsTableModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the enable box and the info button sit within a cell.
    static QRect checkboxRect(const QRect& cell);
    static QRect infoButtonRect(const QRect& cell);

signals:
    void batteryInfoRequested(int sessionNumber);

private:
    // The width of `text` in the table's font, or in its monospaced
    // counterpart, measured once: the fit asks every cell again whenever a
    // batch of rows changes, and shaping the text is most of what measuring
    // a cell costs.
    int textWidth(const QFont& font, bool monospaced, const QString& text) const;
    // The cell whole: a redraw asked the model for a cell role by role, and
    // each role made the whole cell again.
    SessionCell cellAt(const QModelIndex& index) const;

    SessionsTableModel& model_;
    mutable QFont measuredFont_;
    mutable QHash<QString, int> measuredWidths_[2];
};

// The sessions table: one row per session, single selection bound to the
// view model's gridSelectedSession (a row choice sets it; nothing clears it).
class SessionsTableView : public QTableView {
    Q_OBJECT

public:
    explicit SessionsTableView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);
    ~SessionsTableView() override;

    SessionsTableModel& sessionsModel() const { return *model_; }
    SessionsTableDelegate& sessionsDelegate() const { return *delegate_; }
    // The context menu of a cell; null when the cell offers nothing.
    std::unique_ptr<QMenu> contextMenuFor(const QModelIndex& index);

    static constexpr int kRowHeight = 24;

signals:
    void batteryInfoRequested(int sessionNumber);

private:
    void configureColumns();
    void showTimeSpansWhenKnown(int firstRow, int lastRow);
    void tintSelection();
    // Measures the cells of rows from `firstRow` up to `lastRow`
    // (inclusive), or up to the row at which the budget ran out; returns
    // the last row measured. applyFitWidths() widens the columns for them.
    int fitColumns(int firstRow, int lastRow, qint64 budgetNanoseconds);
    void applyFitWidths();
    const std::array<int, sessionTableColumnCount>& columnTitleWidths();
    void scheduleFit(int firstRow, int lastRow);
    void fitNextRows();
    void keepMinimumWidth(int column, int newSize);
    void showSelectedSession();
    void selectionMoved();

    TelemetryViewModel& viewModel_;
    SessionsTableModel* model_;
    SessionsTableDelegate* delegate_;
    bool showingSelection_ = false;
    bool fittedOnce_ = false;
    bool fitPending_ = false;
    // The rows still to measure (none when first > last).
    int fitFirstRow_ = 0;
    int fitLastRow_ = -1;
    // A row's measure asks every cell for its text: a fixed count of rows
    // a turn took the window 2 to 4 ms of work where the texts were long,
    // which on a busy machine waited past a frame for a core. A turn
    // measures rows for this long instead.
    static constexpr qint64 kFitNanosecondsPerTurn = 1'000'000;
    // Measured at once when the table is made.
    static constexpr int kFirstFitRows = 8;
    // The widest cell of each column measured since the widths were last
    // given to the columns, and since when.
    std::array<int, sessionTableColumnCount> fitWidths_{};
    QElapsedTimer fitWidthsGiven_;
    static constexpr qint64 kFitWidthsIntervalMilliseconds = 250;
    std::array<int, sessionTableColumnCount> titleWidths_{};
    std::optional<QFont> titleWidthsFont_;
};

}  // namespace veltrana::app

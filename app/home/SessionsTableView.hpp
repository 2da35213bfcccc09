#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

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
    void showTimeSpansWhenKnown();
    void tintSelection();
    // Widens the columns for the cells of these rows (inclusive).
    void fitColumns(int firstRow, int lastRow);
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
    // A row's measure asks every cell for its text: 24 rows a turn took
    // the window 1 to 2 ms of work, tens of milliseconds on a busy machine.
    static constexpr int kFitRowsPerTurn = 8;
};

}  // namespace veltrana::app

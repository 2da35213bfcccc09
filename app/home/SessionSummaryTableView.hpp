#pragma once

#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <vector>

#include "model/home/SessionSummaryTable.hpp"

class QHBoxLayout;
class QLabel;

namespace veltrana::app {

// The counts row of a session data summary: records, sensors and
// parameters, each after its symbol, optionally led by a title (the Home
// page's "Data Summary — Session N").
class SummaryCountsRow : public QWidget {
    Q_OBJECT

public:
    explicit SummaryCountsRow(bool withTitle, QWidget* parent = nullptr);
    void setCounts(const SummaryCountsTexts& counts, const QString& title = {});

    QLabel* titleLabel() const { return title_; }
    QLabel* recordsLabel() const { return records_; }
    QLabel* sensorsLabel() const { return sensors_; }
    QLabel* parametersLabel() const { return parameters_; }

private:
    QLabel* addCount(QHBoxLayout* row, const QString& symbol);

    QLabel* title_ = nullptr;
    QLabel* records_ = nullptr;
    QLabel* sensors_ = nullptr;
    QLabel* parameters_ = nullptr;
};

// The sensor table of a session data summary, drawn row by row: the header,
// one row per sensor and, under each sensor the page has opened, the
// parameter header and one row per parameter. A click on a sensor with
// parameters opens or closes it in the page's set.
class SummarySensorList : public QWidget {
    Q_OBJECT

public:
    // `expanded` belongs to the hosting page and outlives this widget.
    explicit SummarySensorList(ExpandedSensors& expanded, QWidget* parent = nullptr);

    void setSummary(const SessionDataSummary& summary);
    const SessionDataSummary& summary() const { return summary_; }
    // The rows shown under the header, in order.
    const std::vector<SummaryTableRow>& rows() const { return rows_; }
    // Where a row of rows() is drawn, in this widget's coordinates.
    QRect rowRect(int row) const;
    // Where the header is drawn.
    QRect headerRect() const;
    // Rebuilds the rows after the set changed elsewhere.
    void refresh();
    // Exactly the rows' room: the scroll view scrolls the rest.
    QSize sizeHint() const override { return minimumSize(); }

signals:
    // After a click opened or closed a sensor.
    void expandedSensorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct RowBox {
        int top = 0;
        int height = 0;
    };
    void relayout();
    int rowAt(int y) const;

    ExpandedSensors& expanded_;
    SessionDataSummary summary_;
    std::vector<SummaryTableRow> rows_;
    std::vector<RowBox> boxes_;
    std::array<int, 7> parameterWidths_{};
    std::array<int, 6> sensorWidths_{};
    int headerHeight_ = 0;
    int pressedRow_ = -1;
};

// The summary table in its scroll view, with the counts row above the
// header when asked (the Data Summary page); the Home page shows its counts
// row outside the scroll view.
class SessionSummaryTableView : public QScrollArea {
    Q_OBJECT

public:
    SessionSummaryTableView(ExpandedSensors& expanded, bool withCountsRow, QWidget* parent = nullptr);

    void setSummary(const SessionDataSummary& summary);
    SummarySensorList* sensorList() const { return list_; }
    // Null without the counts row.
    SummaryCountsRow* countsRow() const { return counts_; }

private:
    SummaryCountsRow* counts_ = nullptr;
    SummarySensorList* list_ = nullptr;
};

}  // namespace veltrana::app

#pragma once

#include <QHeaderView>

#include <map>
#include <optional>

namespace veltrana::app {

// The grid's header row: each section shows its title and, on the column
// sorted by, a chevron (up ascending, down descending); a click asks to sort,
// dragging a section's right edge resizes it (never below 60 px).
class GridColumnHeader : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 60;
    static constexpr int kTimeWidth = 100;
    static constexpr int kDefaultWidth = 120;

    explicit GridColumnHeader(QWidget* parent = nullptr);

    // The section showing the chevron and its direction; none for build order.
    void setSortState(std::optional<int> section, bool ascending);
    std::optional<int> sortSection() const { return sortSection_; }
    bool sortAscending() const { return ascending_; }

    // Width of a column without a stored one.
    static int defaultWidth(const QString& columnId);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    std::optional<int> sortSection_;
    bool ascending_ = true;
};

}  // namespace veltrana::app

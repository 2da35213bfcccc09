#pragma once

#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace veltrana::app {

// One line of an OrderedRowsList: the checkbox state and the texts of the
// columns after it.
struct OrderedRowsLine {
    bool enabled = false;
    QStringList texts;
    // Per text column: drawn in the secondary colour.
    std::vector<bool> secondary;
};

struct OrderedRowsColumn {
    QString caption;
    int width;  // 0: the remaining width
    std::optional<QFont> font;  // the cells' font; the list's own when absent
};

// The tree under an OrderedRowsList: drops are handed to the owner as
// positions, never applied to the items themselves.
class OrderedRowsTree : public QTreeWidget {
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;
    // The slot a drop at this viewport point lands before, counted among
    // the enabled rows (their count: after the last one).
    int dropDestination(const QPoint& viewportPosition) const;
    // Drops the selected enabled rows at this viewport point.
    void dropSelectedAt(const QPoint& viewportPosition);
    std::function<void(const std::set<int>&, int)> onDrop;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A settings list of rows that can be shown or hidden and reordered: a
// column header strip ("Enabled" and the given captions), then up to two
// sections, "Enabled (n)" and "Disabled (n)", each in the owner's order,
// left out when empty. Rows are identified by their position in their
// section (ids may repeat). Checkbox clicks and drags within "Enabled" are
// reported; the owner changes its list and calls setLines again.
class OrderedRowsList : public QWidget {
    Q_OBJECT

public:
    OrderedRowsList(const std::vector<OrderedRowsColumn>& textColumns, QWidget* parent = nullptr);

    // The lines in the owner's order; they are split into the two sections
    // keeping that order.
    void setLines(const std::vector<OrderedRowsLine>& lines);

    OrderedRowsTree* tree() const { return tree_; }
    // The section items ("Enabled (n)" first); null when a section is empty.
    QTreeWidgetItem* enabledSection() const;
    QTreeWidgetItem* disabledSection() const;
    QStringList sectionTitles() const;

signals:
    // A checkbox was clicked on the row at `position` of its section. Sent
    // once control is back in the event loop, so the owner may rebuild.
    void toggled(bool enabledSection, int position);
    // Enabled rows at `source` were dropped before the enabled row at
    // `destination` (the enabled count: after the last).
    void moved(const std::set<int>& source, int destination);

private:
    OrderedRowsTree* tree_;
    std::vector<std::optional<QFont>> columnFonts_;
    bool filling_ = false;
};

}  // namespace veltrana::app

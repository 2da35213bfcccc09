#pragma once

#include <QStyledItemDelegate>

namespace veltrana::app {

// Paints the rows of a LibraryFileListModel: the type symbol in its colour,
// the title line (with its session badge) over the format and size line,
// and the green check of the open file.
class LibraryFileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace veltrana::app

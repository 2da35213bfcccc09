#pragma once

#include <QStyledItemDelegate>

namespace veltrana::app {

// Draws the library tables' cells from the roles of LibrarySettings.hpp:
// symbols (stars drawn, file types tinted), named text colours, caption
// text and the source badges.
class LibraryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor namedColor(const QString& name, const QWidget* widget);
};

}  // namespace veltrana::app

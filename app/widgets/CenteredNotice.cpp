#include "CenteredNotice.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {

CenteredNotice::CenteredNotice(const QString& symbol, const QString& title, const QString& hint, const Look& look,
                               QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), symbol_(new QLabel(this)), title_(new QLabel(title, this)),
      hint_(new QLabel(hint, this))
{
    const QColor secondary = secondaryTextColor(this);
    symbol_->setProperty("symbolName", symbol);
    // Style icons come in small sizes only: the notice's symbol is drawn large.
    QPixmap pixmap = symbolIcon(symbol).pixmap(look.symbolSize, look.symbolSize, QIcon::Disabled);
    if (!pixmap.isNull() && pixmap.width() < look.symbolSize) {
        pixmap = pixmap.scaled(look.symbolSize, look.symbolSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    symbol_->setPixmap(pixmap);
    symbol_->setAlignment(Qt::AlignCenter);
    const int margin = 8;
    symbol_->setContentsMargins(margin, margin, margin, margin);
    title_->setObjectName(QStringLiteral("noticeTitle"));
    title_->setFont(look.titleFont);
    title_->setAlignment(Qt::AlignCenter);
    setTextColor(title_, secondary);
    hint_->setObjectName(QStringLiteral("noticeHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setContentsMargins(0, look.hintTopPadding, 0, 0);
    setTextColor(hint_, secondary);
    hint_->setVisible(!hint.isEmpty());

    column_->addStretch(1);
    column_->addWidget(symbol_, 0, Qt::AlignHCenter);
    column_->addWidget(title_, 0, Qt::AlignHCenter);
    // The hint takes the full width and centres its own text: a wrapping
    // label given an alignment in the layout is laid out at its one-line
    // width and loses the lines it wraps onto.
    column_->addWidget(hint_);
    column_->addStretch(1);
}

void CenteredNotice::addBelow(QWidget* widget, int topPadding)
{
    const int at = column_->count() - 1;
    column_->insertSpacing(at, topPadding);
    column_->insertWidget(at + 1, widget, 0, Qt::AlignHCenter);
}

}  // namespace veltrana::app

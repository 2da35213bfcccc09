/*
 * Builds the fonts and small widgets that the setup pages are put together from. The font helpers
 * derive their size from the application font when called, makeSetupLabel puts a font and, if
 * asked, the secondary colour on a label, and the placeholder view and the title row are built
 * from such labels. The widgets made here without a parent belong to the caller until a layout or
 * parent takes them.
 */
#include "SetupPageParts.hpp"

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QVBoxLayout>

namespace veltrana::app {
namespace setup_fonts {
namespace {
// Sizes follow the application font at the moment of the call: at 10 pt, title2() gives 14 pt and
// caption() 8.5 pt. The application font must be sized in points, since pointSizeF() is -1 for one
// set in pixels.
QFont scaled(double factor, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}
}  // namespace

QFont title2() { return scaled(1.4, QFont::DemiBold); }
QFont headline() { return scaled(1.0, QFont::Bold); }
QFont caption() { return scaled(0.85, QFont::Normal); }
QFont caption2() { return scaled(0.78, QFont::Normal); }
QFont monospaced(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    font.setWeight(base.weight());
    return font;
}
}  // namespace setup_fonts

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QLabel* makeSetupLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps a title or hint that contains angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    if (secondary) setLabelColor(label, secondaryTextColor(label));
    return label;
}

QColor controlBackground(const QWidget* widget, double opacity)
{
    QColor color = widget->palette().color(QPalette::Mid);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

SetupPlaceholderView::SetupPlaceholderView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setContentsMargins(16, 16, 16, 16);
    title_ = makeSetupLabel(QString(), setup_fonts::title2(), true, this);
    title_->setAlignment(Qt::AlignCenter);
    hint_ = makeSetupLabel(QString(), QApplication::font(), true, this);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setContentsMargins(0, 4, 0, 0);
    hint_->setWordWrap(true);
    layout->addStretch(1);
    layout->addWidget(symbol_);
    layout->addWidget(title_);
    layout->addWidget(hint_);
    layout->addStretch(1);
}

// Hides QWidget::show(), so a bare show() on this type does not compile; setVisible(true) still
// works. A symbol name that yields no icon hides the picture but keeps the large title font,
// whereas an empty name switches to the plain text fonts.
void SetupPlaceholderView::show(const radio_setup::PagePlaceholder& placeholder)
{
    const QIcon icon = placeholder.symbol.isEmpty() ? QIcon() : symbolIcon(placeholder.symbol);
    symbol_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(60, 60));
    symbol_->setVisible(!icon.isNull());
    // Notices without a symbol are plain lines of text.
    title_->setFont(icon.isNull() && placeholder.symbol.isEmpty() ? QApplication::font() : setup_fonts::title2());
    hint_->setFont(icon.isNull() && placeholder.symbol.isEmpty() ? setup_fonts::caption() : QApplication::font());
    title_->setText(placeholder.title);
    hint_->setText(placeholder.hint);
    hint_->setVisible(!placeholder.hint.isEmpty());
}

}  // namespace veltrana::app

#include <QHBoxLayout>

namespace veltrana::app {

QWidget* makeStatusTitleRow(const QString& title, const std::vector<QWidget*>& widgets)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* titleLabel = makeSetupLabel(title, setup_fonts::headline(), false, row);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    // Adding a widget to the row's layout makes the row its parent, so the row deletes it.
    for (QWidget* widget : widgets) layout->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
}

QWidget* makeEmptySlot()
{
    auto* slot = new QWidget;
    slot->setFixedSize(0, 0);
    return slot;
}

}  // namespace veltrana::app

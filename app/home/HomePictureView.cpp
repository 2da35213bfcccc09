/*
 * Draws the Home picture or, as a hero without one, shows a symbol and a caption built from
 * labels. The constructor decides on the labels once, by whether the picture is available at that
 * moment. pictureFrame() works out the rectangle from the current size at each call and
 * paintEvent() draws into it, so a resize leaves no stored geometry to update.
 */
#include "HomePictureView.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "HomePicture.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {

HomePictureView::HomePictureView(Placement placement, QWidget* parent) : QWidget(parent), placement_(placement)
{
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (placement_ == Placement::hero && !showsPicture()) {
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        auto* symbol = new QLabel(this);
        symbol->setObjectName(QStringLiteral("homeAirplaneSymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setContentsMargins(8, 8, 8, 8);
        // The airplane sign of the desktop's font reads as an airplane; the
        // themes' stand-in for the symbol is only an arrow.
        QFont symbolFont = symbol->font();
        symbolFont.setPixelSize(60);
        const QChar airplaneSign(0x2708);
        // The font's sign comes first, then the theme's icon; with neither the label stays empty
        // and only the caption is seen.
        if (QFontMetrics(symbolFont).inFont(airplaneSign)) {
            symbol->setFont(symbolFont);
            symbol->setText(airplaneSign);
            setTextColor(symbol, secondaryTextColor(symbol));
        } else if (const QIcon airplane = symbolIcon(QStringLiteral("airplane")); !airplane.isNull()) {
            symbol->setPixmap(airplane.pixmap(60, 60, QIcon::Disabled));
        }
        column->addWidget(symbol);
        auto* caption = new QLabel(QStringLiteral("Veltrana"), this);
        caption->setObjectName(QStringLiteral("homeFallbackCaption"));
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(titleFont());
        setTextColor(caption, secondaryTextColor(caption));
        column->addWidget(caption);
        column->addStretch(1);
        fallback_ = symbol;
    }
}

// The first call may read the picture from disk, as homePicture() loads it on demand.
bool HomePictureView::showsPicture() const { return !homePicture().isNull(); }

QRectF HomePictureView::pictureFrame() const
{
    const QPixmap& picture = homePicture();
    if (picture.isNull()) return {};
    if (placement_ == Placement::hero) {
        // A frame 10 px inside every edge, never negative.
        const double w = std::max(width() - 20.0, 0.0);
        const double h = std::max(height() - 20.0, 0.0);
        // A 300 × 200 widget gives 280 × 180 at (10, 10). At a width of 15 px w is 0, the frame
        // counts as empty and paintEvent() draws nothing.
        return {(width() - w) / 2.0, (height() - h) / 2.0, w, h};
    }
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // A widget of 16 px or less in either direction has no room inside the padding, and scaling to
    // a negative size is avoided.
    if (area.width() <= 0 || area.height() <= 0) return {};
    // A 400 × 200 picture in a 216 × 216 widget has an area of 200 × 200, is fitted to 200 × 100
    // and lands at (8, 58).
    QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - fitted.width() / 2.0, area.center().y() - fitted.height() / 2.0, fitted.width(),
            fitted.height()};
}

void HomePictureView::paintEvent(QPaintEvent*)
{
    const QRectF frame = pictureFrame();
    if (frame.isEmpty()) return;
    QPainter painter(this);
    if (placement_ == Placement::hero) paintHomePicture(painter, frame, 24.0, HomePictureFit::fill);
    else paintHomePicture(painter, frame, 12.0, HomePictureFit::stretch);
}

}  // namespace veltrana::app

/*
 * Loads one picture on first use, keeps it and draws it clipped to a rounded rectangle. The loader
 * and the reset share one static optional: empty means not looked for yet, while a null pixmap
 * inside it means the search failed and is not repeated.
 */
#include "HomePicture.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Core/Support/ResourceLocator.hpp"

#include <optional>
#include <string>

namespace veltrana::app {
namespace {

std::optional<QPixmap>& cachedHomePicture()
{
    static std::optional<QPixmap> picture;
    return picture;
}

}  // namespace

const QPixmap& homePicture()
{
    std::optional<QPixmap>& cached = cachedHomePicture();
    if (!cached) {
        QPixmap loaded;
        if (const std::optional<std::string> path = veltrana::ResourceLocator::find(kHomePictureFileName))
            loaded.load(QString::fromStdString(*path));
        cached = std::move(loaded);
    }
    return *cached;
}

void paintHomePicture(QPainter& painter, const QRectF& frame, qreal cornerRadius, HomePictureFit fit)
{
    const QPixmap& picture = homePicture();
    if (picture.isNull() || frame.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    QRectF target = frame;
    if (fit == HomePictureFit::fill) {
        // A 200 × 100 picture in a 100 × 100 frame stays 200 × 100 and is centred, so the clip
        // cuts 50 px on the left and on the right.
        const QSizeF filled = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        target = QRectF(frame.center().x() - filled.width() / 2.0, frame.center().y() - filled.height() / 2.0,
                        filled.width(), filled.height());
    }
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
    painter.restore();
}

void forgetHomePictureForTesting()
{
    // Destroys the held pixmap, so a reference from an earlier homePicture() call must not be used
    // afterwards.
    cachedHomePicture().reset();
}

}  // namespace veltrana::app

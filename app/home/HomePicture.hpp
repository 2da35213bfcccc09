#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace veltrana::app {

// The picture the Home pages show when there is nothing else to show. It is a
// bundled resource found through the resource locator and read from disk once
// per process: the pages redraw often and the file never changes while we run.
inline constexpr const char* kHomePictureFileName = "20260223 Vozidezude Rar uzo Dozo.png";

// Null when the file is missing or unreadable; the pages then show their
// symbol fallbacks.
const QPixmap& homePicture();

// Draws the picture into `frame` clipped to its rounded corners: filling it
// (aspect kept, the overflow cut evenly around the centre) or stretched to it
// (for a frame already fitted to the picture). Nothing without a picture.
enum class HomePictureFit { fill, stretch };
void paintHomePicture(QPainter& painter, const QRectF& frame, qreal cornerRadius, HomePictureFit fit);

// Forget the loaded picture so the next call looks again (tests hide or
// replace the resource folder between cases).
void forgetHomePictureForTesting();

}  // namespace veltrana::app

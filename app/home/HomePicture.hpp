#pragma once

#include <QPixmap>

namespace veltrana::app {

// The picture the Home pages show when there is nothing else to show. It is a
// bundled resource found through the resource locator and read from disk once
// per process: the pages redraw often and the file never changes while we run.
inline constexpr const char* kHomePictureFileName = "20260223 Vozidezude Rar uzo Dozo.png";

// Null when the file is missing or unreadable; the pages then show their
// symbol fallbacks.
const QPixmap& homePicture();

// Forget the loaded picture so the next call looks again (tests hide or
// replace the resource folder between cases).
void forgetHomePictureForTesting();

}  // namespace veltrana::app

#include "HomePicture.hpp"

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

void forgetHomePictureForTesting()
{
    cachedHomePicture().reset();
}

}  // namespace veltrana::app

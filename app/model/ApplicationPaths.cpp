#include "ApplicationPaths.hpp"

#include <QStandardPaths>

namespace veltrana::app {

QString applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Veltrana");
}

}  // namespace veltrana::app

#include "model/support/SettingsWrites.hpp"
#include "model/support/ThreadHandOff.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace veltrana::app {
namespace {

QThreadPool& settingsWrites()
{
    static QThreadPool* const pool = [] {
        auto* writes = new QThreadPool;
        writes->setMaxThreadCount(1);
        // The last changes land before the program ends.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QObject::connect(application, &QObject::destroyed, [writes] { writes->waitForDone(); });
        }
        return writes;
    }();
    return *pool;
}

}  // namespace

void changeSettingsLater(std::function<void(QSettings&)> change)
{
    // Fixed now: the application object may be gone when the change is made.
    startHandedOff(settingsWrites(), [change = std::move(change), format = QSettings::defaultFormat(),
                                      organization = QCoreApplication::organizationName(),
                                      application = QCoreApplication::applicationName()] {
        QSettings settings(format, QSettings::UserScope, organization, application);
        change(settings);
    });
}

void finishSettingsChanges() { settingsWrites().waitForDone(); }

}  // namespace veltrana::app

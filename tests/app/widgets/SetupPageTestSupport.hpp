#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

namespace veltrana::apptest {

// A window's model file manager with a recording desktop and a folder to
// write setups into.
struct SetupPageHarness {
    app::ConsoleLogger console;
    RecordingApplicationServices services;
    app::ISPMManager manager{&console, &services};
    ISPMFixtureFolder folder;

    QString open(ISPMFixture fixture)
    {
        const QString path = folder.write(fixture);
        manager.loadFile(path);
        return path;
    }
};

// Lets queued calls and deferred deletions run.
inline void settleSetupPageEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Setups compared by content, whatever the member order.
inline nlohmann::json readSetupJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return nlohmann::json::parse(file.readAll().toStdString());
}

inline nlohmann::json plainSetupJson(const ISPMFixtureJson& setup) { return nlohmann::json::parse(setup.dump()); }

// Shown-ness inside the page, whether or not the page is on screen.
inline bool shownIn(const QWidget* widget, const QWidget* page) { return widget && widget->isVisibleTo(page); }

// Saves a picture of the widget under build/screenshots for looking at.
inline void saveSetupPageScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(VELTRANA_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace veltrana::apptest

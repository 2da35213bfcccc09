#pragma once

// Shared by the data summary widget tests: a view model with a log read
// through its own pipeline, clicks on the painted summary table and
// screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SessionSummaryTableView.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/ViewModelLogReading.hpp"
#include "synth/SyntheticFlight.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::apptest {

inline std::filesystem::path summaryPagesSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

inline QString summaryPagesShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// Saves the widget once pending layouts have run, as the screen would show it.
inline void summaryPagesShot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    widget->grab().save(summaryPagesShotPath(name));
}

// A view model reading a log into a working folder of the test.
struct SummaryPagesLog {
    app::TelemetryViewModel model;

    void open(const QString& path) { readLogThroughViewModel(model, path, testHome() + QStringLiteral("/work")); }
    bool openShared(const std::string& name)
    {
        const std::filesystem::path log = summaryPagesSharedDir() / "realdata" / "tlm" / name;
        if (!std::filesystem::exists(log)) return false;
        open(QString::fromStdString(log.string()));
        return true;
    }
    // Two short synthetic sessions: a flight (ESC, GPS, receiver) and a
    // ground run.
    void openSynthetic()
    {
        const QString path = testHome() + QStringLiteral("/synthetic.TLM");
        synth::SyntheticFlightOptions options;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0},
                            synth::FlightSpec{synth::SessionProfile::ground, 0.5}};
        synth::writeFlightLog(path.toStdString(), options);
        open(path);
    }
};

inline void summaryPagesClick(QWidget* widget, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Clicks the sensor row of that configuration name; false when there is none.
inline bool summaryPagesClickSensor(app::SummarySensorList* list, const QString& configName)
{
    const std::vector<app::SummaryTableRow>& rows = list->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != app::SummaryTableRow::Kind::sensor || rows[i].configName != configName) continue;
        summaryPagesClick(list, list->rowRect(static_cast<int>(i)).center());
        return true;
    }
    return false;
}

inline int summaryPagesParameterRows(const app::SummarySensorList* list)
{
    int count = 0;
    for (const app::SummaryTableRow& row : list->rows()) count += row.kind == app::SummaryTableRow::Kind::parameter;
    return count;
}

}  // namespace veltrana::apptest

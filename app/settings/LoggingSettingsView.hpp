#pragma once

#include <QWidget>

#include <map>
#include <vector>

#include "model/settings/LoggingSettings.hpp"

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace veltrana::app {

class TelemetryViewModel;

// One message type's row: its key, description and three buttons
// (Enabled, Console, Log File). A click changes exactly one value, keeping
// the other two as drawn; the view model saves and counts the change.
class LoggingSettingsRow : public QWidget {
    Q_OBJECT

public:
    LoggingSettingsRow(TelemetryViewModel& viewModel, const LoggingSettingsRowState& state,
                       QWidget* parent = nullptr);

    const LoggingSettingsRowState& state() const { return state_; }
    QToolButton* enabledButton() const { return enabled_; }
    QToolButton* consoleButton() const { return console_; }
    QToolButton* logFileButton() const { return logFile_; }

private:
    TelemetryViewModel& viewModel_;
    LoggingSettingsRowState state_;
    QToolButton* enabled_;
    QToolButton* console_;
    QToolButton* logFile_;
};

// The Logging entry's page: the message routing of the open log's output
// settings, one row per message type, saved at the level of its "Save To:"
// control on every click. Without a per-log file it shows an empty state.
// The rows are drawn anew whenever the settings or the change counter move.
class LoggingSettingsView : public QWidget {
    Q_OBJECT

public:
    LoggingSettingsView(TelemetryViewModel& viewModel, std::map<QString, QString> messageTypeDescriptions,
                        QWidget* parent = nullptr);

    std::vector<LoggingSettingsRow*> rows() const;
    QLabel* noFileLabel() const { return noFile_; }
    // The empty state; hidden while a per-log file is open.
    QWidget* emptyState() const { return emptyState_; }

private:
    void refresh();
    void rebuildRows();

    TelemetryViewModel& viewModel_;
    std::map<QString, QString> descriptions_;
    QLabel* noFile_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* table_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
};

}  // namespace veltrana::app

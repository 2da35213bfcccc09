#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "BatteryHealthInfoView.hpp"
#include "model/home/TelemetryHomeState.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;

namespace veltrana::app {

class NavigationState;
class SessionSummaryRegion;
class SessionsTableView;
class TelemetryHomePlaceholder;
class TelemetryViewModel;

// The Telemetry section's Home page: which log is open and where results go,
// closing and re-reading it, links to the model and FrSky settings, flight
// detection with its progress, and, for a parsed log with sessions, the
// sessions table above the chosen session's summary in a draggable split.
// Everything shown comes from the view model; every change goes through it.
class MainPageView : public QWidget {
    Q_OBJECT

public:
    MainPageView(TelemetryViewModel& viewModel, NavigationState& navigation, QWidget* parent = nullptr);
    ~MainPageView() override;

    // For tests and screenshots.
    SessionsTableView* sessionsTable() const { return sessionsTable_; }
    QSplitter* splitter() const { return splitter_; }
    QPushButton* flightDetectionButton() const { return flightDetectionButton_; }
    QLabel* flightDetectionNote() const { return flightDetectionNote_; }
    QLabel* modelLabel() const { return modelLabel_; }
    QLabel* sessionCountLabel() const { return sessionCountLabel_; }
    // The line saying the log's earlier per-log file went to History.
    QWidget* logChangedRow() const { return logChangedRow_; }
    QLabel* logChangedNote() const { return logChangedNote_; }
    // The line saying what the reader left out of a damaged log.
    QWidget* readDamageRow() const { return readDamageRow_; }
    QLabel* readDamageNote() const { return readDamageNote_; }
    QLabel* inputFileName() const { return inputFileName_; }
    TelemetryHomePlaceholder* placeholder() const { return placeholder_; }
    SessionSummaryRegion* summaryRegion() const { return summaryRegion_; }
    BatteryHealthInfoView* batterySheet() const { return batterySheet_; }
    QWidget* progressLine() const { return progressLine_; }
    QLabel* progressPercentLabel() const { return progressPercent_; }
    const SessionsSplit& split() const { return split_; }
    // The user moved the split to give the table `tableHeight`.
    void dragSplit(int tableHeight);
    // Opens the battery sheet of the session (when it has a result).
    void showBatteryInfo(int sessionNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeaderBar();
    QWidget* buildOutputRow(QWidget* fileColumn);
    QWidget* buildInputRow(QWidget* fileColumn);
    QWidget* buildModelRow(QWidget* fileColumn);
    // A warning line under the file's details, hidden until it has a text.
    QWidget* buildNoteRow(QWidget* fileColumn, const QString& name, QLabel*& note);
    QWidget* buildFileButtons(QWidget* bar);
    QWidget* buildFlightDetectionBar();
    QWidget* buildSplitArea();
    void refreshHeader();
    void refreshBody();
    void refreshFlightDetection();
    void refreshProgress();
    void showProgressFigures();
    void applySplit();
    void pressFlightDetection();
    int splitHeight() const;

    TelemetryViewModel& viewModel_;
    NavigationState& navigation_;
    SessionsSplit split_;
    std::optional<int> batteryInfoSession_;

    QLabel* outputPlaceholder_ = nullptr;
    QWidget* outputFolder_ = nullptr;
    QLabel* outputPath_ = nullptr;
    QWidget* inputRow_ = nullptr;
    QLabel* inputParsedMark_ = nullptr;
    QLabel* inputDate_ = nullptr;
    QLabel* inputDateDash_ = nullptr;
    QLabel* inputFileName_ = nullptr;
    QPushButton* frSkySettingsButton_ = nullptr;
    QWidget* modelRow_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLabel* modelBullet_ = nullptr;
    QLabel* sessionCountLabel_ = nullptr;
    QWidget* logChangedRow_ = nullptr;
    QLabel* logChangedNote_ = nullptr;
    QWidget* readDamageRow_ = nullptr;
    QLabel* readDamageNote_ = nullptr;
    QWidget* fileButtons_ = nullptr;
    QPushButton* reloadButton_ = nullptr;
    QWidget* gearButton_ = nullptr;

    QWidget* flightDetectionBar_ = nullptr;
    QWidget* flightDetectionDivider_ = nullptr;
    QPushButton* flightDetectionButton_ = nullptr;
    QLabel* flightDetectionNote_ = nullptr;
    QWidget* progressLine_ = nullptr;
    QLabel* progressStatus_ = nullptr;
    QLabel* progressPercent_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    // The percentage and the bar follow the progress at most this often.
    static constexpr int kProgressFiguresInterval = 200;
    QTimer progressThrottle_;

    QSplitter* splitter_ = nullptr;
    QLabel* sessionsHeading_ = nullptr;
    SessionsTableView* sessionsTable_ = nullptr;
    SessionSummaryRegion* summaryRegion_ = nullptr;
    TelemetryHomePlaceholder* placeholder_ = nullptr;
    QPointer<BatteryHealthInfoView> batterySheet_;
};

}  // namespace veltrana::app

#pragma once

#include <QWidget>

#include "TelemetryOperations.hpp"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace veltrana::app {

class ConsoleStatusBar;
class TelemetryViewModel;

// The console page: the status strip, the output format and run button,
// and the console text with its file and copy/clear buttons.
//
// The text follows the console line by line (ConsoleLogger::lineAppended,
// linesDropped) and takes the whole text again only on a reset, so a
// console of many thousand lines stays fluid; it always scrolls to the
// newest line. When the console has dropped old lines to stay within its
// bound, the header says how many.
class ConsolePageView : public QWidget {
    Q_OBJECT

public:
    ConsolePageView(TelemetryViewModel& viewModel, const TelemetryOperations& operations, QWidget* parent = nullptr);

    QPlainTextEdit* consoleText() const { return text_; }
    QPushButton* button(const QString& title) const;
    QPushButton* runButton() const { return run_; }
    QButtonGroup* formatGroup() const { return formats_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* droppedNotice() const { return droppedNotice_; }
    ConsoleStatusBar* statusBar() const { return statusBar_; }

    // Copy and Clear as the buttons do them.
    void copyConsole();
    void clearConsole();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFormatRow(int margin);
    QWidget* buildConsoleRegion(int margin);
    QWidget* buildConsoleHeader(QWidget* region, int margin);
    void refreshControls();
    void appendLine(const QString& line);
    void dropFirstLines(int count);
    void resetText();
    void refreshDroppedNotice();
    void scrollToEnd();
    void writeWelcomeIfNeeded();

    TelemetryViewModel& viewModel_;
    TelemetryOperations operations_;
    ConsoleStatusBar* statusBar_;
    QButtonGroup* formats_;
    QProgressBar* progress_;
    QPushButton* run_;
    QPlainTextEdit* text_;
    QLabel* droppedNotice_;
    std::vector<QPushButton*> fileButtons_;
};

// The Advanced section's page: the console page filling the detail area.
// The formats alert flag is the main view's; the page does not touch it.
class AdvancedPageView : public QWidget {
    Q_OBJECT

public:
    AdvancedPageView(TelemetryViewModel& viewModel, const TelemetryOperations& operations,
                     const bool& showAboutFormatsAlert, QWidget* parent = nullptr);
    ConsolePageView* consolePage() const { return console_; }
    QSize sizeHint() const override;

private:
    ConsolePageView* console_;
};

}  // namespace veltrana::app

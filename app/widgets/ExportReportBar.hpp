#pragma once

#include <QFrame>

#include <functional>
#include <optional>

#include "model/telemetry/ExportReport.hpp"

class QLabel;
class QPushButton;
class QToolButton;

namespace veltrana::app {

// The line under the toolbar that tells what the last export of this page
// wrote: its path(s) with "Show in Folder", or why nothing was written.
// Long paths are cut in the middle to the bar's width, so the buttons stay
// inside the window, while what was left out and why stays whole (on a
// second line when one is too short for it); the whole text is the
// tooltip.
class ExportReportBar : public QFrame {
    Q_OBJECT

public:
    explicit ExportReportBar(QWidget* parent = nullptr);

    void setReport(const std::optional<ExportReport>& report);
    const std::optional<ExportReport>& report() const { return report_; }
    // Opens a folder; given by the window (the desktop's file manager).
    std::function<void(const QString& folder)> showFolder;

    QSize minimumSizeHint() const override;

signals:
    void dismissed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshText();

    std::optional<ExportReport> report_;
    QLabel* text_;
    QPushButton* showInFolder_;
    QToolButton* close_;
};

}  // namespace veltrana::app

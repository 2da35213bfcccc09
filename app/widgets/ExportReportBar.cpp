#include "ExportReportBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "SymbolIcon.hpp"

namespace veltrana::app {

ExportReportBar::ExportReportBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("exportReportBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 6, 4);
    layout->setSpacing(6);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("exportReportText"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label takes what room is left; its text is cut to fit it.
    text_->setMinimumWidth(40);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text_, 1);
    showInFolder_ = new QPushButton(QStringLiteral("Show in Folder"), this);
    showInFolder_->setObjectName(QStringLiteral("exportReportShowInFolder"));
    connect(showInFolder_, &QPushButton::clicked, this, [this] {
        if (report_ && report_->folder() && showFolder) showFolder(*report_->folder());
    });
    layout->addWidget(showInFolder_);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("exportReportClose"));
    close_->setAutoRaise(true);
    close_->setIcon(symbolIcon(QStringLiteral("xmark.circle")));
    close_->setText(QStringLiteral("\u00D7"));
    close_->setToolTip(QStringLiteral("Dismiss"));
    connect(close_, &QToolButton::clicked, this, [this] {
        setReport(std::nullopt);
        emit dismissed();
    });
    layout->addWidget(close_);
    setVisible(false);
}

void ExportReportBar::setReport(const std::optional<ExportReport>& report)
{
    report_ = report;
    setVisible(report_.has_value());
    if (!report_) return;
    const bool wrote = !report_->writtenPaths.isEmpty();
    showInFolder_->setVisible(wrote);
    QPalette colours = palette();
    // Green for a written file, amber for nothing written.
    colours.setColor(QPalette::Window, wrote ? QColor(0xe3, 0xf4, 0xe1) : QColor(0xfd, 0xf0, 0xd5));
    colours.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    setPalette(colours);
    text_->setToolTip(report_->text());
    refreshText();
}

QSize ExportReportBar::minimumSizeHint() const
{
    // The buttons and a little of the text: never wider than the window.
    const QSize buttons = showInFolder_->sizeHint() + close_->sizeHint();
    return {buttons.width() + 120, QFrame::minimumSizeHint().height()};
}

void ExportReportBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    refreshText();
}

void ExportReportBar::refreshText()
{
    if (!report_) return;
    // What was left out or went wrong (a session's number and why) is read
    // whole; the paths before it give way first, cut in the middle.
    const QFontMetrics metrics = text_->fontMetrics();
    const int room = std::max(40, text_->width());
    const QString written = report_->writtenText();
    const QString problem = report_->problemText();
    const int least = metrics.horizontalAdvance(written.left(6) + QChar(0x2026));
    const int writtenRoom = room - metrics.horizontalAdvance(problem);
    if (writtenRoom >= least) {
        text_->setText(metrics.elidedText(written, Qt::ElideMiddle, writtenRoom) + problem);
        return;
    }
    // Too long for one line: what was written above, the rest below it.
    const QString joiner = problem.left(1);
    text_->setText(metrics.elidedText(written + joiner, Qt::ElideMiddle, room) + QLatin1Char('\n') +
                   metrics.elidedText(problem.mid(2), Qt::ElideRight, room));
}

}  // namespace veltrana::app

/*
 * Supplies two telemetry Home panes that follow the view model by signal: one session's data
 * summary, and the picture or message that takes the place of the page's content. Both
 * constructors build their widgets, connect the signals and then call refresh(), which reads the
 * view model's present state afresh. The summary pane switches a stacked layout between its table
 * and a centred sentence. The placeholder decides in refresh() whether its notice shows, and
 * paintEvent() paints the home picture only while the notice does not.
 */
#include "SessionSummaryRegion.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "CenteredNotice.hpp"
#include "HomePicture.hpp"
#include "SessionSummaryTableView.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/home/SummaryPageContent.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// The placeholder's message style: a little larger than body text.
QFont placeholderMessageFont()
{
    QFont font = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels; such a font counts as 10 points and comes out
    // at 12, while a 9 point font comes out at 11.
    font.setPointSizeF((font.pointSizeF() > 0 ? font.pointSizeF() : 10.0) + 2);
    return font;
}

constexpr int kPictureMargin = 10;
constexpr qreal kPictureCornerRadius = 24;

}  // namespace

// ---- Summary region ----

SessionSummaryRegion::SessionSummaryRegion(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("sessionSummaryRegion"));
    stack_ = new QStackedLayout(this);

    tablePane_ = new QWidget(this);
    auto* column = new QVBoxLayout(tablePane_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    counts_ = new SummaryCountsRow(true, tablePane_);
    column->addWidget(counts_);
    column->addWidget(makeDivider(tablePane_));
    // The table works on expandedSensors_ itself, so a click in it changes this region's set. The
    // false leaves out the table's own counts row, as the one above stays in place while the table
    // scrolls.
    table_ = new SessionSummaryTableView(expandedSensors_, false, tablePane_);
    column->addWidget(table_, 1);
    stack_->addWidget(tablePane_);

    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("summaryEmptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMargin(style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    setTextColor(empty_, secondaryTextColor(this));
    stack_->addWidget(empty_);

    connect(&viewModel_, &TelemetryViewModel::gridSelectedSessionChanged, this, &SessionSummaryRegion::refresh);
    connect(&viewModel_.log(), &TelemetryLog::cachedSessionSummariesChanged, this, &SessionSummaryRegion::refresh);
    connect(&viewModel_.log(), &TelemetryLog::isParsedChanged, this, &SessionSummaryRegion::refresh);
    // The signals report only later changes, so the present state is read here, once both panes
    // exist.
    refresh();
}

bool SessionSummaryRegion::showsTable() const { return stack_->currentWidget() == tablePane_; }

void SessionSummaryRegion::refresh()
{
    const int session = viewModel_.gridSelectedSession();
    // The cached summaries outlive a closed log; they count only while one is read.
    static const TelemetryViewModel::SessionSummaryMap none;
    const HomeSummaryRegionContent content =
        homeSummaryRegionContent(viewModel_.log().isParsed() ? viewModel_.log().cachedSessionSummaries() : none, session);
    if (content.showsTable) {
        counts_->setCounts(summaryCountsTexts(content.summary), content.title);
        table_->setSummary(content.summary);
        stack_->setCurrentWidget(tablePane_);
    } else {
        empty_->setText(content.emptyText);
        stack_->setCurrentWidget(empty_);
    }
}

// ---- Placeholder ----

TelemetryHomePlaceholder::TelemetryHomePlaceholder(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("telemetryHomePlaceholder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    notice_ = new CenteredNotice(QStringLiteral("tablecells"), QString(), QString(),
                                 {60, placeholderMessageFont(), 4}, this);
    column->addWidget(notice_);
    // The loop needs all three signals to have the same signature, since auto must deduce one
    // pointer type for the whole list.
    for (auto signal : {&TelemetryLog::selectedFileURLChanged, &TelemetryLog::isParsedChanged,
                        &TelemetryLog::sessionsChanged}) {
        connect(&viewModel_.log(), signal, this, &TelemetryHomePlaceholder::refresh);
    }
    refresh();
}

bool TelemetryHomePlaceholder::showsPicture() const { return !homePicture().isNull(); }

QLabel* TelemetryHomePlaceholder::messageLabel() const { return notice_->titleLabel(); }

void TelemetryHomePlaceholder::refresh()
{
    // Before parsing, an empty session list says nothing about the file. With a picture at hand, a
    // chosen file parsed to 0 sessions shows the notice, while the same file not yet parsed leaves
    // the picture up.
    const bool readWithoutSessions = viewModel_.log().isParsed() && viewModel_.log().sessions().empty();
    notice_->titleLabel()->setText(telemetryHomePlaceholderMessage(viewModel_.log().selectedFileURL(), viewModel_.log().isParsed(),
                                                                   !viewModel_.log().sessions().empty()));
    // The picture gives way to the sentence about a file that holds no session.
    notice_->setVisible(!showsPicture() || (readWithoutSessions && viewModel_.log().selectedFileURL()));
    // The picture depends on the notice's visibility, which may just have changed, so the widget
    // is repainted.
    update();
}

void TelemetryHomePlaceholder::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (notice_->isVisible()) return;  // the notice stands alone, on no picture
    const QRectF frame = QRectF(rect()).adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    QPainter painter(this);
    paintHomePicture(painter, frame, kPictureCornerRadius, HomePictureFit::fill);
}

}  // namespace veltrana::app

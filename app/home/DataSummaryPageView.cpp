/*
 * Builds a page with a session picker in a bar above a stack that holds either the summary table
 * or a notice. A pick, a change of the shared session and the log's signals all end in refresh(),
 * which reads the state afresh from the view model, so no signal has to carry the new data there.
 * Picks and the shared session both pass through chooseSession(), which stores the number in the
 * page and does not write it back to the view model. refresh() asks the cache for a summary only
 * when the content needs one.
 */
#include "DataSummaryPageView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "SessionSummaryTableView.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/home/SummaryPageContent.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// The pages would like this much room but shrink with the window; the
// table scrolls instead.
constexpr QSize kPreferredPageSize{800, 600};

CenteredNotice* makeSummaryNotice(const QString& symbol, const QString& title, const QString& message,
                                  QWidget* parent)
{
    auto* notice = new CenteredNotice(symbol, title, message, {60, titleFont(), 8}, parent);
    // The message is shown as it is, never taken as markup.
    notice->hintLabel()->setTextFormat(Qt::PlainText);
    // QLabel's default format guesses from the text whether it is markup, so the title is fixed to
    // plain text as well.
    notice->titleLabel()->setTextFormat(Qt::PlainText);
    return notice;
}

}  // namespace

DataSummaryPageView::DataSummaryPageView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("dataSummaryPage"));
    setWindowTitle(QStringLiteral("Data Summary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* barContent = new QWidget;
    auto* barRow = new QHBoxLayout(barContent);
    barRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Data Summary"), barContent);
    title->setFont(headlineFont());
    barRow->addWidget(title);
    barRow->addStretch(1);
    // The picker starts without sessions; the refresh at the end of the constructor fills it.
    picker_ = new SessionPicker({}, selectedSession_, 130, QStringLiteral("Session:"), barContent);
    barRow->addWidget(picker_);
    column->addWidget(new PageStatusBar(barContent, this));
    column->addWidget(makeDivider(this));

    stack_ = new QStackedWidget(this);
    table_ = new SessionSummaryTableView(expandedSensors_, true, stack_);
    empty_ = makeSummaryNotice(QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("Data Summary"), QString(),
                               stack_);
    stack_->addWidget(table_);
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    connect(picker_, &SessionPicker::selectionChosen, this, &DataSummaryPageView::chooseSession);
    connect(&viewModel_, &TelemetryViewModel::gridSelectedSessionChanged, this,
            &DataSummaryPageView::followSharedSession);
    // Passing `this` as the context object ends these connections with the page, so the captured
    // pointer is not used after it is gone.
    const auto redraw = [this] { refresh(); };
    connect(&viewModel_.log(), &TelemetryLog::isParsedChanged, this, redraw);
    connect(&viewModel_.log(), &TelemetryLog::sessionsChanged, this, redraw);
    connect(&viewModel_.log(), &TelemetryLog::selectedFileURLChanged, this, redraw);
    // Published once the read has indexed the records, and again after a
    // new read: the summaries can only change then or with the names.
    connect(&viewModel_.log(), &TelemetryLog::cachedSessionSummariesChanged, this, redraw);
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::resolvedUserNamesChanged, this, redraw);
    // Has to come last: it leads to refresh(), which uses the picker, the stack and both of its
    // pages. It also replaces the initial session 1 with the shared one.
    followSharedSession();
}

QSize DataSummaryPageView::sizeHint() const { return kPreferredPageSize; }

bool DataSummaryPageView::showsTable() const { return stack_->currentWidget() == table_; }

QLabel* DataSummaryPageView::emptyMessageLabel() const { return empty_->hintLabel(); }

void DataSummaryPageView::followSharedSession() { chooseSession(viewModel_.gridSelectedSession()); }

void DataSummaryPageView::chooseSession(int session)
{
    // Stored before the refresh, which reads it for the picker, the summary and the content.
    selectedSession_ = session;
    refresh();
}

void DataSummaryPageView::refresh()
{
    const std::vector<int> sessions = dataSummaryAvailableSessions(viewModel_.log().sessions());
    picker_->setSessions(sessions, selectedSession_);
    picker_->setVisible(!sessions.empty());

    const bool isParsed = viewModel_.log().isParsed();
    const bool hasSessions = !viewModel_.log().sessions().empty();
    // Stays null when no summary is needed, so the cache is not asked to produce one.
    const SessionDataSummary* summary = nullptr;
    if (dataSummaryNeedsSummary(isParsed, hasSessions)) summary = &summaries_.summary(viewModel_, selectedSession_);
    const DataSummaryContent content = dataSummaryContent(isParsed, hasSessions,
                                                          viewModel_.log().selectedFileURL().has_value(), selectedSession_,
                                                          summary);
    // The dereference below relies on showsTable being true only when a summary was passed in.
    if (content.showsTable) {
        table_->setSummary(*summary);
        stack_->setCurrentWidget(table_);
    } else {
        empty_->hintLabel()->setText(content.emptyMessage);
        empty_->hintLabel()->setVisible(true);
        stack_->setCurrentWidget(empty_);
    }
}

}  // namespace veltrana::app

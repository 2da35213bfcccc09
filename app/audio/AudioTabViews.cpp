/*
 * Builds the audio tabs that need more than a plain table and picks the view for each tab. Each
 * constructor makes its widgets once with neutral values, hands them to setContent() and calls
 * refresh() last, which leads back into its showDocument(). There the document is parsed anew and
 * the result written into the existing widgets, except for the timer tab, which builds a new
 * column each time. A false result leaves the widgets untouched and lets the base show the
 * empty-state placeholder.
 */
#include "AudioTabViews.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "AudioSwitchChangeView.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {
namespace {

QFont boldSubheadline()
{
    QFont font = subheadlineFont();
    font.setBold(true);
    return font;
}

QScrollArea* makeScrollColumn(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // The content follows the viewport's width, so with the horizontal bar off its text wraps or
    // elides instead of running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    return scroll;
}

QVBoxLayout* scrollColumnLayout(QWidget* content, int spacing)
{
    auto* column = new QVBoxLayout(content);
    const int margin = content->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    column->setContentsMargins(margin, 8, margin, 8);
    column->setSpacing(spacing);
    return column;
}

}  // namespace

// The table and the master row start without a parent; the layouts they are added to by
// setContent() and setBanner() give them one, and with it an owner.
AudioTrainerStateView::AudioTrainerStateView(ISPMManager& manager, QWidget* parent)
    : AudioTabView(manager, AudioTab::trainerState, parent), table_(new AudioTableView)
{
    auto* master = new QWidget;
    master->setObjectName(QStringLiteral("trainerMasterRow"));
    auto* row = new QHBoxLayout(master);
    row->setContentsMargins(8, 6, 8, 6);
    auto* caption = new QLabel(trainerMasterRowLabel(), master);
    caption->setFont(boldSubheadline());
    // The disabled mark is only a starting value; the refresh at the end of the constructor
    // replaces it when the document has an entry.
    masterStatus_ = makeEnabledStatusLabel(false, master);
    row->addWidget(caption);
    row->addWidget(masterStatus_);
    row->addStretch(1);
    table_->setBanner(master);
    setContent(table_);
    refresh();
}

bool AudioTrainerStateView::showDocument(const ISPMDocument& document)
{
    const std::optional<TrainerStateEntry> entry = parseTrainerState(document);
    // Only a missing entry counts as empty. An entry that is present but disabled still shows the
    // table, with the master mark off.
    if (!entry) return false;
    setEnabledStatus(masterStatus_, entry->enabled);
    table_->model()->setRows(entry->rows, trainerStateColumns());
    return true;
}

AudioPreflightChecklistView::AudioPreflightChecklistView(ISPMManager& manager, QWidget* parent)
    : AudioTabView(manager, AudioTab::preflightChecklist, parent), table_(new AudioTableView)
{
    QScrollArea* scroll = makeScrollColumn(this);
    auto* content = new QWidget;
    QVBoxLayout* column = scrollColumnLayout(content, 12);

    auto* status = new QWidget(content);
    status->setObjectName(QStringLiteral("preflightStatusLine"));
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(8, 0, 8, 0);
    statusRow->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Pre-Flight Checklist"), status);
    title->setFont(boldSubheadline());
    statusIcon_ = makeEnabledStatusLabel(false, status);
    statusText_ = new QLabel(status);
    statusText_->setObjectName(QStringLiteral("preflightStatusText"));
    statusText_->setFont(captionFont());
    setTextColor(statusText_, secondaryTextColor(this));
    statusRow->addWidget(title);
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(statusText_);
    statusRow->addStretch(1);

    noItems_ = new QLabel(preflightNoItemsText(), content);
    noItems_->setObjectName(QStringLiteral("preflightNoItems"));
    noItems_->setFont(subheadlineFont());
    noItems_->setContentsMargins(8, 0, 8, 0);
    setTextColor(noItems_, secondaryTextColor(this));

    // The table takes the full height of its rows and does not scroll, so the status line and the
    // items move together in the outer scroll area.
    table_->setFitsContent(true);
    column->addWidget(status);
    column->addWidget(noItems_);
    column->addWidget(table_);
    // The stretch takes up spare height, which keeps a short list at the top instead of spreading
    // the widgets apart.
    column->addStretch(1);
    scroll->setWidget(content);
    setContent(scroll);
    refresh();
}

// Tells two kinds of nothing apart: no entry returns false and brings up the placeholder, while an
// entry without items keeps the status line and shows the note below it.
bool AudioPreflightChecklistView::showDocument(const ISPMDocument& document)
{
    const std::optional<PreflightEntry> entry = parsePreflight(document);
    if (!entry) return false;
    setEnabledStatus(statusIcon_, entry->enabled);
    statusText_->setText(preflightStatusText(*entry));
    const std::vector<QString> items(entry->items.begin(), entry->items.end());
    noItems_->setVisible(items.empty());
    // Note and table exclude each other, so the table's column captions never stand over an empty
    // list. The rows are set even when there are none, which drops the items of an earlier
    // document.
    table_->setVisible(!items.empty());
    table_->model()->setRows(items, preflightItemColumns());
    return true;
}

AudioTimerReportsView::AudioTimerReportsView(ISPMManager& manager, QWidget* parent)
    : AudioTabView(manager, AudioTab::timerReports, parent), scroll_(makeScrollColumn(this))
{
    setContent(scroll_);
    refresh();
}

// The number of tables depends on the document, so the whole column is rebuilt on each refresh.
// With no timers it returns before touching the old column, which the base then hides.
bool AudioTimerReportsView::showDocument(const ISPMDocument& document)
{
    const std::vector<TimerEntry> timers = parseTimerReports(document);
    if (timers.empty()) return false;
    auto* content = new QWidget;
    QVBoxLayout* column = scrollColumnLayout(content, 16);
    for (std::size_t i = 0; i < timers.size(); ++i) {
        auto* section = new QWidget(content);
        section->setObjectName(QStringLiteral("timerSection"));
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(0);
        // The title is made from the timer's zero-based place in the parsed list, so the order of
        // that list decides which title a timer gets.
        auto* title = new QLabel(timerTitle(i), section);
        title->setObjectName(QStringLiteral("timerTitle"));
        title->setFont(boldSubheadline());
        title->setContentsMargins(8, 4, 8, 4);
        setTextColor(title, secondaryTextColor(this));
        auto* table = new AudioTableView(section);
        // Each table is as tall as its rows, so several can stand in one column with a single
        // scroll bar for all of them.
        table->setFitsContent(true);
        table->model()->setRows(timers[i].events, timerEventColumns());
        sectionColumn->addWidget(title);
        sectionColumn->addWidget(table);
        column->addWidget(section);
    }
    column->addStretch(1);
    // setWidget() would delete the previous column on the spot. Taking it out first passes
    // ownership back here, and deleteLater() keeps it alive until control returns to the event
    // loop. On the first refresh there is nothing to take.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(content);
    return true;
}

AudioTabView* makeAudioTabView(AudioTab tab, ISPMManager& manager, QWidget* parent)
{
    // For the list tabs the entry type ties the parse function to the column set, so a mismatched
    // pair does not compile. There is no default case; a value outside the listed tabs falls
    // through to nullptr.
    switch (tab) {
    case AudioTab::switchChange: return new AudioSwitchChangeView(manager, parent);
    case AudioTab::customReports:
        return new AudioListTabView<CustomReportEntry>(manager, tab, parseCustomReports, customReportColumns(), parent);
    case AudioTab::touchSwitch:
        return new AudioListTabView<TouchReportEntry>(manager, tab, parseTouchReports, touchReportColumns(), parent);
    case AudioTab::trimReports:
        return new AudioListTabView<TrimReportEntry>(manager, tab, parseTrimReports, trimReportColumns(), parent);
    case AudioTab::telemetryWarnings:
        return new AudioListTabView<TelemetryWarningEntry>(manager, tab, parseWarnings, telemetryWarningColumns(),
                                                           parent);
    case AudioTab::steppingReports:
        return new AudioListTabView<SteppingEntry>(manager, tab, parseSteppingReports, steppingColumns(), parent);
    case AudioTab::trainerState: return new AudioTrainerStateView(manager, parent);
    case AudioTab::centerTone:
        return new AudioListTabView<CenterToneEntry>(manager, tab, parseCenterTones, centerToneColumns(), parent);
    case AudioTab::modelStartAlerts:
        return new AudioListTabView<ModelStartEntry>(manager, tab, parseModelStartAlerts, modelStartColumns(), parent);
    case AudioTab::preflightChecklist: return new AudioPreflightChecklistView(manager, parent);
    case AudioTab::spokenFlightMode:
        return new AudioListTabView<FlightModeEntry>(manager, tab, parseFlightModes, flightModeColumns(), parent);
    case AudioTab::bindingAlerts:
        return new AudioListTabView<BindingAlertEntry>(manager, tab, parseBindingAlerts, bindingAlertColumns(), parent);
    case AudioTab::timerReports: return new AudioTimerReportsView(manager, parent);
    }
    return nullptr;
}

}  // namespace veltrana::app

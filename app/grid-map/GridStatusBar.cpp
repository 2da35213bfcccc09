/*
 * Builds the grid page's strip of controls and replaces the whole strip on each refresh instead of
 * updating controls in place. refresh() reads the view model and the controller, creates new
 * widgets with those values, then swaps the new strip for the old one in the layout. Changes
 * travel the other way through signal connections that write straight to the view model or its
 * page settings, while the export and settings buttons call the functions in actions_. No control
 * value is kept here, so a change made elsewhere shows only after the next refresh().
 */
#include "GridStatusBar.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/grid/GridController.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

// Bucket sizes are in hundredths of a second, so "0.5s" is 50 and "2s" is 200. The list is built
// on the first call and lives until the program ends, so callers may keep the reference.
const std::vector<GridResolutionChoice>& gridResolutionChoices()
{
    static const std::vector<GridResolutionChoice> choices{
        {"0.1s", 10}, {"0.5s", 50}, {"1s", 100}, {"2s", 200}, {"5s", 500}};
    return choices;
}

// The layout has to exist before refresh() runs, because refresh() puts the strip into layout().
// The view model and controller are held by reference and must outlive this widget.
GridStatusBar::GridStatusBar(TelemetryViewModel& viewModel, const GridController& controller,
                             GridPageActions actions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), controller_(controller), actions_(std::move(actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Uses the same conditions in the same order as buildExportButton(), so an entry added to one must
// be added to the other. An availability function that was not set counts as unavailable; testing
// it first also matters because calling an empty std::function throws.
std::vector<QString> GridStatusBar::exportTitles() const
{
    std::vector<QString> titles{QStringLiteral("Save as CSV File")};
    if (actions_.isNumbersAvailable && actions_.isNumbersAvailable()) titles.push_back(QStringLiteral("Open in Numbers"));
    if (actions_.isExcelAvailable && actions_.isExcelAvailable()) titles.push_back(QStringLiteral("Open in Excel"));
    return titles;
}

// What the grid shows: hiding flightless sessions, units and the time
// resolution (the selected time is the session row's).
QWidget* GridStatusBar::buildViewControls()
{
    TelemetryViewModel& model = viewModel_;
    auto* center1 = new QWidget;
    auto* row = new QHBoxLayout(center1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The current value goes in through the constructor, before toggled is connected, so building
    // the strip does not write the setting back.
    auto* hide = new StatusBarCheckbox(QStringLiteral("Hide Flightless Sessions"), model.pageSettings().gridHideSessionsWithoutFlight(),
                                       QString(), false);
    connect(hide, &QCheckBox::toggled, &model, [&model](bool on) { model.pageSettings().setGridHideSessionsWithoutFlight(on); });
    row->addWidget(hide);
    auto* metric = new StatusBarCheckbox(QStringLiteral("Metric"), model.useMetricUnits(),
                                         QStringLiteral("Display values in metric units (m, km/h) instead of Imperial (ft, mph)"),
                                         false);
    connect(metric, &QCheckBox::toggled, &model, [&model](bool on) { model.setUseMetricUnits(on); });
    row->addWidget(metric);
    auto* resolutionLabel = new QLabel(QStringLiteral("Resolution:"));
    resolutionLabel->setFont(subheadlineFont());
    row->addWidget(resolutionLabel);
    auto* resolution = new QComboBox;
    resolution->setObjectName(QStringLiteral("gridResolution"));
    resolution->setFixedWidth(100);
    // The first item added to an empty combo box becomes current by itself, so a stored bucket
    // that matches no choice shows as "0.1s". With 200 stored, the match comes when four items
    // exist and index 3 is selected.
    for (const auto& choice : gridResolutionChoices()) {
        resolution->addItem(QString::fromLatin1(choice.title), QVariant::fromValue(choice.bucketCS));
        if (choice.bucketCS == model.pageSettings().gridTimeBucketCS()) resolution->setCurrentIndex(resolution->count() - 1);
    }
    // QComboBox emits activated only for a choice made by the user, so the setCurrentIndex() call
    // above cannot write to the settings. The item data is read back as the same unsigned type it
    // was stored with.
    connect(resolution, &QComboBox::activated, &model, [&model, resolution](int index) {
        model.pageSettings().setGridTimeBucketCS(resolution->itemData(index).value<std::uint32_t>());
    });
    row->addWidget(resolution);
    return center1;
}

ExportMenuButton* GridStatusBar::buildExportButton()
{
    TelemetryViewModel& model = viewModel_;
    // Session, bucket size and trim switch are read when an entry is chosen, not when the menu is
    // built, so the export uses the settings of that moment. An action that was not set is
    // skipped.
    const auto exportArgs = [&model](const std::function<void(int, std::uint32_t, bool)>& action) {
        if (action) action(model.gridSelectedSession(), model.pageSettings().gridTimeBucketCS(), model.pageSettings().gridTrimSessionTime());
    };
    std::vector<ExportMenuItem> items{
        {QStringLiteral("Save as CSV File"), QStringLiteral("doc.text"), [this, exportArgs] { exportArgs(actions_.exportCSV); }}};
    // Availability is asked once per refresh, so a spreadsheet program that becomes available
    // later gets its entry at the next one.
    if (actions_.isNumbersAvailable && actions_.isNumbersAvailable())
        items.push_back({QStringLiteral("Open in Numbers"), QStringLiteral("tablecells"),
                         [this, exportArgs] { exportArgs(actions_.openInNumbers); }});
    if (actions_.isExcelAvailable && actions_.isExcelAvailable())
        items.push_back({QStringLiteral("Open in Excel"), QStringLiteral("tablecells"),
                         [this, exportArgs] { exportArgs(actions_.openInExcel); }});
    auto* exportButton = new ExportMenuButton(!model.log().isParsed() || model.isProcessing(), QStringLiteral("Export Grid data"),
                                              std::move(items));
    exportButton->setObjectName(QStringLiteral("gridExport"));
    return exportButton;
}

// Safe to call repeatedly: the first call adds the strip, later calls replace it. The new strip is
// complete before the old one is touched.
void GridStatusBar::refresh()
{
    TelemetryViewModel& model = viewModel_;

    QWidget* center1 = buildViewControls();

    // Both texts stay empty without a configuration manager or when the selected session has no
    // stored range. The last argument of SessionTimeRow1 is true only when neither bound has a
    // text; one bound alone makes it false.
    std::optional<QString> start;
    std::optional<QString> end;
    if (const auto& config = model.configManager()) {
        if (auto range = config->getSessionTimeRange(model.gridSelectedSession())) {
            start = TimeFormat::sessionBound(range->start);
            end = TimeFormat::sessionBound(range->end);
        }
    }
    auto* right1 = new SessionTimeRow1(start, controller_.selectedTimeText(), model.pageSettings().gridTrimSessionTime(),
                                       !(start || end));
    // The model is the context object of these connections, so they end with either the control or
    // the model, whichever is destroyed first.
    connect(right1, &SessionTimeRow1::trimEnabledToggled, &model, [&model](bool on) { model.pageSettings().setGridTrimSessionTime(on); });
    auto* right2 = new SessionTimeRow2(end, controller_.durationText(), controller_.enabledSessions(),
                                       model.gridSelectedSession());
    connect(right2, &SessionTimeRow2::selectedSessionChosen, &model,
            [&model](int session) { model.setGridSelectedSession(session); });

    ExportMenuButton* exportButton = buildExportButton();
    auto* settings = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open Grid column settings"), 18,
                                           false, [this] {
                                               if (actions_.openGridSettings) actions_.openGridSettings();
                                           });
    settings->setObjectName(QStringLiteral("gridSettings"));

    auto* bar = new StatusBarLayout(center1, new QWidget, right1, right2, {exportButton, settings});
    // bar_ is null only during the constructor's call. Replacing in the layout keeps the strip's
    // place, but it does not delete the old widget, which is why that is done by hand here.
    if (bar_) {
        layout()->replaceWidget(bar_, bar);
        // Out of the tree at once; deleted later because the old strip may
        // be the sender of the change that asked for this refresh.
        bar_->hide();
        bar_->setParent(nullptr);
        bar_->deleteLater();
    } else {
        layout()->addWidget(bar);
    }
    bar_ = bar;
}

}  // namespace veltrana::app

/*
 * Shows the open telemetry log: a header with output folder, input file and model, then a flight
 * detection bar and a split area with the sessions table above the session summary, or a
 * placeholder instead of those two. The build methods create the widgets in the constructor; after
 * that the refresh methods set texts and visibility from the view model whenever its signals
 * arrive. Buttons act on the log, the detection or the navigation and leave the redrawing to those
 * signals. The division of the split area is held by split_, which applySplit turns into pixel
 * heights.
 */
#include "MainPageView.hpp"

#include <algorithm>

#include <QDateTime>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QHeaderView>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTextDocument>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "BatteryHealthInfoView.hpp"
#include "SessionSummaryRegion.hpp"
#include "SessionsTableView.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TelemetryHomeStyle.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

constexpr int kHorizontalPadding = 16;
// Also the left margin of the note rows, which keeps a note clear of the label column.
constexpr int kHeaderLabelWidth = 100;
constexpr int kFileButtonWidth = 200;
// The split handle: a divider with room above and below to grab it.
constexpr int kSplitHandleHeight = 13;

// Draws one line at half height: a handle 13 high gets it at y = 6, with six pixels to grab on
// either side. The line runs across the width, so this suits a vertical splitter only.
class DividerSplitterHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        const int y = height() / 2;
        painter.drawLine(0, y, width(), y);
    }
};

class DividerSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new DividerSplitterHandle(orientation(), this); }
};

QLabel* headerRowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setFixedWidth(kHeaderLabelWidth);
    return label;
}

QLabel* secondaryLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    setTextColor(label, secondaryTextColor(label));
    return label;
}

QLabel* symbolLabel(const QString& symbol, HomeColor color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(telemetryHomeSymbolPixmap(symbol, telemetryHomeColor(color, parent), 14,
                                               parent->devicePixelRatioF()));
    return label;
}

QHBoxLayout* rowLayout(QWidget* row, int spacing = -1)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A negative spacing keeps the layout's default gap; 0 is a real value and removes the gap.
    if (spacing >= 0) layout->setSpacing(spacing);
    return layout;
}

// One row of the file column: its label, then a group of items 6 apart
// (returned) that the caller fills.
QHBoxLayout* addFileColumnRow(QWidget* row, const QString& label)
{
    auto* layout = rowLayout(row);
    layout->addWidget(headerRowLabel(label, row));
    auto* details = new QWidget(row);
    layout->addWidget(details, 1);
    // The returned layout sits on the inner widget, so callers take its parentWidget() as the
    // parent of the items they add.
    return rowLayout(details, 6);
}

QPushButton* fileButton(const QString& symbol, const QString& text, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(symbolIcon(symbol), text, parent);
    button->setToolTip(help);
    // Set before the width is measured below, since the padding counts in the size hint.
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
    // Wide enough for its text, and up to the common width where the page
    // has room: in the smallest window the buttons must not push the page
    // wider than the window.
    button->setMinimumWidth(std::min(button->sizeHint().width(), kFileButtonWidth));
    // With a size hint of 170 the button may vary between 170 and 200; with a hint of 230 both
    // limits are 200 and the width is fixed.
    button->setMaximumWidth(kFileButtonWidth);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The file's modification date, when its attributes can be read.
std::optional<QDateTime> fileModificationDate(const QString& path)
{
    const QFileInfo info(path);
    // Empty for a missing file as for an unreadable date; refreshHeader then hides the date
    // together with the dash before it.
    if (!info.exists()) return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) return std::nullopt;
    return modified;
}

QString fileDateText(const QDateTime& date)
{
    const QLocale locale;
    return locale.toString(date.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(date.time(), QLocale::ShortFormat);
}

}  // namespace

// Both references must outlive the page. The widgets are built before the signals are connected
// and the three refreshes run, because the refreshes use them without a null test.
MainPageView::MainPageView(TelemetryViewModel& viewModel, NavigationState& navigation, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), navigation_(navigation)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeaderBar());
    layout->addWidget(makeDivider(this));
    flightDetectionBar_ = buildFlightDetectionBar();
    layout->addWidget(flightDetectionBar_);
    flightDetectionDivider_ = makeDivider(this);
    layout->addWidget(flightDetectionDivider_);
    layout->addWidget(buildSplitArea(), 1);
    placeholder_ = new TelemetryHomePlaceholder(viewModel_, this);
    placeholder_->setObjectName(QStringLiteral("telemetryHomePlaceholder"));
    layout->addWidget(placeholder_, 1);

    for (auto signal : {&TelemetryLog::workingDirectoryChanged, &TelemetryLog::selectedFileURLChanged,
                        &TelemetryLog::isParsedChanged, &TelemetryLog::sessionsChanged,
                        &TelemetryLog::inputSourceChanged, &TelemetryLog::readDamageChanged}) {
        connect(&viewModel_.log(), signal, this, &MainPageView::refreshHeader);
    }
    connect(&viewModel_, &TelemetryViewModel::isProcessingChanged, this, &MainPageView::refreshHeader);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::logChangedNoticeChanged, this, &MainPageView::refreshHeader);
    for (auto signal : {&TelemetryLog::isParsedChanged, &TelemetryLog::sessionsChanged}) {
        connect(&viewModel_.log(), signal, this, &MainPageView::refreshBody);
    }
    for (auto signal : {&TelemetryLog::isParsedChanged, &TelemetryLog::sessionsChanged}) {
        connect(&viewModel_.log(), signal, this, &MainPageView::refreshFlightDetection);
    }
    connect(&viewModel_, &TelemetryViewModel::isProcessingChanged, this, &MainPageView::refreshFlightDetection);
    // A run reports its progress many times a second, and whether detection
    // is applied asks every session's entry: the progress alone moves only
    // the progress line.
    for (auto signal : {&TelemetryViewModel::processingStatusChanged, &TelemetryViewModel::processingProgressChanged}) {
        connect(&viewModel_, signal, this, &MainPageView::refreshProgress);
    }
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, &MainPageView::refreshFlightDetection);
    connect(&viewModel_.detection(), &TelemetryDetection::batteryHealthResultsChanged, this,
            &MainPageView::refreshFlightDetection);
    // A closed log or a new detection run takes the sheet's figures away.
    connect(&viewModel_.detection(), &TelemetryDetection::batteryHealthResultsChanged, this, [this] {
        // Results that still hold the shown session leave the sheet open. Closing goes through
        // reject, so that the finished handler set in showBatteryInfo forgets the session.
        if (batterySheet_ && batteryInfoSession_ && !viewModel_.detection().batteryHealthResults().count(*batteryInfoSession_)) {
            batterySheet_->reject();
        }
    });
    // Fires once per start. refreshProgress shows one set of figures, starts this timer and lets
    // further reports pass; the timeout then shows the latest value, so the last report before a
    // pause is not lost.
    progressThrottle_.setSingleShot(true);
    progressThrottle_.setInterval(kProgressFiguresInterval);
    connect(&progressThrottle_, &QTimer::timeout, this, [this] {
        // Unchanged figures set again change nothing on the screen.
        if (!progressLine_->isHidden()) showProgressFigures();
    });
    refreshHeader();
    refreshBody();
    refreshFlightDetection();
}

MainPageView::~MainPageView() = default;

QWidget* MainPageView::buildHeaderBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("telemetryHomeHeader"));
    // Without this the bar would not paint the Window colour set just below.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    bar->setPalette(palette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kHorizontalPadding, 6, kHorizontalPadding, 6);
    layout->setSpacing(0);

    auto* fileColumn = new QWidget(bar);
    auto* columnLayout = new QVBoxLayout(fileColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(8);
    columnLayout->addWidget(buildOutputRow(fileColumn));
    columnLayout->addWidget(buildInputRow(fileColumn));
    columnLayout->addWidget(buildModelRow(fileColumn));
    logChangedRow_ = buildNoteRow(fileColumn, QStringLiteral("logChanged"), logChangedNote_);
    columnLayout->addWidget(logChangedRow_);
    readDamageRow_ = buildNoteRow(fileColumn, QStringLiteral("readDamage"), readDamageNote_);
    columnLayout->addWidget(readDamageRow_);
    layout->addWidget(fileColumn, 1);
    layout->addSpacing(12);
    layout->addWidget(buildFileButtons(bar), 0, Qt::AlignVCenter);
    layout->addSpacing(8);

    const int gearSize = titleFont().pointSize() + 6;
    gearButton_ = new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Model Parameters"), gearSize,
                                        false, [this] {
                                            navigation_.navigate({.page = NavigationPage::settings,
                                                                  .settingsPage = SettingsPage::modelParams,
                                                                  .settingsReturnPage = NavigationPage::telemetry});
                                        },
                                        bar);
    layout->addWidget(gearButton_, 0, Qt::AlignVCenter);
    return bar;
}

// The row holds both of its states, the prompt in italics and the folder with its tick;
// refreshHeader shows one or the other.
QWidget* MainPageView::buildOutputRow(QWidget* fileColumn)
{
    auto* outputRow = new QWidget(fileColumn);
    auto* outputLayout = rowLayout(outputRow);
    outputLayout->addWidget(headerRowLabel(QStringLiteral("Output:"), outputRow));
    outputPlaceholder_ = secondaryLabel(outputRow, QStringLiteral("Select a model and file on the Home page"));
    QFont italic = outputPlaceholder_->font();
    italic.setItalic(true);
    outputPlaceholder_->setFont(italic);
    outputLayout->addWidget(outputPlaceholder_);
    outputFolder_ = new QWidget(outputRow);
    auto* folderLayout = rowLayout(outputFolder_, 6);
    folderLayout->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), HomeColor::green, outputFolder_));
    // The path gives up its beginning, so the folder's own name stays readable.
    auto* path = new ElidedLabel(outputFolder_, Qt::ElideLeft);
    setTextColor(path, secondaryTextColor(path));
    // refreshHeader casts this member back to ElidedLabel, so no other kind of label may be stored
    // here. The same holds for inputFileName_ and inputDate_.
    outputPath_ = path;
    folderLayout->addWidget(outputPath_, 1);
    outputLayout->addWidget(outputFolder_, 1);
    return outputRow;
}

QWidget* MainPageView::buildInputRow(QWidget* fileColumn)
{
    inputRow_ = new QWidget(fileColumn);
    QHBoxLayout* detailsLayout = addFileColumnRow(inputRow_, QStringLiteral("Input File:"));
    QWidget* inputDetails = detailsLayout->parentWidget();
    inputParsedMark_ = symbolLabel(QStringLiteral("checkmark.circle.fill"), HomeColor::green, inputDetails);
    detailsLayout->addWidget(inputParsedMark_);
    // The log's name comes first and keeps its room; the date after it
    // gives way when the row is short.
    auto* fileName = new ElidedLabel(inputDetails);
    fileName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextColor(fileName, secondaryTextColor(fileName));
    inputFileName_ = fileName;
    detailsLayout->addWidget(inputFileName_);
    inputDateDash_ = secondaryLabel(inputDetails, QStringLiteral("\u2014"));
    detailsLayout->addWidget(inputDateDash_);
    auto* date = new ElidedLabel(inputDetails, Qt::ElideRight);
    setTextColor(date, secondaryTextColor(date));
    inputDate_ = date;
    detailsLayout->addWidget(inputDate_, 1);
    frSkySettingsButton_ = new QPushButton(QStringLiteral("FrSky Settings"), inputDetails);
    connect(frSkySettingsButton_, &QPushButton::clicked, this, [this] {
        navigation_.navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::frSky,
                              .settingsReturnPage = NavigationPage::telemetry});
    });
    detailsLayout->addWidget(frSkySettingsButton_);
    detailsLayout->addStretch(1);
    return inputRow_;
}

// The bullet and the session count are a pair that refreshHeader shows and hides together, so no
// bullet is left behind the model's name alone.
QWidget* MainPageView::buildModelRow(QWidget* fileColumn)
{
    modelRow_ = new QWidget(fileColumn);
    QHBoxLayout* modelDetailsLayout = addFileColumnRow(modelRow_, QStringLiteral("Model:"));
    QWidget* modelDetails = modelDetailsLayout->parentWidget();
    modelLabel_ = secondaryLabel(modelDetails);
    modelLabel_->setObjectName(QStringLiteral("modelName"));
    modelDetailsLayout->addWidget(modelLabel_);
    modelBullet_ = secondaryLabel(modelDetails, QStringLiteral("\u2022"));
    modelDetailsLayout->addWidget(modelBullet_);
    sessionCountLabel_ = new QLabel(modelDetails);
    sessionCountLabel_->setObjectName(QStringLiteral("sessionCount"));
    setTextColor(sessionCountLabel_, enabledColor());
    modelDetailsLayout->addWidget(sessionCountLabel_);
    modelDetailsLayout->addStretch(1);
    return modelRow_;
}

// Returns the row and hands its label out through note, as the caller needs the one to hide and
// the other to fill. The object names come from name: logChanged gives logChangedRow and
// logChangedNote.
QWidget* MainPageView::buildNoteRow(QWidget* fileColumn, const QString& name, QLabel*& note)
{
    auto* row = new QWidget(fileColumn);
    row->setObjectName(name + QStringLiteral("Row"));
    QHBoxLayout* layout = rowLayout(row, 6);
    // Under the file's details, where the pilot looks after a reload.
    layout->setContentsMargins(kHeaderLabelWidth, 0, 0, 0);
    layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), HomeColor::orange, row));
    note = new QLabel(row);
    note->setObjectName(name + QStringLiteral("Note"));
    // A note's sentence wraps rather than widening the header past a narrow
    // window and pushing the file buttons out of sight.
    note->setWordWrap(true);
    layout->addWidget(note, 1);
    return row;
}

// Both buttons call the log directly, and the page follows through the log's signals. The whole
// block is hidden while no file is selected.
QWidget* MainPageView::buildFileButtons(QWidget* bar)
{
    fileButtons_ = new QWidget(bar);
    auto* buttonsLayout = new QVBoxLayout(fileButtons_);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(6);
    QPushButton* close = fileButton(QStringLiteral("doc"), QStringLiteral("Close Input File"),
                                    QStringLiteral("Close the current telemetry file"), fileButtons_);
    connect(close, &QPushButton::clicked, &viewModel_.log(), &TelemetryLog::closeFile);
    buttonsLayout->addWidget(close);
    reloadButton_ = fileButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reload Input File"),
                               QStringLiteral("Re-parse the current telemetry file"), fileButtons_);
    connect(reloadButton_, &QPushButton::clicked, &viewModel_.log(), &TelemetryLog::reloadFile);
    buttonsLayout->addWidget(reloadButton_);
    return fileButtons_;
}

QWidget* MainPageView::buildFlightDetectionBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("flightDetectionBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, withOpacity(palette.color(QPalette::Base), 0.5));
    bar->setPalette(palette);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(kHorizontalPadding, 12, kHorizontalPadding, 12);
    layout->setSpacing(8);

    auto* buttonRow = new QWidget(bar);
    auto* buttonLayout = rowLayout(buttonRow);
    flightDetectionButton_ = new QPushButton(buttonRow);
    connect(flightDetectionButton_, &QPushButton::clicked, this, &MainPageView::pressFlightDetection);
    buttonLayout->addWidget(flightDetectionButton_);
    flightDetectionNote_ = new QLabel(QStringLiteral("Start and End times set to flight times"), buttonRow);
    QFont subheadline = flightDetectionNote_->font();
    subheadline.setPointSizeF(subheadline.pointSizeF() - 1);
    flightDetectionNote_->setFont(subheadline);
    setTextColor(flightDetectionNote_, enabledColor());
    buttonLayout->addWidget(flightDetectionNote_);
    buttonLayout->addStretch(1);
    layout->addWidget(buttonRow);

    progressLine_ = new QWidget(bar);
    auto* progressLayout = new QVBoxLayout(progressLine_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    auto* statusRow = new QWidget(progressLine_);
    auto* statusLayout = rowLayout(statusRow);
    progressStatus_ = secondaryLabel(statusRow);
    progressStatus_->setFont(captionFont());
    statusLayout->addWidget(progressStatus_);
    statusLayout->addStretch(1);
    progressPercent_ = secondaryLabel(statusRow);
    progressPercent_->setFont(captionFont());
    statusLayout->addWidget(progressPercent_);
    progressLayout->addWidget(statusRow);
    progressBar_ = new QProgressBar(progressLine_);
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progressLayout->addWidget(progressBar_);
    layout->addWidget(progressLine_);
    return bar;
}

QWidget* MainPageView::buildSplitArea()
{
    splitter_ = new DividerSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("sessionsSplit"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(kSplitHandleHeight);

    auto* sessionsPane = new QWidget(splitter_);
    auto* paneLayout = new QVBoxLayout(sessionsPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    sessionsHeading_ = new QLabel(QStringLiteral("Sessions"), sessionsPane);
    sessionsHeading_->setFont(headlineFont());
    sessionsHeading_->setContentsMargins(kHorizontalPadding, 8, kHorizontalPadding, 8);
    paneLayout->addWidget(sessionsHeading_);
    sessionsTable_ = new SessionsTableView(viewModel_, sessionsPane);
    auto* tableHolder = new QWidget(sessionsPane);
    auto* tableLayout = new QVBoxLayout(tableHolder);
    tableLayout->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
    tableLayout->addWidget(sessionsTable_);
    paneLayout->addWidget(tableHolder, 1);
    sessionsPane->setMinimumHeight(0);
    sessionsTable_->setMinimumHeight(0);
    connect(sessionsTable_, &SessionsTableView::batteryInfoRequested, this, &MainPageView::showBatteryInfo);

    summaryRegion_ = new SessionSummaryRegion(viewModel_, splitter_);
    summaryRegion_->setMinimumHeight(0);
    // This order gives the table index 0 and the summary index 1; the stretch factors below and
    // setSizes in applySplit count on it.
    splitter_->addWidget(sessionsPane);
    splitter_->addWidget(summaryRegion_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The signal comes from the user's drags and not from setSizes, so applySplit can set sizes in
    // answer without starting a loop. The position is the handle's distance from the top, which is
    // the table pane's height.
    connect(splitter_, &QSplitter::splitterMoved, this, [this](int position, int) { dragSplit(position); });
    // The splitter itself is watched because its height can change while the page keeps its size,
    // for instance when a note row appears in the header.
    splitter_->installEventFilter(this);
    return splitter_;
}

// The height the two panes share: a splitter of 613 with a handle of 13 leaves 600. dragSplit and
// applySplit must use the same measure, or a dragged height would turn into another share.
int MainPageView::splitHeight() const { return splitter_->height() - splitter_->handleWidth(); }

bool MainPageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == splitter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) applySplit();
    return QWidget::eventFilter(watched, event);
}

// Runs again after a resize, a drag and a change of sessions, so pane heights set anywhere else do
// not last.
void MainPageView::applySplit()
{
    const int height = splitHeight();
    // Before the first layout there may be nothing to share; the Resize or Show event calls again
    // later.
    if (height <= 0) return;
    // The automatic share is measured in this table's own metrics (row
    // height, heading, two-line titles, frame, a horizontal scroll bar when
    // the columns overflow), so that every row fits while there is room.
    const QScrollBar* horizontal = sessionsTable_->horizontalScrollBar();
    // Everything in the upper pane that is not a table row. A heading of 32, a column header of
    // 40, a frame of 1 and no scroll bar give 32 + 40 + 2 + 0 + 2 = 76.
    const int chrome = sessionsHeading_->sizeHint().height() + sessionsTable_->horizontalHeader()->sizeHint().height() +
                       2 * sessionsTable_->frameWidth() + (horizontal->isVisible() ? horizontal->height() : 0) + 2;
    const double f = split_.fraction(viewModel_.log().sessions().size(), height,
                                     sessionsTable_->verticalHeader()->defaultSectionSize(), chrome);
    // The other pane gets the remainder, not a rounding of its own: a height of 601 at a share of
    // 0.5 gives 301 and 300, where rounding both would add up to 602.
    const int table = static_cast<int>(std::lround(height * f));
    splitter_->setSizes({table, height - table});
}

// The drag is recorded in split_ first and the heights are then read back from it, so a dragged
// split and an automatic one take the same path.
void MainPageView::dragSplit(int tableHeight)
{
    split_.drag(tableHeight, splitHeight());
    applySplit();
}

// Sets the header from the present state whichever signal came, so the order of the signals does
// not matter. What can change without a file comes first; the details that need one follow the
// early return.
void MainPageView::refreshHeader()
{
    const std::optional<QString>& folder = viewModel_.log().workingDirectory();
    outputPlaceholder_->setVisible(!folder);
    outputFolder_->setVisible(folder.has_value());
    if (folder) static_cast<ElidedLabel*>(outputPath_)->setFullText(*folder);

    const std::optional<QString>& file = viewModel_.log().selectedFileURL();
    const bool parsed = viewModel_.log().isParsed();
    inputRow_->setVisible(file.has_value());
    modelRow_->setVisible(file.has_value());
    fileButtons_->setVisible(file.has_value());
    gearButton_->setVisible(file.has_value());
    const QString& logChanged = viewModel_.levels().logChangedNotice();
    logChangedRow_->setVisible(file.has_value() && !logChanged.isEmpty());
    logChangedNote_->setText(logChanged);
    const QString damage = readDamageText(viewModel_.log().readDamage());
    // The row needs a text as well as a parsed file, since an empty note would leave a bare
    // warning symbol.
    readDamageRow_->setVisible(file.has_value() && parsed && !damage.isEmpty());
    readDamageNote_->setText(damage);
    // The rows filled below are hidden by now, so their old texts may stay. The rest reads *file,
    // which must hold a value.
    if (!file) return;

    // A file read without sessions was not read as a log: no tick.
    inputParsedMark_->setVisible(parsed && !viewModel_.log().sessions().empty());
    const std::optional<QDateTime> date = fileModificationDate(*file);
    inputDate_->setVisible(date.has_value());
    inputDateDash_->setVisible(date.has_value());
    if (date) static_cast<ElidedLabel*>(inputDate_)->setFullText(fileDateText(*date));
    auto* name = static_cast<ElidedLabel*>(inputFileName_);
    name->setFullText(QFileInfo(*file).fileName());
    // Logs of one name from different cards look alike: the path tells them apart.
    const QString place = QDir::toNativeSeparators(QFileInfo(*file).absoluteFilePath());
    // A tooltip guesses whether its text is rich text, and a folder name that looks like markup
    // would be rendered as markup. Such a path is escaped first; any other goes in as it is.
    name->setToolTip(Qt::mightBeRichText(place) ? Qt::convertFromPlainText(place, Qt::WhiteSpaceNormal) : place);
    // Up to 160 pixels of the name are always shown; longer names shorten.
    name->setMinimumWidth(std::min(name->sizeHint().width(), 160));
    frSkySettingsButton_->setVisible(viewModel_.log().inputSource() == InputSource::frSky);
    // isProcessingChanged also runs this method, so the button is disabled when a run starts and
    // comes back when it ends.
    reloadButton_->setEnabled(!viewModel_.isProcessing());

    modelLabel_->setText(homeModelNameText(viewModel_.log().sessions()));
    // A file read without sessions says so in its sentence below, not in a
    // count in the colour of success.
    const bool hasSessions = !viewModel_.log().sessions().empty();
    modelBullet_->setVisible(parsed && hasSessions);
    sessionCountLabel_->setVisible(parsed && hasSessions);
    sessionCountLabel_->setText(sessionCountText(viewModel_.log().sessions().size()));
}

// One of two views shows: bar, divider and split for a parsed log with sessions, otherwise the
// placeholder, which also covers a parsed file without any.
void MainPageView::refreshBody()
{
    const bool showSessions = viewModel_.log().isParsed() && !viewModel_.log().sessions().empty();
    flightDetectionBar_->setVisible(showSessions);
    flightDetectionDivider_->setVisible(showSessions);
    splitter_->setVisible(showSessions);
    placeholder_->setVisible(!showSessions);
    // A new log can bring another number of rows while the splitter keeps its size, and then no
    // Resize event would renew the share.
    if (showSessions) applySplit();
}

void MainPageView::refreshFlightDetection()
{
    // pressFlightDetection uses the same rule, so the label names what a press will do. The config
    // manager is dereferenced without a test and must exist from this page's construction on.
    const bool applied =
        isFlightDetectionApplied(viewModel_.log().isParsed(), viewModel_.log().sessions(), *viewModel_.configManager());
    flightDetectionButton_->setText(applied ? QStringLiteral("Clear Flight Detection")
                                            : QStringLiteral("Perform Flight Detection"));
    flightDetectionButton_->setEnabled(viewModel_.log().isParsed() && !viewModel_.isProcessing());
    flightDetectionNote_->setVisible(applied);
    // isProcessingChanged is connected to this method and not to refreshProgress, so this call
    // brings the progress line up to date when a run starts or ends.
    refreshProgress();
}

void MainPageView::refreshProgress()
{
    const bool showProgress = viewModel_.isProcessing() && !viewModel_.processingStatus().isEmpty();
    // Asked before setVisible below changes the answer. isHidden reports the line's own state,
    // whereas isVisible would also be false while the whole page is out of view.
    const bool appearing = showProgress && progressLine_->isHidden();
    progressLine_->setVisible(showProgress);
    if (!showProgress) return;
    progressStatus_->setText(viewModel_.processingStatus());
    // The bar repaints itself at once on every new value and the figure
    // beside it lays the header out again: a run that reports often held
    // the window for both each time. Both follow a few times a second.
    if (appearing || !progressThrottle_.isActive()) {
        // A line that is just appearing gets its figures at once even if the timer of an earlier
        // run is still going; otherwise it would open with that run's last values. Starting an
        // active timer begins its interval anew.
        showProgressFigures();
        progressThrottle_.start();
    }
}

// Reads the progress at the moment of drawing, so the delayed call from the timer shows the newest
// value.
void MainPageView::showProgressFigures()
{
    const double progress = viewModel_.processingProgress();
    progressPercent_->setText(progressPercentText(progress));
    // 0.25 becomes 250, 1.2 is held at 1000 and -0.1 at 0. NaN would pass through clamp unchanged
    // and its conversion to int is undefined, hence the finite test; infinity gives 0 as well.
    progressBar_->setValue(std::isfinite(progress) ? static_cast<int>(std::clamp(progress, 0.0, 1.0) * 1000) : 0);
}

// Touches no widget: the button's text and the note change when a signal connected to
// refreshFlightDetection arrives.
void MainPageView::pressFlightDetection()
{
    // The rule is evaluated again at the press: the label may be a redraw behind.
    if (isFlightDetectionApplied(viewModel_.log().isParsed(), viewModel_.log().sessions(), *viewModel_.configManager())) {
        viewModel_.detection().clearFlightDetection();
    } else {
        viewModel_.detection().detectFlights();
    }
}

void MainPageView::showBatteryInfo(int sessionNumber)
{
    const auto& results = viewModel_.detection().batteryHealthResults();
    const auto it = results.find(sessionNumber);
    // A session without battery results opens nothing and leaves a sheet already open as it is.
    if (it == results.end()) return;
    // The old sheet goes before the new number is stored: reject emits finished at once, and its
    // handler clears batteryInfoSession_, which would wipe out a number already set for the new
    // sheet.
    if (batterySheet_) batterySheet_->reject();
    batteryInfoSession_ = sessionNumber;
    const auto parameters = viewModel_.levels().sessionModelParameters(sessionNumber);
    // The flight the per-log file keeps, as the sessions table shows it.
    const std::optional<FlightDetectionResult> verdict =
        storedFlightVerdict(*viewModel_.configManager(), sessionNumber);
    // Without parameters the cell count is passed as absent, and without a stored verdict the
    // pointer is null. Otherwise it points to the local above and is valid only until this method
    // returns.
    auto* sheet = new BatteryHealthInfoView(sessionNumber, it->second,
                                            parameters ? parameters->batteryCellCount : std::nullopt, this,
                                            verdict ? &*verdict : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the current sheet may clear the number; the end of a replaced one must leave its
        // successor's alone.
        if (batterySheet_ == sheet) batteryInfoSession_.reset();
    });
    batterySheet_ = sheet;
    // Returns at once, unlike exec(), so the closing is noticed through finished. batterySheet_ is
    // set before this because the handler compares against it.
    sheet->open();
}

}  // namespace veltrana::app

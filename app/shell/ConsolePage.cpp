/*
 * Builds the console page and keeps it in step with the view model. Buttons call into the
 * TelemetryOperations copy or the logger, and the resulting changes come back as signals that
 * refreshControls, appendLine, dropFirstLines and resetText turn into widget state. The widgets
 * hold no state of their own that matters: format, file, parse state and text are read from the
 * view model. AdvancedPageView wraps the page for the detail area.
 */
#include "ConsolePage.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ConsoleStatusBar.hpp"
#include "StatusBarControls.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// One console button as fixed data. needsFile makes refreshControls disable the button while no
// log is selected.
struct ConsoleButtonSpec {
    const char* title;
    const char* help;
    bool needsFile;
};

// The order matters in three places: buildConsoleHeader pairs entry i with actions[i], it puts the
// last two entries beside the headline, and refreshControls reads needsFile for fileButtons_[i]. A
// new button needs the same position in this table and in actions.
constexpr ConsoleButtonSpec kConsoleButtons[] = {
    {"Open Log File", "Open log file in default text editor", true},
    {"Open TCF", "Open TCF configuration file (.json)", true},
    {"Open MCF", "Open MCF model configuration file (.json)", true},
    {"Open UCF", "Open UCF user configuration file (.json)", false},
    {"Copy", "Copy console output to clipboard", false},
    {"Clear", "Clear console output (Ctrl+K)", false},
};

// The text widget holds one paragraph per line, so the console text's
// closing newline is not part of it.
QString withoutFinalNewline(const QString& text)
{
    // Just one newline is cut, so "a\n\n" becomes "a\n" and a blank last line survives.
    return text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
}

}  // namespace

// The build functions run before the signals are connected and before the first refresh, because
// the slots dereference the widgets those functions create. The two calls at the end fetch
// whatever was logged or selected before this page existed.
ConsolePageView::ConsolePageView(TelemetryViewModel& viewModel, const TelemetryOperations& operations, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), operations_(operations)
{
    setObjectName(QStringLiteral("consolePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    statusBar_ = new ConsoleStatusBar(viewModel_, operations_, this);
    layout->addWidget(statusBar_);
    layout->addWidget(makeDivider(this));
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->addWidget(buildFormatRow(margin));
    layout->addWidget(makeDivider(this));
    layout->addWidget(buildConsoleRegion(margin), 1);

    ConsoleLogger* console = viewModel_.consoleLogger().get();
    connect(console, &ConsoleLogger::lineAppended, this, &ConsolePageView::appendLine);
    connect(console, &ConsoleLogger::outputReset, this, &ConsolePageView::resetText);
    connect(console, &ConsoleLogger::linesDropped, this, &ConsolePageView::dropFirstLines);
    // Both signals feed the same slot, which reads the state again instead of relying on which
    // signal came.
    for (auto signal : {&TelemetryLog::selectedFileURLChanged, &TelemetryLog::isParsedChanged}) {
        connect(&viewModel_.log(), signal, this, &ConsolePageView::refreshControls);
    }
    connect(&viewModel_, &TelemetryViewModel::isProcessingChanged, this, &ConsolePageView::refreshControls);
    connect(&viewModel_.exports(), &TelemetryExports::outputFormatChanged, this, &ConsolePageView::refreshControls);
    resetText();
    refreshControls();
}

// Creates formats_, progress_ and run_. The checked segment, the run button's text and the
// progress bar's visibility are left to refreshControls.
QWidget* ConsolePageView::buildFormatRow(int margin)
{
    auto* formatRow = new QWidget(this);
    formatRow->setAutoFillBackground(true);
    QPalette rowPalette = formatRow->palette();
    QColor rowColor = rowPalette.color(QPalette::Base);
    rowColor.setAlphaF(0.5f);
    // autoFillBackground paints with the Window role, so the half-transparent Base colour has to
    // be stored under that role to show.
    rowPalette.setColor(QPalette::Window, rowColor);
    formatRow->setPalette(rowPalette);
    auto* formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(margin, 8, margin, 8);
    auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), formatRow);
    QFont medium = formatLabel->font();
    medium.setWeight(QFont::Medium);
    formatLabel->setFont(medium);
    formatLabel->setFixedWidth(105);
    formatLayout->addWidget(formatLabel);
    auto* segments = new QWidget(formatRow);
    // Up to 375 px wide, narrower in a small window rather than pushing the
    // run button beyond it.
    segments->setMaximumWidth(375);
    segments->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    formats_ = new QButtonGroup(this);
    formats_->setExclusive(true);
    for (OutputFormat format : allOutputFormats) {
        auto* segment = new QPushButton(outputFormatText(format), segments);
        segment->setCheckable(true);
        segmentLayout->addWidget(segment);
        // The enum value doubles as the button id: idClicked hands it back as a format, and
        // refreshControls looks the segment up by it. A format with the value -1 would not work,
        // since QButtonGroup then assigns an id of its own.
        formats_->addButton(segment, static_cast<int>(format));
    }
    // idClicked comes from user clicks and not from setChecked, so refreshControls can check a
    // segment without writing the format back.
    connect(formats_, &QButtonGroup::idClicked, this,
            [this](int id) { viewModel_.exports().setOutputFormat(static_cast<OutputFormat>(id)); });
    formatLayout->addWidget(segments);
    formatLayout->addStretch(1);
    progress_ = new QProgressBar(formatRow);
    // An empty range turns the bar into a busy indicator, as no percentage is available here.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(80);
    progress_->setTextVisible(false);
    formatLayout->addWidget(progress_);
    run_ = new QPushButton(formatRow);
    run_->setDefault(true);
    connect(run_, &QPushButton::clicked, this, [this] { TelemetryOperations::run(operations_.processFile); });
    formatLayout->addWidget(run_);
    return formatRow;
}

// Creates text_ and, through buildConsoleHeader, the notice and the buttons. The text takes the
// stretch, so it gets the height left over.
QWidget* ConsolePageView::buildConsoleRegion(int margin)
{
    auto* region = new QWidget(this);
    auto* regionLayout = new QVBoxLayout(region);
    regionLayout->setContentsMargins(margin, margin, margin, margin);
    regionLayout->setSpacing(8);
    regionLayout->addWidget(buildConsoleHeader(region, margin));

    text_ = new QPlainTextEdit(region);
    text_->setObjectName(QStringLiteral("consoleText"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // With the bar always there, the wrapping width stays the same when the text outgrows the
    // view, so lines are not wrapped anew at that point.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text widget lays out lines as they come instead of the whole
    // document at once.
    text_->setUndoRedoEnabled(false);
    regionLayout->addWidget(text_, 1);
    return region;
}

// The headline with Copy and Clear, the file buttons on a row of their own:
// six buttons in one row would not fit the smallest window.
QWidget* ConsolePageView::buildConsoleHeader(QWidget* region, int margin)
{
    auto* header = new QWidget(region);
    auto* headerRows = new QVBoxLayout(header);
    headerRows->setContentsMargins(margin, 8, margin, 0);
    headerRows->setSpacing(6);
    auto* headlineLayout = new QHBoxLayout;
    auto* fileLayout = new QHBoxLayout;
    headerRows->addLayout(headlineLayout);
    headerRows->addLayout(fileLayout);
    auto* headline = new QLabel(QStringLiteral("Console Output"), header);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headlineLayout->addWidget(headline);
    // Has no text yet; refreshDroppedNotice fills it and decides on its visibility, first through
    // resetText in the constructor.
    droppedNotice_ = new QLabel(header);
    droppedNotice_->setObjectName(QStringLiteral("consoleDroppedNotice"));
    droppedNotice_->setForegroundRole(QPalette::PlaceholderText);
    headlineLayout->addWidget(droppedNotice_);
    headlineLayout->addStretch(1);
    // Same order and number of entries as kConsoleButtons. The lambdas read operations_ through
    // this when clicked, and connect copies each function, so the array may end with this method.
    const std::function<void()> actions[] = {
        [this] { TelemetryOperations::run(operations_.openLogFile); },
        [this] { TelemetryOperations::run(operations_.openTCFFile); },
        [this] { TelemetryOperations::run(operations_.openMCFFile); },
        [this] { TelemetryOperations::run(operations_.openUCFFile); },
        [this] { copyConsole(); },
        [this] { clearConsole(); },
    };
    for (std::size_t i = 0; i < std::size(kConsoleButtons); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kConsoleButtons[i].title), header);
        button->setToolTip(QString::fromUtf8(kConsoleButtons[i].help));
        connect(button, &QPushButton::clicked, this, actions[i]);
        // The last two (Copy, Clear) act on the text, the others open files.
        (i + 2 >= std::size(kConsoleButtons) ? headlineLayout : fileLayout)->addWidget(button);
        // Copy and Clear are stored here too, which keeps the index equal to the one in
        // kConsoleButtons.
        fileButtons_.push_back(button);
    }
    fileLayout->addStretch(1);
    return header;
}

// Finds a button by its visible text. The run button answers to its present label, "Parse Only" or
// "Export Files", so which title finds it depends on the output format. An unknown title gives
// null.
QPushButton* ConsolePageView::button(const QString& title) const
{
    for (QPushButton* b : fileButtons_) {
        if (b->text() == title) return b;
    }
    return title == run_->text() ? run_ : nullptr;
}

// Recomputes all control states from the view model, so it can be called at any time and in any
// order with other signals. With no file selected, the log, TCF and MCF buttons are disabled while
// UCF, Copy and Clear stay enabled.
void ConsolePageView::refreshControls()
{
    const bool hasFile = viewModel_.log().selectedFileURL().has_value();
    for (std::size_t i = 0; i < fileButtons_.size(); ++i) {
        fileButtons_[i]->setEnabled(!kConsoleButtons[i].needsFile || hasFile);
    }
    const OutputFormat format = viewModel_.exports().outputFormat();
    // button() returns null for a format that has no segment; the present highlight is then left
    // alone.
    if (QAbstractButton* segment = formats_->button(static_cast<int>(format))) segment->setChecked(true);
    run_->setText(format == OutputFormat::none ? QStringLiteral("Parse Only") : QStringLiteral("Export Files"));
    // Needs a parsed log and no work under way, which keeps a second run from being started by
    // this button during the first.
    run_->setEnabled(viewModel_.log().isParsed() && !viewModel_.isProcessing());
    progress_->setVisible(viewModel_.isProcessing());
}

void ConsolePageView::appendLine(const QString& line)
{
    // appendPlainText starts a new paragraph itself, so a newline left at the end would show as an
    // empty line.
    text_->appendPlainText(withoutFinalNewline(line));
    scrollToEnd();
}

void ConsolePageView::dropFirstLines(int count)
{
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::Start);
    // Fails when fewer than count blocks follow the first one: three lines with a count of 3 allow
    // just two steps. The selection is then stretched to the end, so the whole text goes.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count)) {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    refreshDroppedNotice();
}

// Replaces the whole text, which costs more the longer the console is, so single lines go through
// appendLine instead.
void ConsolePageView::resetText()
{
    text_->setPlainText(withoutFinalNewline(viewModel_.consoleLogger()->output()));
    refreshDroppedNotice();
    scrollToEnd();
}

void ConsolePageView::refreshDroppedNotice()
{
    const qint64 dropped = viewModel_.consoleLogger()->droppedLineCount();
    droppedNotice_->setVisible(dropped > 0);
    if (dropped > 0) {
        // %L1 groups digits by locale: 1 gives "1 older line dropped", and 2500 gives "2,500 older
        // lines dropped" in an English locale.
        droppedNotice_->setText(QStringLiteral("%L1 older line%2 dropped").arg(dropped).arg(dropped == 1 ? "" : "s"));
    }
}

void ConsolePageView::scrollToEnd()
{
    QScrollBar* bar = text_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Takes the logger's text and not the widget's, so the clipboard keeps the closing newline that
// the widget leaves out.
void ConsolePageView::copyConsole()
{
    QApplication::clipboard()->setText(viewModel_.consoleLogger()->output());
}

// Clears the logger and leaves the widget alone; the shown text changes through the signals
// connected in the constructor.
void ConsolePageView::clearConsole() { viewModel_.consoleLogger()->clear(); }

// Runs at every showing of the page; writeWelcomeIfNeeded keeps the greeting from repeating.
void ConsolePageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    writeWelcomeIfNeeded();
}

// The flag lives in the view model because this page is made anew when the user comes back to it.
// With a file selected the method returns before setting the flag, so the greeting can still
// appear at a later showing without a file.
void ConsolePageView::writeWelcomeIfNeeded()
{
    if (viewModel_.didShowWelcome()) return;
    if (viewModel_.log().selectedFileURL()) return;
    viewModel_.setDidShowWelcome(true);
    ConsoleLogger& console = *viewModel_.consoleLogger();
    console.log(QStringLiteral("Welcome to Veltrana!"), LogCategory::info);
    // The buttons are named as the strip above labels them.
    console.log(QStringLiteral("Select a telemetry file to parse with ") + QString::fromLatin1(kSelectFileLabel),
                LogCategory::info);
    console.log(viewModel_.log().projectFilesPlace(QString::fromLatin1(kSelectDirectoryLabel)), LogCategory::info);
}

AdvancedPageView::AdvancedPageView(TelemetryViewModel& viewModel, const TelemetryOperations& operations,
                                   const bool& /*showAboutFormatsAlert*/, QWidget* parent)
    : QWidget(parent), console_(new ConsolePageView(viewModel, operations, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(console_);
}

// The page would like 800 × 600 but shrinks with the window; a hard
// minimum would push its right edge out of a 900-wide window.
QSize AdvancedPageView::sizeHint() const { return {800, 600}; }

}  // namespace veltrana::app

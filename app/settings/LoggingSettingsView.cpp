/*
 * Lists the message types of the loaded TCF with a tick each for enabled, console and log file, or
 * an empty state when no file is loaded. A click sends the flipped value to saves() and leaves the
 * row as it is; the rows are replaced when the levels signal a new file, new resolved settings or
 * a new version. A row therefore holds a fixed snapshot of its state. The header and the rows are
 * separate widgets, kept in line by shared widths, dividers and column order.
 */
#include "LoggingSettingsView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "SaveToLevelPicker.hpp"
#include "SettingsPageParts.hpp"
#include "SettingsStyle.hpp"
#include "StatusBarControls.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

using namespace settings_style;

namespace {

// Column widths; the description takes the rest.
constexpr int kStreamWidth = 120;
// The header and the rows both take their widths from these constants, so a change here moves
// titles and ticks together.
constexpr int kEnabledWidth = 80;
// Serves two columns, Console and Log File.
constexpr int kDestinationWidth = 90;

// A filled, ticked square in the accent colour when on; an empty square in
// the secondary colour when off.
QIcon loggingCheckIcon(bool on, const QWidget* widget)
{
    const int side = 16;
    QPixmap pixmap(side * 2, side * 2);
    // 32 x 32 real pixels at ratio 2 give a 16 x 16 drawing area, so the coordinates below are in
    // 16ths of the icon and the edges stay sharp on dense screens.
    pixmap.setDevicePixelRatio(2.0);
    // A new pixmap's content is undefined, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from 1.5 to 14.5, which leaves room for the outline's pen inside the pixmap.
    const QRectF box(1.5, 1.5, side - 3, side - 3);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(widget->palette().color(QPalette::Highlight));
        painter.drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        tick.moveTo(4.5, 8.5);
        tick.lineTo(7.0, 11.0);
        tick.lineTo(11.8, 5.2);
        painter.setPen(QPen(widget->palette().color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(secondaryTextColor(widget), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 3, 3);
    }
    // Painting must be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

QFrame* loggingColumnDivider(QWidget* parent, int height = -1)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    // Without a height the line stretches with its row, which can grow when a description wraps.
    // The header passes 28 for a shorter line.
    if (height > 0) line->setFixedHeight(height);
    return line;
}

// A cell of fixed width (or stretching when width is 0) holding one widget.
QWidget* loggingCell(QWidget* content, int width, Qt::Alignment alignment, int verticalPadding, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    // The side padding counts within the fixed width: a 120 px column leaves 104 px for its
    // content.
    layout->setContentsMargins(8, verticalPadding, 8, verticalPadding);
    layout->addWidget(content, 1, alignment);
    if (width > 0) cell->setFixedWidth(width);
    return cell;
}

QWidget* loggingHeaderRow(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("loggingHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order must match the order in which LoggingSettingsRow adds its cells. Width 0 marks the
    // column that stretches.
    const struct {
        const char* title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {
        {"Stream", kStreamWidth, Qt::AlignLeft},
        {"Description", 0, Qt::AlignLeft},
        {"Enabled", kEnabledWidth, Qt::AlignHCenter},
        {"Console", kDestinationWidth, Qt::AlignHCenter},
        {"Log File", kDestinationWidth, Qt::AlignHCenter},
    };
    bool first = true;
    for (const auto& column : columns) {
        // A divider goes before each column but the first, giving four for five columns, the same
        // as in a row. An extra one on either side would shift the columns against each other.
        if (!first) layout->addWidget(loggingColumnDivider(header, 28));
        first = false;
        auto* label = new QLabel(QString::fromLatin1(column.title), header);
        QFont font = subheadlineFont();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        layout->addWidget(loggingCell(label, column.width, column.alignment | Qt::AlignVCenter, 6, header),
                          column.width == 0 ? 1 : 0);
    }
    return header;
}

}  // namespace

LoggingSettingsRow::LoggingSettingsRow(TelemetryViewModel& viewModel, const LoggingSettingsRowState& state,
                                       QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), state_(state)
{
    // The row fills itself with its own palette's window colour, set below to 30% opacity, so what
    // lies behind it shows through.
    setAutoFillBackground(true);
    QPalette rowPalette = palette();
    QColor tint = rowPalette.color(QPalette::Window);
    tint.setAlphaF(0.3);
    rowPalette.setColor(QPalette::Window, tint);
    setPalette(rowPalette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* key = new QLabel(state_.messageType, this);
    key->setObjectName(QStringLiteral("loggingStream"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with a size of its own; this brings it to the size of the
    // row's other text.
    mono.setPointSizeF(font().pointSizeF());
    key->setFont(mono);
    auto* description = new QLabel(state_.description, this);
    description->setObjectName(QStringLiteral("loggingDescription"));
    makeSecondary(description);
    // Wrapped, not kept on one line: in a small window a long description
    // would otherwise make the rows wider than the header above them, and
    // the ticks would drift away from their titles.
    description->setWordWrap(true);

    auto makeButton = [this](bool on, const QString& name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setChecked(on);
        // The icon is drawn once for the given value. A click flips the button's checked state but
        // not its icon, so the new value shows only when the row is rebuilt.
        button->setIcon(loggingCheckIcon(on, this));
        button->setIconSize(QSize(16, 16));
        button->setCursor(Qt::PointingHandCursor);
        // Plain: the symbol alone shows the value, without a pressed frame.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        return button;
    };
    enabled_ = makeButton(state_.enabled, QStringLiteral("enabledButton"));
    console_ = makeButton(state_.console, QStringLiteral("consoleButton"));
    logFile_ = makeButton(state_.logFile, QStringLiteral("logFileButton"));
    // Each acts on the values as drawn; the row is drawn anew after the
    // change, so the captured state never goes stale while it is shown.
    connect(enabled_, &QToolButton::clicked, this,
            [this] { viewModel_.saves().updateMessageTypeEnabled(state_.messageType, !state_.enabled); });
    // The call sets both destinations at once, so the one not clicked is passed on unchanged. With
    // console off and log file on, a click here sends true, true.
    connect(console_, &QToolButton::clicked, this, [this] {
        viewModel_.saves().updateMessageTypeDestinations(state_.messageType, !state_.console, state_.logFile);
    });
    // The mirror of the console button: the console value is passed on as it is and only the log
    // file value is flipped.
    connect(logFile_, &QToolButton::clicked, this, [this] {
        viewModel_.saves().updateMessageTypeDestinations(state_.messageType, state_.console, !state_.logFile);
    });

    // Cells and dividers follow the header's column order, and only the description has a stretch
    // factor, as in the header.
    layout->addWidget(loggingCell(key, kStreamWidth, Qt::AlignLeft | Qt::AlignVCenter, 8, this));
    layout->addWidget(loggingColumnDivider(this));
    // Only aligned vertically: the text fills the cell and wraps at its width.
    layout->addWidget(loggingCell(description, 0, Qt::AlignVCenter, 8, this), 1);
    layout->addWidget(loggingColumnDivider(this));
    layout->addWidget(loggingCell(enabled_, kEnabledWidth, Qt::AlignCenter, 8, this));
    layout->addWidget(loggingColumnDivider(this));
    layout->addWidget(loggingCell(console_, kDestinationWidth, Qt::AlignCenter, 8, this));
    layout->addWidget(loggingColumnDivider(this));
    layout->addWidget(loggingCell(logFile_, kDestinationWidth, Qt::AlignCenter, 8, this));
}

LoggingSettingsView::LoggingSettingsView(TelemetryViewModel& viewModel,
                                         std::map<QString, QString> messageTypeDescriptions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), descriptions_(std::move(messageTypeDescriptions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* strip = new QWidget;
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Logging Settings"), strip);
    title->setFont(headlineFont(title));
    stripLayout->addWidget(title);
    // This stretch and the one after the picker share the free room, so the picker floats between
    // the title and the file label.
    stripLayout->addStretch(1);
    stripLayout->addWidget(new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::outputSettingsSourceLevel,
                                                 &TelemetrySettingsLevels::setOutputSettingsSourceLevel,
                                                 &TelemetrySettingsLevels::outputSettingsSourceLevelChanged, strip));
    stripLayout->addStretch(1);
    noFile_ = new QLabel(QStringLiteral("No TCF loaded"), strip);
    noFile_->setObjectName(QStringLiteral("noTcfLabel"));
    noFile_->setFont(subheadlineFont());
    makeSecondary(noFile_);
    stripLayout->addWidget(noFile_);
    layout->addWidget(new PageStatusBar(strip, this));
    layout->addWidget(makeDivider(this));
    layout->addWidget(settings_parts::makeIgnoredSectionNotice(
        viewModel_.levels().hierarchicalConfig().ignoredSectionNotice(ConfigSection::outputSettings), this));

    body_ = new QStackedWidget(this);
    emptyState_ = makeEmptyState(QStringLiteral("doc.text"), 48, QStringLiteral("No Configuration File"), 1.4,
                                 QStringLiteral("Select a telemetry file to configure logging settings"), body_);
    body_->addWidget(emptyState_);

    table_ = new QWidget(body_);
    auto* tableLayout = new QVBoxLayout(table_);
    tableLayout->setSpacing(0);
    auto* scroll = new QScrollArea(table_);
    // The holder follows the viewport's width, and there is no horizontal scroll bar, so anything
    // wider than the viewport would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* header = loggingHeaderRow(table_);
    // The rows lie beside the always-shown scroll bar; the header keeps
    // the same room free so that its columns stand over theirs.
    header->layout()->setContentsMargins(0, 0, scroll->verticalScrollBar()->sizeHint().width(), 0);
    tableLayout->addWidget(header);
    tableLayout->addWidget(makeDivider(table_));
    rowsHolder_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // Takes up the room below the rows and keeps them at the top. rebuildRows() counts on it being
    // the last item in the layout.
    rowsLayout_->addStretch(1);
    // Set only after the holder has its layout, as QScrollArea requires for the content to show.
    scroll->setWidget(rowsHolder_);
    tableLayout->addWidget(scroll, 1);
    body_->addWidget(table_);
    layout->addWidget(body_, 1);

    // A new file can also switch between the table and the empty state, so it needs refresh(); the
    // other two signals change only the rows.
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfFileURLChanged, this, &LoggingSettingsView::refresh);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::resolvedOutputSettingsChanged, this, &LoggingSettingsView::rebuildRows);
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfVersionChanged, this, &LoggingSettingsView::rebuildRows);
    // The signals report later changes only, so the first state is read here, once the widgets
    // that refresh() uses exist.
    refresh();
}

std::vector<LoggingSettingsRow*> LoggingSettingsView::rows() const
{
    std::vector<LoggingSettingsRow*> rows;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        // The layout also holds dividers and the stretch. The stretch has no widget, and
        // qobject_cast gives null for it and for the dividers, so only rows are collected, from
        // top to bottom.
        if (auto* row = qobject_cast<LoggingSettingsRow*>(rowsLayout_->itemAt(i)->widget())) rows.push_back(row);
    }
    return rows;
}

void LoggingSettingsView::refresh()
{
    const bool hasFile = viewModel_.levels().tcfFileURL().has_value();
    noFile_->setVisible(!hasFile);
    body_->setCurrentWidget(hasFile ? table_ : emptyState_);
    // Runs without a file too: rebuildRows() then only clears, so no rows of the former file stay
    // behind the empty state.
    rebuildRows();
}

void LoggingSettingsView::rebuildRows()
{
    // The clicked button's row is among those replaced, so the old rows go
    // once control is back in the loop.
    while (rowsLayout_->count() > 1) {
        // The loop leaves one item, the stretch at the end. takeAt() hands over the layout item
        // but not the widget, so the two are disposed of separately.
        QLayoutItem* item = rowsLayout_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Until it is detached the widget is still a child of rowsHolder_, even though the
            // layout has let go of it.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which is left to deleteLater().
        delete item;
    }
    if (!viewModel_.levels().tcfFileURL()) return;
    // Each state takes two places, a row and its divider, inserted ahead of the stretch. The
    // second state's row goes to index 2, and three states leave seven items with the stretch
    // last.
    int at = 0;
    for (const LoggingSettingsRowState& state : loggingSettingsRows(viewModel_, descriptions_)) {
        rowsLayout_->insertWidget(at++, new LoggingSettingsRow(viewModel_, state, rowsHolder_));
        rowsLayout_->insertWidget(at++, makeDivider(rowsHolder_));
    }
}

}  // namespace veltrana::app

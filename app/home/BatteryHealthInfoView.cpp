/*
 * Shows the battery health result of one session as a fixed-size, window-modal sheet with a title
 * bar above a scrolling list. batteryHealthSheetItems() turns the result into a flat list of typed
 * items; sheetItemWidget() maps each to a widget by its kind, and the constructor stacks them in
 * list order. The content is built once during construction, so a new result needs a new dialog.
 */
#include "BatteryHealthInfoView.hpp"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TelemetryHomeStyle.hpp"
#include "TextStyles.hpp"
#include "model/home/BatteryHealthSheet.hpp"

namespace veltrana::app {
namespace {

constexpr int kSheetPadding = 16;
// Shared by the row items, so their values start at the same x position whatever the title's
// length.
constexpr int kLabelWidth = 160;

QFrame* sheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Wraps by default; row values turn this off again to stay on one line.
QLabel* sheetLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    setTextColor(label, color);
    return label;
}

// Moves `content` into a holder with a 4 pixel left margin, the same inset the row and note items
// set on their own layouts, so their left edges line up.
QWidget* leadingPadded(QWidget* content, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(holder);
    layout->addWidget(content, 1);
    return holder;
}

// `parent` must not be null: its device pixel ratio is read for the symbols. The item's own colour
// is used for symbols, notes and replacement text, while headers, rows and banner texts take the
// fixed primary and secondary colours.
QWidget* sheetItemWidget(const BatterySheetItem& item, QWidget* parent)
{
    const QColor color = telemetryHomeColor(item.color, parent);
    switch (item.kind) {
    case BatterySheetItem::voltageOnlyBanner: {
        auto* banner = new QFrame(parent);
        banner->setObjectName(QStringLiteral("voltageOnlyBanner"));
        // The id selector keeps the fill off the labels inside. Alpha runs from 0 to 255 here, so
        // 26 is a tint of about 10 percent.
        banner->setStyleSheet(QStringLiteral("#voltageOnlyBanner { background: rgba(0, 122, 255, 26); border-radius: 8px; }"));
        auto* layout = new QHBoxLayout(banner);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        auto* symbol = new QLabel(banner);
        symbol->setPixmap(telemetryHomeSymbolPixmap(item.symbol, color, 16, parent->devicePixelRatioF()));
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QFont bold = captionFont();
        bold.setBold(true);
        texts->addWidget(sheetLabel(item.title, bold, telemetryHomeColor(HomeColor::primary, parent), banner));
        texts->addWidget(sheetLabel(item.value, captionFont(), telemetryHomeColor(HomeColor::secondary, parent), banner));
        layout->addLayout(texts, 1);
        return banner;
    }
    case BatterySheetItem::sectionHeader: {
        QFont font = QApplication::font();
        // One point below the application font, so 13 becomes 12.
        font.setPointSizeF(font.pointSizeF() - 1);
        font.setBold(true);
        return sheetLabel(item.title, font, telemetryHomeColor(HomeColor::primary, parent), parent);
    }
    case BatterySheetItem::row: {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 0, 0, 0);
        QLabel* label = sheetLabel(item.title, captionFont(), telemetryHomeColor(HomeColor::secondary, parent), row);
        label->setFixedWidth(kLabelWidth);
        layout->addWidget(label);
        QLabel* value = sheetLabel(item.value, captionFont(), telemetryHomeColor(HomeColor::primary, parent), row);
        value->setWordWrap(false);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(value);
        // Takes the spare width, so the value stays next to its label instead of spreading.
        layout->addStretch(1);
        if (!item.detail.isEmpty()) {
            label->setToolTip(item.detail);
            value->setToolTip(item.detail);
            row->setToolTip(item.detail);
        }
        return row;
    }
    case BatterySheetItem::divider: return sheetDivider(parent);
    case BatterySheetItem::note: {
        auto* line = new QWidget(parent);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(4, 0, 0, 0);
        layout->setSpacing(4);
        auto* symbol = new QLabel(line);
        symbol->setPixmap(telemetryHomeSymbolPixmap(item.symbol, color, 12, parent->devicePixelRatioF()));
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(sheetLabel(item.title, captionFont(), color, line), 1);
        return line;
    }
    case BatterySheetItem::replacementText:
        return leadingPadded(sheetLabel(item.title, captionFont(), color, parent), parent);
    }
    // Reached only for a kind without a case above; an empty widget keeps the result non-null for
    // the caller's addWidget().
    return new QWidget(parent);
}

}  // namespace

BatteryHealthInfoView::BatteryHealthInfoView(long long sessionNumber, const BatteryHealthResult& result,
                                             std::optional<int> enteredCellCount, QWidget* parent,
                                             const FlightDetectionResult* verdict)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 560);
    setWindowTitle(batteryHealthSheetTitle(sessionNumber));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headerBar = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(headerBar);
    headerLayout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    auto* title = new QLabel(batteryHealthSheetTitle(sessionNumber), headerBar);
    title->setObjectName(QStringLiteral("batterySheetTitle"));
    title->setFont(headlineFont());
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    doneButton_ = new QPushButton(QStringLiteral("Done"), headerBar);
    // Buttons in a QDialog are auto-default unless told otherwise, which would let Enter press
    // Done.
    doneButton_->setAutoDefault(false);
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);
    headerLayout->addWidget(doneButton_);
    layout->addWidget(headerBar);
    layout->addWidget(sheetDivider(this));

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, so long labels wrap; with the horizontal bar
    // off, there is no bar to reach text that runs past the edge.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so the width left for wrapping does not change with the length of the list.
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scrollArea_);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    contentLayout->setSpacing(16);
    for (const BatterySheetItem& item : batteryHealthSheetItems(result, enteredCellCount, verdict)) {
        contentLayout->addWidget(sheetItemWidget(item, content));
    }
    // Absorbs the leftover height when the list is shorter than the viewport, so the items stay at
    // the top with their 16 pixel gaps.
    contentLayout->addStretch(1);
    scrollArea_->setWidget(content);
    layout->addWidget(scrollArea_, 1);
}

}  // namespace veltrana::app

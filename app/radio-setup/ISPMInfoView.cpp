/*
 * Builds the setup summary as a scrollable column of titled boxes and replaces the whole column on
 * refresh. refresh asks ispmInfoBoxes for the boxes of the manager's document and history files,
 * infoBox frames each one, and infoBoxRow lays out a row according to the box's kind. Control
 * flows back only through the Load buttons, which ask the manager to open a file.
 */
#include "ISPMInfoView.hpp"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {
namespace {

// Names come from the setup file: shown as they are, never as markup.
QLabel* plainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* fixedText(const QString& text, int width, Qt::Alignment alignment, const QFont& font, QWidget* parent)
{
    QLabel* label = plainText(text, parent);
    label->setFont(font);
    // A width of 0 or less leaves the label at its natural size.
    if (width > 0) label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QFont bodyMonospaced() { return monospacedFont(QApplication::font().pointSizeF()); }

QWidget* rowWidget(const std::vector<QWidget*>& cells, int spacing, Qt::Alignment alignment, QWidget* parent)
{
    // The cells arrive as children of the outer parent; adding them to this row's layout makes
    // them children of the row, so they are deleted with it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* cell : cells) layout->addWidget(cell, 0, alignment);
    // Takes the spare width, which keeps the cells together at the left.
    layout->addStretch(1);
    return row;
}

QWidget* infoBoxRow(ISPMInfoBox::Kind kind, const QStringList& cells, ISPMManager& manager, QWidget* parent)
{
    const QColor secondary = secondaryTextColor(parent);
    const QFont body = QApplication::font();
    switch (kind) {
    case ISPMInfoBox::Kind::identity:
    case ISPMInfoBox::Kind::configuration: {
        // value() yields an empty string for an index past the end, so a short row shows blank
        // cells instead of failing.
        QLabel* label = fixedText(cells.value(0), 140, Qt::AlignRight, body, parent);
        setTextColor(label, secondary);
        QLabel* value = plainText(cells.value(1), parent);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Replaces the vertical centring set by fixedText, so the caption lines up with the first
        // line of a value that spans several.
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return rowWidget({label, value}, 8, Qt::AlignTop, parent);
    }
    case ISPMInfoBox::Kind::flightModes: {
        QLabel* number = fixedText(cells.value(0), 24, Qt::AlignRight, bodyMonospaced(), parent);
        setTextColor(number, secondary);
        return rowWidget({number, plainText(cells.value(1), parent)}, 8, Qt::AlignVCenter, parent);
    }
    case ISPMInfoBox::Kind::namedChannels: {
        QLabel* channel = fixedText(cells.value(0), 48, Qt::AlignRight, bodyMonospaced(), parent);
        setTextColor(channel, secondary);
        QLabel* shortName = fixedText(cells.value(1), 40, Qt::AlignLeft, bodyMonospaced(), parent);
        QLabel* longName = plainText(cells.value(2), parent);
        setTextColor(longName, secondary);
        return rowWidget({channel, shortName, longName}, 8, Qt::AlignVCenter, parent);
    }
    case ISPMInfoBox::Kind::audioEvents: {
        QLabel* label = fixedText(cells.value(0), 180, Qt::AlignLeft, body, parent);
        QLabel* count = plainText(cells.value(1), parent);
        setTextColor(count, secondary);
        return rowWidget({label, count}, 8, Qt::AlignVCenter, parent);
    }
    case ISPMInfoBox::Kind::versionHistory: {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new ElidedLabel(row);
        name->setObjectName(QStringLiteral("historyFileName"));
        name->setFont(bodyMonospaced());
        name->setFullText(cells.value(0));
        auto* load = new QPushButton(QStringLiteral("Load"), row);
        load->setObjectName(QStringLiteral("historyLoadButton"));
        load->setFont(captionFont());
        load->setProperty("historyPath", cells.value(1));
        // Queued: the load rebuilds this panel, button included.
        QObject::connect(
            load, &QPushButton::clicked, &manager, [&manager, path = cells.value(1)] {
                // The file is loaded only if confirmUnsavedChanges returns true; otherwise the
                // open document stays.
                if (manager.confirmUnsavedChanges()) manager.loadFile(path);
            },
            Qt::QueuedConnection);
        // The stretch gives the name the width the button leaves over.
        layout->addWidget(name, 1);
        layout->addWidget(load);
        return row;
    }
    }
    // Reached only by a kind without a case above; an empty widget keeps the result non-null for
    // the caller's layout.
    return new QWidget(parent);
}

QWidget* infoBox(const ISPMInfoBox& box, ISPMManager& manager, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("infoBox"));
    frame->setProperty("symbolName", box.symbol);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(box.contentSpacing);

    auto* titleRow = new QWidget(frame);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 4);
    titleLayout->setSpacing(6);
    auto* icon = new QLabel(titleRow);
    icon->setProperty("symbolName", box.symbol);
    // The icon is a square as high as a line of the headline font, so it scales with the title.
    const int size = QFontMetrics(headlineFont()).height();
    icon->setPixmap(symbolIcon(box.symbol).pixmap(size, size));
    auto* title = new QLabel(box.title, titleRow);
    title->setObjectName(QStringLiteral("infoBoxTitle"));
    title->setFont(headlineFont());
    titleLayout->addWidget(icon);
    titleLayout->addWidget(title);
    titleLayout->addStretch(1);
    column->addWidget(titleRow);
    for (const QStringList& cells : box.rows) column->addWidget(infoBoxRow(box.kind, cells, manager, frame));
    return frame;
}

}  // namespace

ISPMInfoView::ISPMInfoView(ISPMManager& manager, QWidget* parent) : QScrollArea(parent), manager_(manager)
{
    setObjectName(QStringLiteral("ispmInfoView"));
    // The content follows the viewport's width, which is what lets the horizontal scroll bar stay
    // off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    refresh();
}

void ISPMInfoView::refresh()
{
    // Has no parent while it is being filled; setWidget below takes ownership.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);
    // Without an open document the column holds only its stretch and the page is blank.
    if (const ISPMDocument* document = manager_.document()) {
        for (const ISPMInfoBox& box : ispmInfoBoxes(*document, manager_.historyFiles())) {
            column->addWidget(infoBox(box, manager_, content));
        }
    }
    column->addStretch(1);
    // setWidget deletes a widget that is still installed on the spot. Taking the old content out
    // first and deferring its deletion lets a handler that is still running in one of its children
    // return safely to the event loop.
    if (QWidget* old = takeWidget()) old->deleteLater();
    setWidget(content);
}

}  // namespace veltrana::app

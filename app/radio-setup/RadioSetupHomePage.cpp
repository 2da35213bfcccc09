/*
 * Builds the start page for a radio setup file, with the commands on top, one of three main areas
 * in the middle and an error banner at the bottom. The constructor creates all widgets once and
 * wires the buttons to the manager. A click changes nothing on the page directly: the manager does
 * the work, its observer callback runs refresh, and refresh derives what is visible and enabled
 * from a newly made RadioSetupHomeState.
 */
#include "RadioSetupHomePage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "ISPMFileLabel.hpp"
#include "ISPMInfoView.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {
namespace {

// A QIcon does not tell which symbol it was made from, so the name is also kept as a property that
// can be read back from the button.
QPushButton* commandButton(const QString& title, const QString& symbol, const QString& objectName)
{
    auto* button = new QPushButton(symbolIcon(symbol), title);
    button->setObjectName(objectName);
    button->setProperty("symbolName", symbol);
    return button;
}

QWidget* makeLoadingView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("loadingView"));
    auto* column = new QVBoxLayout(view);
    auto* progress = new QProgressBar(view);
    progress->setRange(0, 0);  // busy, no amount known
    progress->setMaximumWidth(200);
    auto* label = new QLabel(QStringLiteral("Loading…"), view);
    label->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

}  // namespace

// The widgets start without a parent and get one when they are put into the layouts below. empty_
// is missing from the list because it needs the placeholder text and is created in the body.
RadioSetupHomePage::RadioSetupHomePage(ISPMManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager),
      open_(commandButton(QStringLiteral("Open .ispm"), QStringLiteral("folder"), QStringLiteral("openButton"))),
      save_(commandButton(QStringLiteral("Save"), QStringLiteral("square.and.arrow.down.fill"),
                          QStringLiteral("saveButton"))),
      saveAs_(commandButton(QStringLiteral("Save As…"), QStringLiteral("square.and.arrow.down"),
                            QStringLiteral("saveAsButton"))),
      close_(commandButton(QStringLiteral("Close"), QStringLiteral("xmark.circle"), QStringLiteral("closeButton"))),
      fileLabel_(new ISPMFileLabel), loading_(makeLoadingView()), info_(new ISPMInfoView(manager)),
      emptyOpen_(commandButton(QStringLiteral("Open .ispm File…"), QStringLiteral("folder"),
                               QStringLiteral("emptyStateOpenButton"))),
      banner_(new QWidget), bannerText_(new QLabel)
{
    setObjectName(QStringLiteral("radioSetupHomePage"));

    // The title and commands on one line, the file's name on its own line
    // below: beside the commands a small window left it no room at all.
    auto* row = new QWidget;
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    rowColumn->addLayout(rowLayout);
    auto* title = new QLabel(QStringLiteral("Spektrum Setup"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(headlineFont());
    rowLayout->addWidget(title);
    rowLayout->addSpacing(8);
    for (QPushButton* button : {open_, save_, saveAs_, close_}) rowLayout->addWidget(button);
    rowLayout->addStretch(1);
    rowColumn->addWidget(fileLabel_, 0, Qt::AlignLeft);

    const radio_setup::PagePlaceholder text = RadioSetupHomeState::emptyState();
    empty_ = new CenteredNotice(text.symbol, text.title, text.hint, {60, title2Font(), 4});
    empty_->setObjectName(QStringLiteral("emptyState"));
    empty_->addBelow(emptyOpen_, 16);

    banner_->setObjectName(QStringLiteral("errorBanner"));
    // A plain widget paints its palette's Window colour only with this switched on; without it the
    // red tint would not show.
    banner_->setAutoFillBackground(true);
    QPalette bannerPalette = banner_->palette();
    bannerPalette.setColor(QPalette::Window, withOpacity(errorColor(), 0.10));
    banner_->setPalette(bannerPalette);
    auto* bannerLayout = new QHBoxLayout(banner_);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    bannerLayout->setContentsMargins(margin, 6, margin, 6);
    auto* warning = new QLabel(banner_);
    const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");
    warning->setProperty("symbolName", warningSymbol);
    // Taking the icon size from the font's height keeps the sign as tall as a line of the message,
    // whatever the font size.
    const int iconSize = QFontMetrics(subheadlineFont()).height();
    warning->setPixmap(symbolIcon(warningSymbol).pixmap(iconSize, iconSize));
    bannerText_->setObjectName(QStringLiteral("errorText"));
    bannerText_->setFont(subheadlineFont());
    // By default a label guesses the format, and a message containing something like tags would be
    // drawn as rich text. Here it appears character by character.
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setWordWrap(true);
    setTextColor(bannerText_, errorColor());
    bannerLayout->addWidget(warning);
    bannerLayout->addWidget(bannerText_, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageStatusBar(row));
    column->addWidget(makeDivider());
    // The three areas share one place, each with stretch 1. A hidden widget takes no room in a
    // layout, so the one that refresh shows fills the whole space.
    column->addWidget(loading_, 1);
    column->addWidget(info_, 1);
    column->addWidget(empty_, 1);
    column->addWidget(banner_);

    connect(open_, &QPushButton::clicked, &manager_, &ISPMManager::openFile);
    connect(emptyOpen_, &QPushButton::clicked, &manager_, &ISPMManager::openFile);
    connect(save_, &QPushButton::clicked, &manager_, &ISPMManager::save);
    connect(saveAs_, &QPushButton::clicked, &manager_, &ISPMManager::saveAs);
    // Closing goes ahead only if confirmUnsavedChanges returns true. The other commands go
    // straight to the manager, without a question from this page.
    connect(close_, &QPushButton::clicked, &manager_, [this] {
        if (manager_.confirmUnsavedChanges()) manager_.closeFile();
    });
    observeISPMManager(manager_, this, [this] { refresh(); });
    // The observer covers later changes; this call sets the first state, before which all areas
    // would count as shown.
    refresh();
}

void RadioSetupHomePage::refresh()
{
    const RadioSetupHomeState state = RadioSetupHomeState::make(manager_);
    // Open is not in this list and stays available without a document.
    for (QPushButton* button : {save_, saveAs_, close_}) button->setVisible(state.showsDocumentCommands);
    save_->setEnabled(state.saveEnabled);
    fileLabel_->showManager(manager_);
    // mainArea holds a single value, so at most one of the three areas is visible at a time.
    loading_->setVisible(state.mainArea == RadioSetupHomeState::MainArea::loading);
    info_->setVisible(state.mainArea == RadioSetupHomeState::MainArea::summary);
    // The summary is refreshed only while it is the visible area. Since every switch to it passes
    // through here, it is up to date whenever it appears.
    if (state.mainArea == RadioSetupHomeState::MainArea::summary) info_->refresh();
    empty_->setVisible(state.mainArea == RadioSetupHomeState::MainArea::empty);
    bannerText_->setText(state.errorBanner);
    // The banner depends on its text alone and not on the main area, so an error can stand below
    // any of the three.
    banner_->setVisible(!state.errorBanner.isEmpty());
}

}  // namespace veltrana::app

/*
 * Builds the audio page and swaps the tab view shown below its status bar. A click on a tab button
 * travels through the button group to selectTab, which deletes the current view and makes the one
 * for the new tab. The manager's announcements take another path: they reach refresh, which
 * updates the Save button and the file label but leaves the tab view alone. The ids in the button
 * group are the AudioTab values, so a button and its tab lead to each other without a table.
 */
#include "AudioPage.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "AudioTabView.hpp"
#include "ISPMFileLabel.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {
namespace {

// Style sheets take colours as text. Alpha is written as a fraction with three decimals, so black
// with alpha 51 of 255 becomes "rgba(0, 0, 0, 0.200)".
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// The look of the tab buttons: two centred caption lines, rounded corners,
// a tint of the accent colour and an accent border for the selected one.
QString tabButtonStyle(const QWidget* page)
{
    const QColor accent = accentColor(page);
    const QColor text = page->palette().color(QPalette::WindowText);
    const QColor background = page->palette().color(QPalette::Base);
    const QColor separator = withOpacity(text, 0.2);
    // The checked rule replaces only border, background and text colour; padding and corner radius
    // carry over from the first rule, so a button keeps its size when selected.
    return QStringLiteral("QToolButton { padding: 3px 6px; border-radius: 5px; border: 1px solid %1;"
                          " background: %2; color: %3; }"
                          "QToolButton:checked { border: 1px solid %4; background: %5; color: %6; }")
        .arg(rgba(separator), rgba(background), rgba(text), rgba(withOpacity(accent, 0.4)),
             rgba(withOpacity(accent, 0.15)), rgba(accent));
}

}  // namespace

AudioPage::AudioPage(ISPMManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager), save_(new QToolButton), fileLabel_(new ISPMFileLabel),
      strip_(new QScrollArea), group_(new QButtonGroup(this)), contentLayout_(new QVBoxLayout)
{
    setObjectName(QStringLiteral("audioPage"));
    // Narrower than the other setup pages: the tab strip scrolls sideways
    // on its own, so the page fits the smallest window instead of pushing
    // its last tabs beyond it.
    setMinimumSize(480, 600);

    QWidget* titleRow = buildTitleRow();
    buildTabStrip();

    auto* statusContent = new QWidget;
    auto* statusColumn = new QVBoxLayout(statusContent);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(4);
    statusColumn->addWidget(titleRow);
    statusColumn->addWidget(strip_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageStatusBar(statusContent));
    column->addWidget(makeDivider());
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentLayout_, 1);

    connect(save_, &QToolButton::clicked, &manager_, &ISPMManager::save);
    // idClicked follows clicks, not setChecked, so the setChecked in selectTab does not lead back
    // here.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { selectTab(static_cast<AudioTab>(id)); });
    observeISPMManager(manager_, this, [this] { refresh(); });
    refresh();
    // The first view is made for selectedTab_, whose button buildTabStrip has already checked, so
    // strip and view agree from the start.
    tabView_ = makeAudioTabView(selectedTab_, manager_);
    contentLayout_->addWidget(tabView_, 1);
}

QWidget* AudioPage::buildTitleRow()
{
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Audio"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(headlineFont());
    const QString saveSymbol = QStringLiteral("square.and.arrow.down.fill");
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setText(QStringLiteral("Save"));
    save_->setIcon(symbolIcon(saveSymbol));
    save_->setProperty("symbolName", saveSymbol);
    save_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    save_->setFont(subheadlineFont());
    // Taking focus on the press makes a field being typed in commit first.
    save_->setFocusPolicy(Qt::StrongFocus);
    titleLayout->addWidget(title);
    titleLayout->addSpacing(12);
    titleLayout->addWidget(save_);
    // The stretch takes up the room that the Save button leaves when refresh hides it, so the file
    // label stays at the far end.
    titleLayout->addStretch(1);
    titleLayout->addWidget(fileLabel_);
    return titleRow;
}

// The tab buttons in `strip_`, which scrolls them sideways.
void AudioPage::buildTabStrip()
{
    auto* tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("audioTabRow"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(1);
    group_->setExclusive(true);
    const QString style = tabButtonStyle(this);
    for (AudioTab tab : allAudioTabs()) {
        auto* button = new QToolButton(tabs);
        button->setObjectName(QStringLiteral("audioTabButton"));
        button->setProperty("audioTab", audioTabRawValue(tab));
        button->setText(audioTabLabel(tab));
        button->setCheckable(true);
        button->setChecked(tab == selectedTab_);
        button->setFont(captionFont());
        button->setStyleSheet(style);
        button->setFocusPolicy(Qt::StrongFocus);
        // The hint depends on text, font and style sheet, so it is read after they are set. A hint
        // of 50 by 34 gives a minimum of 64 by 34.
        const QSize hint = button->sizeHint();
        button->setMinimumSize(std::max(64, hint.width()), std::max(30, hint.height()));
        group_->addButton(button, static_cast<int>(tab));
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    strip_->setObjectName(QStringLiteral("audioTabStrip"));
    strip_->setWidget(tabs);
    strip_->setWidgetResizable(true);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bar can reveal a cut-off row, so the strip takes the row's full height, measured
    // once the buttons are in it.
    strip_->setFixedHeight(tabs->sizeHint().height());
    strip_->viewport()->setAutoFillBackground(false);
    // setWidget switches this on for the row, so it can be switched off only afterwards.
    tabs->setAutoFillBackground(false);
    strip_->viewport()->installEventFilter(this);
}

QAbstractButton* AudioPage::tabButton(AudioTab tab) const { return group_->button(static_cast<int>(tab)); }

bool AudioPage::eventFilter(QObject* watched, QEvent* event)
{
    // The strip has no bars: a vertical wheel scrolls it sideways.
    if (watched == strip_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // One notch of a common wheel has an angle delta of 120, which gives 30 pixels. Turned
        // towards the user it is -120, and the bar's value rises by 30, within its range.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        QScrollBar* bar = strip_->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AudioPage::selectTab(AudioTab tab)
{
    if (QAbstractButton* button = tabButton(tab)) {
        button->setChecked(true);
        strip_->ensureWidgetVisible(button, 0, 0);
    }
    // Choosing the current tab again only brings its button into view; the tab view and its state
    // stay.
    if (tab == selectedTab_ && tabView_) return;
    selectedTab_ = tab;
    if (tabView_) {
        // Hidden first, so a field being typed in commits while its view is whole.
        tabView_->hide();
        // Deleting the view also takes it out of contentLayout_, so the new view has the space to
        // itself.
        delete tabView_;
    }
    tabView_ = makeAudioTabView(tab, manager_);
    contentLayout_->addWidget(tabView_, 1);
}

void AudioPage::refresh()
{
    const ISPMDocument* document = manager_.document();
    // Without a document there is nothing to save, and the button is hidden as well.
    save_->setVisible(document && document->hasUnsavedChanges());
    fileLabel_->showManager(manager_);
}

}  // namespace veltrana::app

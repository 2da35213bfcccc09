#include "SettingsPageView.hpp"

#include <QVBoxLayout>

#include "LoggingSettingsView.hpp"
#include "FlightDetectionSettingsView.hpp"
#include "FrSkySettingsView.hpp"
#include "GridSettingsView.hpp"
#include "MapSettingsView.hpp"
#include "ModelParametersSettingsView.hpp"
#include "PlaceholderPage.hpp"
#include "ProgramSettingsView.hpp"
#include "SessionSettingsView.hpp"
#include "SettingsPageLeaveHook.hpp"

namespace veltrana::app {

SettingsPageView::SettingsPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                                   NavigationState& navigation, PageFactory otherPages, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      shownEntry_(navigation.selection().settingsPage),
      otherPages_(std::move(otherPages))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    showEntry(shownEntry_);
    connect(&navigation, &NavigationState::selectionChanged, this, &SettingsPageView::follow);
    connect(&navigation, &NavigationState::quitting, this, &SettingsPageView::leavePage);
}

SettingsPageView::~SettingsPageView()
{
    for (const QPointer<QWidget>& page : leftPages_) delete page.data();
}

void SettingsPageView::follow(const NavigationSelection& previous, const NavigationSelection& current)
{
    if (current.page != NavigationPage::settings) {
        // The section is left: the main view removes this host right
        // after; the page's leave hook runs now, while everything it was
        // given still lives.
        if (previous.page == NavigationPage::settings) leavePage();
        return;
    }
    if (left_ || current.settingsPage != shownEntry_) showEntry(current.settingsPage);
}

void SettingsPageView::leavePage()
{
    if (left_ || !page_) return;
    left_ = true;
    if (auto* hook = dynamic_cast<SettingsPageLeaveHook*>(page_)) hook->settingsPageWillLeave();
}

void SettingsPageView::showEntry(SettingsPage entry)
{
    if (page_) {
        leavePage();
        // The page may be the sender of the change that got here, so it is
        // deleted once control is back in the loop; taken out of the host
        // now so that nothing finds it meanwhile.
        QWidget* old = page_;
        page_ = nullptr;
        layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        std::erase_if(leftPages_, [](const QPointer<QWidget>& page) { return page.isNull(); });
        leftPages_.emplace_back(old);
    }
    shownEntry_ = entry;
    left_ = false;
    page_ = makePage(entry);
    page_->setParent(this);
    layout()->addWidget(page_);
    page_->show();
}

QWidget* SettingsPageView::makePage(SettingsPage entry)
{
    if (otherPages_) {
        if (QWidget* page = otherPages_(entry)) return page;
    }
    switch (entry) {
    case SettingsPage::logging: return new LoggingSettingsView(viewModel_, loggingMessageTypeDescriptions());
    case SettingsPage::program: return new ProgramSettingsView(viewModel_, libraryManager_);
    case SettingsPage::session: return new SessionSettingsView(viewModel_);
    case SettingsPage::grid: return new GridSettingsView(viewModel_);
    case SettingsPage::map: return new MapSettingsView(viewModel_);
    case SettingsPage::frSky: return new FrSkySettingsView(viewModel_);
    case SettingsPage::flightDetection: return new FlightDetectionSettingsView(viewModel_);
    case SettingsPage::modelParams: return new ModelParametersSettingsView(viewModel_);
    case SettingsPage::graph:
    case SettingsPage::txAccess:
    case SettingsPage::channels: break;
    }
    // Pages still to come name themselves.
    return makePlaceholderPage(pageText(entry) + QStringLiteral(" Settings"));
}

}  // namespace veltrana::app

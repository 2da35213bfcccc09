#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "model/shell/NavigationState.hpp"

namespace veltrana::app {

class ModelLibraryManager;
class TelemetryViewModel;

// The Settings section's detail: the page of the settings entry that the
// navigation names, whether or not the sidebar offers it. Every change of
// the entry deletes the page shown (after calling its leave hook, see
// SettingsPageLeaveHook) and builds the new one, so a page never keeps its
// own state across visits. The host saves nothing itself; the main view
// saves the grid, map and logging settings when they are left.
class SettingsPageView : public QWidget {
    Q_OBJECT

public:
    // Builds the pages that live in other page folders (the Channels page
    // of the radio setup pages, the graph-set editor): the shell answers
    // them, and nothing for the entries this host builds itself.
    using PageFactory = std::function<QWidget*(SettingsPage)>;

    SettingsPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager, NavigationState& navigation,
                     PageFactory otherPages = {}, QWidget* parent = nullptr);
    ~SettingsPageView() override;

    SettingsPage shownEntry() const { return shownEntry_; }
    QWidget* page() const { return page_; }

private:
    void follow(const NavigationSelection& previous, const NavigationSelection& current);
    void leavePage();
    void showEntry(SettingsPage entry);
    QWidget* makePage(SettingsPage entry);

    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    SettingsPage shownEntry_;
    QWidget* page_ = nullptr;
    // Pages left but not yet deleted by the loop: they go with the host,
    // never after the view model they were given.
    std::vector<QPointer<QWidget>> leftPages_;
    bool left_ = false;
    PageFactory otherPages_;
};

}  // namespace veltrana::app

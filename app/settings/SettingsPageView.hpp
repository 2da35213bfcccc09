#pragma once

#include <QWidget>

#include <functional>

#include "shell/NavigationState.hpp"

namespace veltrana::app {

class ModelLibraryManager;
class ServoRowConfig;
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
    SettingsPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                     ServoRowConfig& servoRowConfig, NavigationState& navigation,
                     std::function<QWidget*(SettingsPage)> pageFactory = {}, QWidget* parent = nullptr);

    SettingsPage shownEntry() const { return shownEntry_; }
    QWidget* page() const { return page_; }

    // Builds a page instead of the host's own choice when it answers one:
    // the shell supplies the pages of folders this one must not include
    // (given at construction it covers the first page too); tests stand in
    // pages with leave work.
    using PageFactory = std::function<QWidget*(SettingsPage)>;
    void setPageFactory(PageFactory factory) { pageFactory_ = std::move(factory); }

private:
    void follow(const NavigationSelection& previous, const NavigationSelection& current);
    void leavePage();
    void showEntry(SettingsPage entry);
    QWidget* makePage(SettingsPage entry);

    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ServoRowConfig& servoRowConfig_;
    SettingsPage shownEntry_;
    QWidget* page_ = nullptr;
    bool left_ = false;
    PageFactory pageFactory_;
};

}  // namespace veltrana::app

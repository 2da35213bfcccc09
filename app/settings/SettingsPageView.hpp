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
    using PageFactory = std::function<QWidget*(SettingsPage)>;

    // `pageFactory` builds the pages of other folders (the shell's Channels
    // rows page) from the first page on.
    SettingsPageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                     ServoRowConfig& servoRowConfig, NavigationState& navigation, QWidget* parent = nullptr,
                     std::function<QWidget*(SettingsPage)> pageFactory = {});

    SettingsPage shownEntry() const { return shownEntry_; }
    QWidget* page() const { return page_; }

    // Builds the pages of later entry changes instead of the host's own
    // choice when it answers a page (tests stand in pages with leave work).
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

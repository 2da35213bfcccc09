#pragma once

#include <QWidget>

#include <vector>

#include "model/library/LibraryFile.hpp"
#include "model/settings/LibrarySettings.hpp"

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace veltrana::app {

class LibraryFilesTableModel;
class LibraryModelsTableModel;
class ModelLibraryManager;
class TelemetryViewModel;

// The Library entry's page: the library's counts, "Rescan", and three tabs
// (models with their favourite stars, setup files, telemetry files). It
// shows the library as the manager holds it and starts no scan on its own;
// the file lists are flattened and sorted once per change of the models.
// The tab is page-local: every new page opens on Models.
class ProgramSettingsView : public QWidget {
    Q_OBJECT

public:
    ProgramSettingsView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                        QWidget* parent = nullptr);

    LibrarySettingsTab selectedTab() const { return selectedTab_; }
    void selectTab(LibrarySettingsTab tab);

    // For tests and screenshots.
    QLabel* countsLabel() const { return counts_; }
    QPushButton* rescanButton() const { return rescan_; }
    QPushButton* tabButton(LibrarySettingsTab tab) const;
    // The table of a tab; hidden while the tab shows its empty state.
    QTableView* table(LibrarySettingsTab tab) const;
    // The empty state of a tab; hidden while the tab has rows.
    QWidget* emptyState(LibrarySettingsTab tab) const;

private:
    struct TabContent {
        QWidget* page = nullptr;
        QTableView* table = nullptr;
        QWidget* emptyState = nullptr;
    };

    QWidget* makeStatusContent();
    TabContent makeTab(LibrarySettingsTab tab);
    void modelsChanged();
    void favoritesChanged();
    void refreshCounts();
    void refreshEmptyStates();

    ModelLibraryManager& libraryManager_;
    LibrarySettingsTab selectedTab_ = LibrarySettingsTab::models;
    std::vector<LibraryFile> telemetryFiles_;
    std::vector<LibraryFile> setupFiles_;

    QLabel* counts_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QButtonGroup* tabButtons_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    TabContent content_[3];
    LibraryModelsTableModel* modelsTable_ = nullptr;
    LibraryFilesTableModel* setupTable_ = nullptr;
    LibraryFilesTableModel* telemetryTable_ = nullptr;
};

}  // namespace veltrana::app

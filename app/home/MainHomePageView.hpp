#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "model/library/LibraryFile.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace veltrana::app {

class ApplicationServices;
class HomePictureView;
class ISPMManager;
class ModelFileListView;
class ModelLibraryManager;
class NavigationState;
class PulsingGlow;
class TelemetryViewModel;

// The Home section's page: with no model chosen a status strip with the
// model picker (favourites and full library menus, Import File) above the
// Home picture; with a model chosen a strip with its name, Close Model and
// the Home settings button above the model's file lists.
//
// The chosen model is the main view's name (NavigationState), looked up by
// exact name after every library scan; the page keeps nothing else that
// must outlive it. Switching between the two layouts cross-fades.
class MainHomePageView : public QWidget {
    Q_OBJECT

public:
    MainHomePageView(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager, ISPMManager& ispmManager,
                     NavigationState& navigation, ApplicationServices& services, QWidget* parent = nullptr);

    // The chosen model as the last scan has it; absent when no model of the
    // chosen name exists.
    std::optional<LibraryModel> selectedModel() const;
    // The import flow: panel, then (after a rescan) the last imported file's
    // model is chosen and only that file is opened.
    void importFiles();
    void closeModel();

    bool highlightModelPicker() const { return highlightModelPicker_; }
    void setHighlightModelPicker(bool on);

    // Parts, for tests and screenshots.
    QWidget* pickerRow() const { return pickerRow_; }
    QWidget* modelRow() const { return modelRow_; }
    QToolButton* favoritesMenuButton() const { return favoritesButton_; }
    QToolButton* fullLibraryMenuButton() const { return fullLibraryButton_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* closeModelButton() const { return closeModelButton_; }
    QToolButton* settingsButton() const { return settingsButton_; }
    QLabel* modelNameLabel() const { return modelNameLabel_; }
    HomePictureView* heroPicture() const { return hero_; }
    ModelFileListView* fileList() const { return fileList_; }
    PulsingGlow* favoritesGlow() const { return glow_; }
    bool isCrossFading() const { return crossFade_ && crossFade_->isVisible(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePickerRow();
    QWidget* makeModelRow();
    void refresh();
    void refreshMenus();
    void selectedModelNameChanged();
    void startCrossFade();

    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ISPMManager& ispmManager_;
    NavigationState& navigation_;
    ApplicationServices& services_;
    bool highlightModelPicker_ = false;

    QStackedWidget* rows_ = nullptr;
    QWidget* pickerRow_ = nullptr;
    QWidget* modelRow_ = nullptr;
    QToolButton* favoritesButton_ = nullptr;
    QToolButton* fullLibraryButton_ = nullptr;
    PulsingGlow* glow_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* modelNameLabel_ = nullptr;
    QPushButton* closeModelButton_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QWidget* contentArea_ = nullptr;
    HomePictureView* hero_ = nullptr;
    ModelFileListView* fileList_ = nullptr;
    QPointer<QWidget> crossFade_;
};

}  // namespace veltrana::app

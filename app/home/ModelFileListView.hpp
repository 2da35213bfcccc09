#pragma once

#include <QWidget>

#include <vector>

#include "model/home/ModelFileList.hpp"
#include "model/library/LibraryFile.hpp"

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QToolButton;

namespace veltrana::app {

class HomePictureView;
class ISPMManager;
class LibraryFileListModel;
class ModelFileActions;
class ModelLibraryManager;
class NavigationState;
class TelemetryViewModel;

// The lower part of the Home page while a model is chosen: a header with the
// model's name, favourite star, file count and newest log date; the model's
// telemetry logs and setup files in two lists sharing the height by their
// row counts; instructions whose links lead to other sections; the Home
// picture. A click opens a file, a secondary click offers its actions.
//
// The lists are never edited in place: the page hands in the rescanned
// model (setModel) and both lists are rebuilt from it. The filter and the
// other view state stay while the list is shown, also across models.
class ModelFileListView : public QWidget {
    Q_OBJECT

public:
    ModelFileListView(const LibraryModel& model, TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                      ISPMManager& ispmManager, NavigationState& navigation, QWidget* parent = nullptr);

    void setModel(const LibraryModel& model);
    const LibraryModel& model() const { return model_; }
    const ModelFileListContent& content() const { return content_; }

    TelemetryFileFilter telemetryFilter() const { return filter_; }
    void setTelemetryFilter(TelemetryFileFilter filter);

    // The context menus of one file (built afresh for each secondary click).
    QMenu* makeTelemetryMenu(const LibraryFile& file, QWidget* parent);
    QMenu* makeSetupMenu(const LibraryFile& file, QWidget* parent);
    // Acts on an instruction link's address; anything but the four exact
    // "action://" addresses does nothing, and nothing is ever opened outside.
    void handleInstructionLink(const QString& url);

    // Parts, for tests and screenshots.
    QLabel* nameLabel() const { return nameLabel_; }
    QToolButton* favoriteButton() const { return favoriteButton_; }
    QLabel* fileCountLabel() const { return fileCountLabel_; }
    QLabel* latestLabel() const { return latestLabel_; }
    QWidget* telemetrySection() const { return telemetrySection_; }
    QWidget* setupSection() const { return setupSection_; }
    QWidget* listDivider() const { return listDivider_; }
    QLabel* telemetryTitleLabel() const { return telemetryTitle_; }
    QLabel* setupTitleLabel() const { return setupTitle_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QComboBox* filterPicker() const { return filterPicker_; }
    QListView* telemetryList() const { return telemetryList_; }
    QListView* setupList() const { return setupList_; }
    LibraryFileListModel* telemetryRows() const { return telemetryRows_; }
    LibraryFileListModel* setupRows() const { return setupRows_; }
    const std::vector<QLabel*>& instructionLabels() const { return instructionLabels_; }
    HomePictureView* picture() const { return picture_; }
    ModelFileActions& actions() const { return *actions_; }

signals:
    // The "Model" link: the page raises its picker highlight for a moment.
    void modelLinkActivated();

private:
    QWidget* makeHeader();
    QWidget* makeLeftPane();
    QWidget* makeRightPane();
    QWidget* makeSection(const QString& objectName, QLabel*& title, QListView*& list, LibraryFileListModel*& rows,
                         bool withFilter);
    void rebuild();
    void refreshFavorite();
    void refreshTelemetryActive();
    void refreshSetupActive();
    void layoutLists();
    void openTelemetryRow(int row);
    void openSetupRow(int row);

    LibraryModel model_;
    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ISPMManager& ispmManager_;
    NavigationState& navigation_;
    ModelFileActions* actions_;
    TelemetryFileFilter filter_ = TelemetryFileFilter::all;
    ModelFileListContent content_;

    QLabel* nameLabel_ = nullptr;
    QToolButton* favoriteButton_ = nullptr;
    QLabel* fileCountLabel_ = nullptr;
    QLabel* latestLabel_ = nullptr;
    QWidget* listsPane_ = nullptr;
    QWidget* telemetrySection_ = nullptr;
    QWidget* setupSection_ = nullptr;
    QWidget* listDivider_ = nullptr;
    QLabel* telemetryTitle_ = nullptr;
    QLabel* setupTitle_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QComboBox* filterPicker_ = nullptr;
    QListView* telemetryList_ = nullptr;
    QListView* setupList_ = nullptr;
    LibraryFileListModel* telemetryRows_ = nullptr;
    LibraryFileListModel* setupRows_ = nullptr;
    std::vector<QLabel*> instructionLabels_;
    HomePictureView* picture_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QMetaObject::Connection documentURLConnection_;

    friend class ModelFileListsPane;
};

}  // namespace veltrana::app

#pragma once

#include "model/radio-setup/MixesPageState.hpp"

#include <QScrollArea>
#include <QWidget>

#include <map>
#include <optional>
#include <utility>

class QCheckBox;
class QGridLayout;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;

namespace veltrana::app {

class ISPMManager;
class MixCurveView;
class ISPMFileLabel;
class SetupPlaceholderView;

// The selected mix: header, properties, details and one curve panel per
// active curve. Refreshed in place: panels are kept by (mix id, curve id),
// so an open Y% field survives the refresh an edit causes.
class MixDetailView : public QScrollArea {
    Q_OBJECT

public:
    MixDetailView(ISPMManager& manager, QWidget* parent = nullptr);
    void setDetail(const MixDetailState& detail);

    QLabel* nameLabel() const { return name_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* categoryLabel() const { return category_; }
    // Label and value texts of the property grid and of "Details".
    std::vector<std::pair<QString, QString>> propertyTexts() const;
    std::vector<std::pair<QString, QString>> detailTexts() const;
    QLabel* noActiveCurvesLabel() const { return noCurves_; }
    QWidget* curvesSection() const { return curvesSection_; }
    std::vector<MixCurveView*> curvePanels() const;

private:
    static void fillGrid(QGridLayout* grid, const std::vector<std::pair<QString, QString>>& rows);
    static std::vector<std::pair<QString, QString>> gridTexts(const QGridLayout* grid);

    ISPMManager& manager_;
    QLabel* name_;
    QLabel* category_;
    QLabel* categoryIcon_;
    QLabel* statusIcon_;
    QLabel* status_;
    QGridLayout* properties_;
    QWidget* detailsSection_;
    QWidget* detailsDivider_;
    QGridLayout* details_;
    QWidget* curvesSection_;
    QWidget* curvesDivider_;
    QLabel* noCurves_;
    QVBoxLayout* panelsLayout_;
    std::map<std::pair<QString, int>, MixCurveView*> panels_;
};

// The Mixes sub-page: status strip with the active count and "Show
// Inactive", then the list of mixes beside the selected mix's detail.
class MixesPage : public QWidget {
    Q_OBJECT

public:
    explicit MixesPage(ISPMManager& manager, QWidget* parent = nullptr);

    const MixesPageState& state() const { return state_; }
    void refresh();

    // For tests and screenshots.
    QLabel* countLabel() const { return count_; }
    QCheckBox* inactiveToggle() const { return toggle_; }
    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    SetupPlaceholderView* placeholder() const { return placeholder_; }
    QTreeWidget* mixList() const { return list_; }
    QSplitter* splitter() const { return splitter_; }
    MixDetailView* detailView() const { return detail_; }
    QLabel* noSelectionLabel() const { return noSelection_; }
    QStackedWidget* content() const { return content_; }
    void selectMix(const QString& mixId);

private:
    void rebuildList();
    void showSelection();

    ISPMManager& manager_;
    MixesPageState state_;
    std::vector<MixListSection> shownSections_;

    QLabel* count_;
    QCheckBox* toggle_;
    ISPMFileLabel* fileLabel_;
    QStackedWidget* content_;
    SetupPlaceholderView* placeholder_;
    QSplitter* splitter_;
    QTreeWidget* list_;
    QStackedWidget* detailStack_;
    QLabel* noSelection_;
    MixDetailView* detail_;
};

}  // namespace veltrana::app

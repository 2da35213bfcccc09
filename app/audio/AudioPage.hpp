#pragma once

#include <QWidget>

#include "model/setup/AudioTab.hpp"

#include <map>

class QAbstractButton;
class QButtonGroup;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace veltrana::app {

class AudioTabView;
class ISPMFileLabel;
class ISPMManager;

// The "Audio" sub-page: a status bar with "Save" while the setup has
// unsaved changes and the file label, a strip of the thirteen tabs, and the
// selected tab's view. Only that view exists: choosing another tab deletes
// it and builds the new one, so a tab's own state starts afresh.
class AudioPage : public QWidget {
    Q_OBJECT

public:
    explicit AudioPage(ISPMManager& manager, QWidget* parent = nullptr);

    AudioTab selectedTab() const { return selectedTab_; }
    void selectTab(AudioTab tab);

    QToolButton* saveButton() const { return save_; }
    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    QScrollArea* tabStrip() const { return strip_; }
    QAbstractButton* tabButton(AudioTab tab) const;
    QButtonGroup* tabGroup() const { return group_; }
    AudioTabView* tabView() const { return tabView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTitleRow();
    void buildTabStrip();
    void refresh();

    ISPMManager& manager_;
    AudioTab selectedTab_ = AudioTab::switchChange;
    QToolButton* save_;
    ISPMFileLabel* fileLabel_;
    QScrollArea* strip_;
    QButtonGroup* group_;
    QVBoxLayout* contentLayout_;
    AudioTabView* tabView_ = nullptr;
};

}  // namespace veltrana::app

#pragma once

#include <QWidget>

#include "model/setup/AudioTab.hpp"

class QVBoxLayout;

namespace veltrana::app {

class CenteredNotice;
class ISPMDocument;
class ISPMManager;

// One tab of the audio page: its no-document placeholder, its empty-state
// placeholder, or its content. Reads the manager's current document when
// built and on every change the manager announces; keeps no copy of it.
class AudioTabView : public QWidget {
    Q_OBJECT

public:
    AudioTabView(ISPMManager& manager, AudioTab tab, QWidget* parent = nullptr);

    AudioTab tab() const { return tab_; }
    // The placeholder shown, or nullptr while the content is shown.
    CenteredNotice* placeholder() const { return placeholder_; }
    QWidget* content() const { return content_; }

    void refresh();

protected:
    // Shows what the document holds for this tab; false when there is
    // nothing to show (the empty-state placeholder appears instead).
    virtual bool showDocument(const ISPMDocument& document) = 0;
    void setContent(QWidget* content);
    ISPMManager& manager() const { return manager_; }

private:
    void showPlaceholder(bool noDocument);

    ISPMManager& manager_;
    AudioTab tab_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    CenteredNotice* placeholder_ = nullptr;
    bool placeholderForNoDocument_ = false;
};

// The view of `tab`, refreshed and ready to show.
AudioTabView* makeAudioTabView(AudioTab tab, ISPMManager& manager, QWidget* parent = nullptr);

}  // namespace veltrana::app

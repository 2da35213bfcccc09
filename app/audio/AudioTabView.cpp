/*
 * Switches an audio tab between its content and one of two placeholders as the manager's document
 * changes. refresh() lets the derived showDocument() fill the content, and its result decides
 * which is visible in the shared layout. A derived class builds its widgets, passes them to
 * setContent() and only then calls refresh(), because showDocument() is still pure virtual while
 * this base is constructed.
 */
#include "AudioTabView.hpp"

#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "ISPMFileLabel.hpp"
#include "TextStyles.hpp"
#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {

AudioTabView::AudioTabView(ISPMManager& manager, AudioTab tab, QWidget* parent)
    : QWidget(parent), manager_(manager), tab_(tab), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("audioTab_") + audioTabRawValue(tab));
    setProperty("audioTab", audioTabRawValue(tab));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    observeISPMManager(manager_, this, [this] { refresh(); });
}

void AudioTabView::setContent(QWidget* content)
{
    content_ = content;
    content_->hide();
    layout_->addWidget(content_, 1);
}

void AudioTabView::refresh()
{
    const ISPMDocument* document = manager_.document();
    const bool shown = document && showDocument(*document);
    if (shown) {
        if (placeholder_) {
            // Deletion waits for the event loop, so hiding the widget frees its place in the
            // layout at once.
            placeholder_->deleteLater();
            placeholder_->hide();
            placeholder_ = nullptr;
        }
        if (content_) content_->show();
        return;
    }
    if (content_) content_->hide();
    showPlaceholder(document == nullptr);
}

void AudioTabView::showPlaceholder(bool noDocument)
{
    // The same reason as before keeps the present placeholder, so repeated notices do not rebuild
    // it.
    if (placeholder_ && placeholderForNoDocument_ == noDocument) return;
    if (placeholder_) {
        placeholder_->hide();
        placeholder_->deleteLater();
    }
    const AudioTabPlaceholderText text = noDocument ? audioNoDocumentPlaceholder(tab_) : audioEmptyPlaceholder(tab_);
    placeholder_ = new CenteredNotice(text.icon, text.title, text.description, {48, title2Font(), 4}, this);
    placeholder_->setObjectName(QStringLiteral("audioTabPlaceholder"));
    placeholderForNoDocument_ = noDocument;
    layout_->addWidget(placeholder_, 1);
}

}  // namespace veltrana::app

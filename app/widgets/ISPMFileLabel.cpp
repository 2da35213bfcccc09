/*
 * Builds a status widget with a symbol and a shortened file name on one line and a wrapped save
 * message below. showManager is the widest way in: it hands the manager's document to
 * showDocument, which goes on to setFile, then sets the message and fits its height.
 * ISPMFileLabelState decides the text and the modified flag, while the colour is chosen here.
 * observeISPMManager connects a page's refresh to the manager's signals, and such a refresh can
 * call showManager again.
 */
#include "ISPMFileLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "TextStyles.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {

ISPMFileLabel::ISPMFileLabel(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), text_(new ElidedLabel(this)), status_(new QLabel(this))
{
    setObjectName(QStringLiteral("ispmFileLabel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString symbol = QStringLiteral("doc.text.fill");
    symbol_->setProperty("symbolName", symbol);
    // The symbol is drawn as high as a line of the text beside it, so it follows the font size.
    const int size = QFontMetrics(subheadlineFont()).height();
    symbol_->setPixmap(symbolIcon(symbol).pixmap(size, size));
    text_->setFont(subheadlineFont());
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    status_->setObjectName(QStringLiteral("ispmSaveStatus"));
    status_->setFont(subheadlineFont());
    // The save's word names the new file whole: on a line of its own,
    // wrapped rather than shortened, however narrow the window.
    status_->setWordWrap(true);
    // A file name may contain characters that look like markup; the label would otherwise guess
    // the format and could swallow them.
    status_->setTextFormat(Qt::PlainText);
    // Ignoring the width hint keeps a long message from widening the window. The height then has
    // to come from fitStatus.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    setTextColor(status_, QColor(0x24, 0x8a, 0x3d));
    status_->setVisible(false);
    row->addWidget(symbol_);
    row->addWidget(text_, 1);
    column->addLayout(row);
    column->addWidget(status_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ISPMFileLabel::ISPMFileLabel(const QString& fileName, bool modified, QWidget* parent) : ISPMFileLabel(parent)
{
    setFile(fileName, modified);
}

void ISPMFileLabel::setFile(const QString& fileName, bool modified)
{
    const ISPMFileLabelState state = ISPMFileLabelState::make(fileName, modified);
    modified_ = state.modified;
    text_->setFullText(state.text);
    setTextColor(text_, modified_ ? modifiedColor() : secondaryTextColor(this));
}

void ISPMFileLabel::showDocument(const ISPMDocument* document)
{
    // Without a document the old name and modified flag stay in place behind the hidden label
    // until the next setFile.
    if (document) setFile(document->fileName(), document->hasUnsavedChanges());
    setVisible(document != nullptr);
}

void ISPMFileLabel::showManager(const ISPMManager& manager)
{
    showDocument(manager.document());
    status_->setText(manager.statusMessage());
    // A message left over after the document has closed stays hidden.
    status_->setVisible(manager.document() && !manager.statusMessage().isEmpty());
    // Must follow setText, since the height is worked out from the new message; a change of text
    // alone brings no resize event.
    fitStatus();
}

void ISPMFileLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitStatus();
}

// The strips lay out by size hints alone, which know nothing of wrapping:
// the message asks for the height its lines take at the label's width.
void ISPMFileLabel::fitStatus()
{
    // The column has no margins, so the widget's own width is also the message's width. An empty
    // message gives the reserved height back.
    const int height = status_->text().isEmpty() ? 0 : status_->heightForWidth(width());
    // Set on a real change alone, because a new minimum height starts another layout pass, which
    // can resize the widget and lead back here.
    if (height != status_->minimumHeight()) status_->setMinimumHeight(height);
}

QString ISPMFileLabel::fullText() const { return text_->fullText(); }

void observeISPMManager(ISPMManager& manager, QObject* context, const std::function<void()>& refresh)
{
    // The context object bounds these connections: they end when it is destroyed, so refresh may
    // use it freely. One user action that sets off several of these signals runs refresh once for
    // each.
    QObject::connect(&manager, &ISPMManager::documentChanged, context, refresh);
    QObject::connect(&manager, &ISPMManager::documentContentChanged, context, refresh);
    QObject::connect(&manager, &ISPMManager::hasUnsavedChangesChanged, context, refresh);
    QObject::connect(&manager, &ISPMManager::statusMessageChanged, context, refresh);
    QObject::connect(&manager, &ISPMManager::isLoadingChanged, context, refresh);
    QObject::connect(&manager, &ISPMManager::errorMessageChanged, context, refresh);
}

}  // namespace veltrana::app

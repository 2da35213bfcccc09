/*
 * Builds a page with a title and a file label in a status bar, above a notice that fills the
 * remaining height. The notice text is read once in the constructor, while refresh() updates the
 * file label each time the manager observer calls it.
 */
#include "TimersPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "ISPMFileLabel.hpp"
#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/setup/ISPMManager.hpp"

namespace veltrana::app {

TimersPage::TimersPage(ISPMManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager), fileLabel_(new ISPMFileLabel)
{
    setObjectName(QStringLiteral("timersPage"));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Timers"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(headlineFont());
    rowLayout->addWidget(title);
    rowLayout->addStretch(1);
    rowLayout->addWidget(fileLabel_);

    const radio_setup::PagePlaceholder text = timersPageNotice();
    notice_ = new CenteredNotice(text.symbol, text.title, text.hint, {60, titleFont(), 8});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageStatusBar(row));
    column->addWidget(makeDivider());
    column->addWidget(notice_, 1);

    observeISPMManager(manager_, this, [this] { refresh(); });
    // Fills the label at once instead of relying on the observer for its first text. The page
    // keeps only a reference to the manager, which must outlive it.
    refresh();
}

void TimersPage::refresh() { fileLabel_->showManager(manager_); }

}  // namespace veltrana::app

/*
 * Builds the rename dialog and keeps its Rename button in step with the typed text. Each edit
 * re-checks the text, hides an earlier failure and is passed on through textChanged. Rename only
 * emits renameRequested, so whoever opened the sheet reads text(), does the work, and then either
 * closes the sheet or calls showFailure().
 */
#include "RenameModelSheet.hpp"

#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/home/ModelRenameText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrana::app {

RenameModelSheet::RenameModelSheet(const LibraryFile& file, const QString& text, QWidget* parent)
    : QDialog(parent), file_(file)
{
    setWindowTitle(QStringLiteral("Rename Model"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(350);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Rename Model"), this);
    title->setFont(headlineFont());
    layout->addWidget(title);

    auto* prompt = new QLabel(QStringLiteral("Enter a new model name:"), this);
    setTextColor(prompt, secondaryTextColor(this));
    layout->addWidget(prompt);

    nameField_ = new QLineEdit(text, this);
    nameField_->setPlaceholderText(QStringLiteral("Model Name"));
    nameField_->setFixedWidth(300);
    nameField_->selectAll();
    layout->addWidget(nameField_);

    failureLabel_ = new QLabel(this);
    failureLabel_->setWordWrap(true);
    failureLabel_->setFixedWidth(300);
    setTextColor(failureLabel_, QColor(0xff, 0x3b, 0x30));
    failureLabel_->hide();
    layout->addWidget(failureLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take over the default
    // role and Return would then dismiss the sheet.
    cancelButton_->setAutoDefault(false);
    renameButton_ = new QPushButton(QStringLiteral("Rename"), this);
    // Return in the field reaches the dialog, which clicks the default
    // button only while it is enabled: a blank name does nothing.
    renameButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(renameButton_);
    layout->addLayout(buttons);

    auto updateRename = [this](const QString& current) { renameButton_->setEnabled(isRenameTextUsable(current)); };
    // The field got its text before textChanged was connected, so the button's first state has to
    // be set by hand.
    updateRename(text);
    connect(nameField_, &QLineEdit::textChanged, this, [this, updateRename](const QString& current) {
        updateRename(current);
        failureLabel_->hide();
        emit textChanged(current);
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(renameButton_, &QPushButton::clicked, this, &RenameModelSheet::renameRequested);
}

QString RenameModelSheet::text() const { return nameField_->text(); }

void RenameModelSheet::showFailure(const QString& reason)
{
    failureLabel_->setText(QStringLiteral("Could not rename: ") + reason + QLatin1Char('.'));
    failureLabel_->show();
    // The hidden label took no room in the layout; the sheet has to grow for the reason, which may
    // wrap over several lines.
    adjustSize();
}

}  // namespace veltrana::app

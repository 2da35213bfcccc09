#pragma once

#include "model/library/LibraryFile.hpp"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrana::app {

// The window-modal sheet that asks for a setup file's new model name. It
// only collects the text: Rename (also Return) asks for the rename through
// renameRequested, and Cancel or Escape closes it with nothing changed. A
// refused rename shows its reason on the sheet.
// Rename stays disabled while the text leaves no name.
class RenameModelSheet : public QDialog {
    Q_OBJECT
public:
    RenameModelSheet(const LibraryFile& file, const QString& text, QWidget* parent = nullptr);

    // The file the sheet was opened for, whatever the library does meanwhile.
    const LibraryFile& file() const { return file_; }
    QString text() const;
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* renameButton() const { return renameButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // A refused rename: the reason under the field; the sheet stays open so
    // the name can be corrected.
    void showFailure(const QString& reason);
    QLabel* failureLabel() const { return failureLabel_; }

signals:
    void textChanged(const QString& text);
    void renameRequested();

private:
    LibraryFile file_;
    QLineEdit* nameField_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* failureLabel_ = nullptr;
};

}  // namespace veltrana::app

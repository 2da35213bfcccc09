#pragma once

#include "model/library/LibraryFile.hpp"

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace veltrana::app {

// The "File Info" sheet: the stored facts of one library file in two
// columns, paths selectable so that they can be copied. Window-modal; Done
// (also Return) closes it.
class FileInfoView : public QDialog {
    Q_OBJECT
public:
    explicit FileInfoView(const LibraryFile& file, QWidget* parent = nullptr);

    const LibraryFile& file() const { return file_; }
    QPushButton* doneButton() const { return doneButton_; }
    // The rows shown, and a row's value as the user sees and copies it.
    const QStringList& labels() const { return labels_; }
    QString valueText(const QString& label) const;
    bool isValueSelectable(const QString& label) const;

private:
    LibraryFile file_;
    QStringList labels_;
    QPushButton* doneButton_ = nullptr;
};

}  // namespace veltrana::app

#pragma once

#include <QWidget>

#include <map>

class QLineEdit;

namespace veltrana::app {

class OrderedRowsList;
class TelemetryViewModel;

// Settings → Grid: which fields the grid shows, in which order and under
// which names. Every edit goes straight to the view model's column list;
// the main view saves it when the page is left.
class GridSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit GridSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    OrderedRowsList* list() const { return list_; }
    // The display name field of the column with this id; null when absent.
    QLineEdit* displayNameField(const QString& id) const;

private:
    void rebuild();

    TelemetryViewModel& viewModel_;
    OrderedRowsList* list_;
    std::map<QString, QLineEdit*> nameFields_;
    // A name edit changes the list too; the row being typed in must stay.
    bool editingName_ = false;
};

}  // namespace veltrana::app

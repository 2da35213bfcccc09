#pragma once

#include <QWidget>

#include <map>

#include "SettingsPageLeaveHook.hpp"
#include "model/settings/ModelParametersForm.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace veltrana::app {

class TelemetryViewModel;

// Settings → Model: the model flown in the open log. The page keeps its
// own texts; it saves them on Return, on a menu choice, on reset, when it
// is left and when the form gives way to the empty state (never on a
// mere hide, such as a minimised window), and only texts that changed
// since they were shown or last saved.
class ModelParametersSettingsView : public QWidget, public SettingsPageLeaveHook {
    Q_OBJECT

public:
    explicit ModelParametersSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    void settingsPageWillLeave() override;

    const ModelParametersTexts& texts() const { return texts_; }
    bool isFormShown() const { return formShown_; }
    // The field of a text, by its member name ("cellCountText"); null when unknown.
    QLineEdit* field(const QString& name) const;
    QComboBox* flyingStyleMenu() const { return flyingStyle_; }
    QComboBox* materialMenu() const { return material_; }
    QLabel* estimateLine() const { return estimate_; }
    QPushButton* resetButton() const { return reset_; }

private:
    // One text field of the form: its key, the text it edits, its label,
    // placeholder and unit.
    struct ParameterField;

    void buildPowerSections(QVBoxLayout* column, QWidget* content);
    void buildPropulsionSections(QVBoxLayout* column, QWidget* content);
    void addFieldRow(QVBoxLayout* rows, QWidget* content, const ParameterField& field);
    void followLog();
    void loadSettings();
    void saveSettings();
    void resetToDefaults();
    void showTexts();
    void refreshEstimate();
    QWidget* buildForm();

    TelemetryViewModel& viewModel_;
    ModelParametersTexts texts_;
    ModelParametersTexts savedTexts_;
    bool formShown_ = false;
    QStackedWidget* stack_ = nullptr;
    QLabel* noFileLabel_ = nullptr;
    std::map<QString, std::pair<QLineEdit*, QString ModelParametersTexts::*>> fields_;
    QComboBox* flyingStyle_ = nullptr;
    QComboBox* material_ = nullptr;
    QLabel* estimate_ = nullptr;
    QWidget* estimateRow_ = nullptr;
    QPushButton* reset_ = nullptr;
};

}  // namespace veltrana::app

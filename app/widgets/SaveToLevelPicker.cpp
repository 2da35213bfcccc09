/*
 * Binds a combo box to one level property of the settings levels object through the member
 * pointers given at construction. Change signals carry no value, so each slot reads the current
 * state again, and the constructor calls the three slots itself to fill the controls before
 * connecting. A choice by the user goes the other way, from activated to the setter. Both objects
 * are held by reference and must outlive the picker.
 */
#include "SaveToLevelPicker.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>

#include "StatusBarControls.hpp"
#include "model/settings/SaveToLevels.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetrySettingsSaves.hpp"

namespace veltrana::app {

SaveToLevelPicker::SaveToLevelPicker(TelemetrySettingsLevels& levels, const TelemetrySettingsSaves& saves, Getter level,
                                     Setter setLevel, Signal levelChanged, QWidget* parent)
    : QWidget(parent), levels_(levels), saves_(saves), level_(level), setLevel_(setLevel)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption_ = new QLabel(QStringLiteral("Save To:"), this);
    QFont captionFont = caption_->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    caption_->setFont(captionFont);
    QPalette captionPalette = caption_->palette();
    captionPalette.setColor(QPalette::WindowText, secondaryTextColor(caption_));
    caption_->setPalette(captionPalette);
    combo_ = new QComboBox(this);
    combo_->setFixedWidth(170);
    // The item texts are the control's own, equal to the levels' names.
    combo_->addItems({QStringLiteral("Current File"), QStringLiteral("Current Model"),
                      QStringLiteral("User Preferences")});
    problem_ = new QLabel(this);
    problem_->setFont(captionFont);
    problem_->setWordWrap(true);
    problem_->setMaximumWidth(260);
    QPalette problemPalette = problem_->palette();
    problemPalette.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    problem_->setPalette(problemPalette);
    layout->addWidget(caption_);
    layout->addWidget(combo_);
    layout->addWidget(problem_);
    showLevel();
    showModelLevel();
    showProblem();

    connect(&levels_, levelChanged, this, &SaveToLevelPicker::showLevel);
    connect(&levels_, &TelemetrySettingsLevels::modelLevelChanged, this, &SaveToLevelPicker::showModelLevel);
    connect(&saves_, &TelemetrySettingsSaves::settingsSaveProblemChanged, this, &SaveToLevelPicker::showProblem);
    // activated: only the user's choice writes, never the control's own
    // following of the property.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        // An index with no level behind it sets nothing.
        if (const std::optional<ConfigLevel> chosen = saveToLevelAt(index)) (levels_.*setLevel_)(*chosen);
    });
}

void SaveToLevelPicker::showModelLevel()
{
    const int index = saveToLevelIndex(ConfigLevel::mcf);
    auto* items = qobject_cast<QStandardItemModel*>(combo_->model());
    // A combo box uses a QStandardItemModel unless another is set; it is what lets a single item
    // be disabled.
    if (!items) return;
    const bool available = levels_.hasModelLevel();
    items->item(index)->setEnabled(available);
    const QString why = available ? QString() : modelLevelUnavailableText();
    // An invalid QVariant clears the item's tool tip once the level is available again; the combo
    // box carries the same reason, so it can be read without opening the list.
    combo_->setItemData(index, why.isEmpty() ? QVariant() : QVariant(why), Qt::ToolTipRole);
    combo_->setToolTip(why);
}

void SaveToLevelPicker::showProblem()
{
    problem_->setText(saves_.settingsSaveProblem());
    problem_->setVisible(!problem_->text().isEmpty());
}

void SaveToLevelPicker::showLevel()
{
    // Blocks the combo box's own change signals, so following the level looks like no choice to
    // listeners on comboBox().
    const QSignalBlocker blocker(combo_);
    combo_->setCurrentIndex(saveToLevelIndex((levels_.*level_)()));
}

}  // namespace veltrana::app

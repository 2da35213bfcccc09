/*
 * Lets the user edit the open log's model parameters as plain texts. Two copies steer it: texts_
 * follows the fields and menus, and savedTexts_ holds what was last loaded or stored, so a save
 * goes ahead only when they differ. When a log opens, followLog() calls loadSettings(), which
 * turns the resolved parameters into texts and shows them; edits go the reverse way through
 * saveSettings(). The form is built before the first followLog(), because loading writes into its
 * widgets.
 */
#include "ModelParametersSettingsView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "SaveToLevelPicker.hpp"
#include "SettingsPageParts.hpp"
#include "SettingsStyle.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// Shared by the captions and the estimate line, so that they start at the same distance from the
// left.
constexpr int kCaptionIndent = 204;

QComboBox* addMenuRow(QVBoxLayout* rows, QWidget* content, const QString& label, int width)
{
    auto* row = new QHBoxLayout;
    row->addWidget(settings_parts::makeRowLabel(label, settings_style::kLabelWidth, content));
    auto* menu = new QComboBox(content);
    menu->setFixedWidth(width);
    row->addWidget(menu);
    row->addStretch(1);
    rows->addLayout(row);
    return menu;
}

QWidget* indentedCaption(const QString& text, QWidget* parent)
{
    return settings_parts::makeIndentedCaption(text, kCaptionIndent, parent);
}

}  // namespace

// buildForm() runs while the arguments of buildPerLogSettingsFrame() are evaluated, so the form's
// widgets exist once the frame is there. followLog() uses them as well as noFileLabel_ and stack_,
// and must stay last; calling it directly covers a log that was open before the signal was
// connected.
ModelParametersSettingsView::ModelParametersSettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    auto* levelPicker = new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::modelParametersSourceLevel,
                                              &TelemetrySettingsLevels::setModelParametersSourceLevel,
                                              &TelemetrySettingsLevels::modelParametersSourceLevelChanged, this);
    const settings_parts::PerLogSettingsFrame frame = settings_parts::buildPerLogSettingsFrame(
        this, QStringLiteral("Model Parameters"), levelPicker, QStringLiteral("wrench.and.screwdriver"),
        QStringLiteral("Select a telemetry file to configure model parameters"), buildForm(),
        viewModel_.levels().hierarchicalConfig().ignoredSectionNotice(ConfigSection::modelParameters));
    noFileLabel_ = frame.noFileLabel;
    stack_ = frame.stack;

    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfFileURLChanged, this, &ModelParametersSettingsView::followLog);
    followLog();
}

// The member pointer ties a field to its text in both directions: addFieldRow() writes typing
// through it and showTexts() reads through it. The unit may be empty, which adds no label, but not
// null, since its first character is read.
struct ModelParametersSettingsView::ParameterField {
    const char* name;
    QString ModelParametersTexts::*text;
    const char* label;
    const char* placeholder;
    const char* unit;
};

QWidget* ModelParametersSettingsView::buildForm()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);

    // Both builders must run before the connections below, which use flyingStyle_ and material_;
    // those are null until then.
    buildPowerSections(column, content);
    buildPropulsionSections(column, content);

    column->addWidget(settings_parts::makeDivider(content));
    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 4, 0, 0);
    resetRow->addStretch(1);
    reset_ = new QPushButton(QStringLiteral("Reset to Defaults"), content);
    resetRow->addWidget(reset_);
    resetRow->addStretch(1);
    column->addLayout(resetRow);
    column->addStretch(1);
    scroll->setWidget(content);

    // activated reports the user's choice and not setCurrentIndex(), so filling the form does not
    // save. The item's data is kept, not its label. The estimate depends on the flying style,
    // hence its refresh here and none for the material.
    connect(flyingStyle_, &QComboBox::activated, this, [this](int index) {
        texts_.flyingStyle = flyingStyle_->itemData(index).toString();
        refreshEstimate();
        saveSettings();
    });
    connect(material_, &QComboBox::activated, this, [this](int index) {
        texts_.propMaterial = material_->itemData(index).toString();
        saveSettings();
    });
    connect(reset_, &QPushButton::clicked, this, &ModelParametersSettingsView::resetToDefaults);
    return scroll;
}

// Battery and ESC.
void ModelParametersSettingsView::buildPowerSections(QVBoxLayout* column, QWidget* content)
{
    using T = ModelParametersTexts;
    QVBoxLayout* rows = settings_parts::addFormSection(column, content, QStringLiteral("Battery"), true);
    // The quoted key and the member pointer must name the same text, and the compiler does not
    // compare them: field() finds the edit by the key, while typing goes through the pointer.
    addFieldRow(rows, content, {"cellCountText", &T::cellCountText, "Number of cells:", "e.g. 6", "S"});
    addFieldRow(rows, content, {"capacityText", &T::capacityText, "Capacity:", "e.g. 3200", "mAh"});
    rows->addWidget(indentedCaption(
        QStringLiteral("Capacity is used for the true C-rate calculation in the battery health analysis."), content));

    rows = settings_parts::addFormSection(column, content, QStringLiteral("ESC"), false);
    addFieldRow(rows, content, {"escMaxCurrentText", &T::escMaxCurrentText, "Max current rating:", "e.g. 50", "A"});
    flyingStyle_ = addMenuRow(rows, content, QStringLiteral("Flying style:"), 160);
    for (const auto& [label, stored] : kFlyingStyleItems) {
        flyingStyle_->addItem(QString::fromUtf8(label), QString::fromUtf8(stored));
    }
    // The caption sits in an indented row kept as estimateRow_, so refreshEstimate() can hide the
    // whole row and leave no gap when there is no estimate.
    estimate_ = settings_parts::makeCaption(QString(), nullptr);
    estimateRow_ = settings_parts::makeIndented(estimate_, kCaptionIndent, content);
    rows->addWidget(estimateRow_);
    rows->addWidget(indentedCaption(QStringLiteral("Flying style enables current estimation from voltage sag for "
                                                   "planes without a current sensor."),
                                    content));
}

// Electric motor, conventional propeller and ducted fan.
void ModelParametersSettingsView::buildPropulsionSections(QVBoxLayout* column, QWidget* content)
{
    using T = ModelParametersTexts;
    QVBoxLayout* rows = settings_parts::addFormSection(column, content, QStringLiteral("Electric Motor"), false);
    addFieldRow(rows, content, {"motorKVText", &T::motorKVText, "KV rating:", "e.g. 910", "RPM/Volt"});
    addFieldRow(rows, content,
                {"motorMaxCurrentText", &T::motorMaxCurrentText, "Max continuous current:", "e.g. 55", "A"});
    addFieldRow(rows, content, {"motorWattageText", &T::motorWattageText, "Wattage:", "e.g. 800", "W"});
    addFieldRow(rows, content, {"motorSize", &T::motorSize, "Motor size:", "e.g. 3542", ""});
    rows->addWidget(indentedCaption(QStringLiteral("Motor size is usually four digits: first two = diameter (mm), "
                                                   "last two = length (mm). More mass means better heat dissipation."),
                                    content));

    rows = settings_parts::addFormSection(column, content, QStringLiteral("Conventional Propeller"), false);
    addFieldRow(rows, content, {"propDiameterText", &T::propDiameterText, "Diameter:", "e.g. 12", "inches"});
    addFieldRow(rows, content, {"propPitchText", &T::propPitchText, "Pitch:", "e.g. 6", "inches"});
    addFieldRow(rows, content, {"propBladesText", &T::propBladesText, "Number of blades:", "e.g. 2", ""});
    material_ = addMenuRow(rows, content, QStringLiteral("Material:"), 150);
    for (const auto& [label, stored] : kPropMaterialItems) {
        material_->addItem(QString::fromUtf8(label), QString::fromUtf8(stored));
    }

    rows = settings_parts::addFormSection(column, content, QStringLiteral("EDF (Electric Ducted Fan)"), false);
    addFieldRow(rows, content, {"edfFanDiameterText", &T::edfFanDiameterText, "Fan diameter:", "e.g. 70", "mm"});
    addFieldRow(rows, content, {"edfBladeCountText", &T::edfBladeCountText, "Blade count:", "e.g. 12", ""});
    addFieldRow(rows, content, {"edfTWRText", &T::edfTWRText, "Thrust-to-weight ratio:", "e.g. 0.8", ": 1"});
    rows->addWidget(indentedCaption(QStringLiteral("For a jet to feel sporty, aim for 0.7:1 or higher. For vertical "
                                                   "climbs, 1:1 or better is needed."),
                                    content));
}

void ModelParametersSettingsView::addFieldRow(QVBoxLayout* rows, QWidget* content, const ParameterField& field)
{
    auto* row = new QHBoxLayout;
    row->addWidget(settings_parts::makeRowLabel(QString::fromUtf8(field.label), settings_style::kLabelWidth, content));
    auto* edit = new QLineEdit(content);
    edit->setFixedWidth(80);
    edit->setPlaceholderText(QString::fromUtf8(field.placeholder));
    row->addWidget(edit);
    if (*field.unit) {
        auto* unit = new QLabel(QString::fromUtf8(field.unit), content);
        settings_style::makeSecondary(unit);
        row->addWidget(unit);
    }
    row->addStretch(1);
    rows->addLayout(row);
    // The callers pass `field` as a temporary that ends with the call, while the lambda lives on
    // with the edit, so the member pointer is copied out first.
    const auto member = field.text;
    // textEdited fires for typing but not for setText(), so showTexts() does not loop back here.
    // Typing 50 as the current rating passes through 5: the estimate is worked out at both steps,
    // but this handler stores nothing.
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        texts_.*member = text;
        refreshEstimate();
    });
    // Leaving a field keeps what was typed, as Return does.
    connect(edit, &QLineEdit::editingFinished, this, &ModelParametersSettingsView::saveSettings);
    // emplace keeps the first entry when a key repeats, so the keys must be unique; otherwise
    // showTexts() would not fill the second edit.
    fields_.emplace(QString::fromUtf8(field.name), std::make_pair(edit, field.text));
}

QLineEdit* ModelParametersSettingsView::field(const QString& name) const
{
    auto found = fields_.find(name);
    return found == fields_.end() ? nullptr : found->second.first;
}

// formShown_ limits loading and saving to the moments when the form appears or gives way. Page 0
// of the stack is the empty state and page 1 the form.
void ModelParametersSettingsView::followLog()
{
    const bool hasFile = viewModel_.levels().tcfFileURL().has_value();
    noFileLabel_->setVisible(!hasFile);
    if (hasFile && !formShown_) {
        formShown_ = true;
        stack_->setCurrentIndex(1);
        loadSettings();
    } else if (!hasFile && formShown_) {
        // The form gives way: what it shows is saved first.
        saveSettings();
        formShown_ = false;
        stack_->setCurrentIndex(0);
    }
}

void ModelParametersSettingsView::settingsPageWillLeave()
{
    // Text still being typed is in texts_ but may not be saved yet. If the field has already saved
    // it on losing the focus, this call finds no difference and does nothing.
    if (formShown_) saveSettings();
}

// Sets both copies to the same texts, so a form just loaded does not count as edited and leaving
// it stores nothing.
void ModelParametersSettingsView::loadSettings()
{
    texts_ = modelParametersTexts(viewModel_.levels().resolvedModelParameters());
    savedTexts_ = texts_;
    showTexts();
}

// savedTexts_ is left alone here, so that saveSettings() can see the reset as an edit. If the last
// saved texts were already the defaults, nothing is stored.
void ModelParametersSettingsView::resetToDefaults()
{
    texts_ = defaultModelParametersTexts();
    showTexts();
    saveSettings();
}

void ModelParametersSettingsView::saveSettings()
{
    // Texts as shown or last saved are no edit: a page only looked at, with
    // nothing resolved for it, would otherwise store its blank form.
    if (texts_ == savedTexts_) return;
    viewModel_.saves().updateModelParametersSettings(
        modelParametersFromTexts(texts_, viewModel_.levels().resolvedModelParameters()));
    // Later calls measure against these texts. Once a capacity changed from 3200 to 3300 is saved,
    // the next call compares 3300 with 3300 and returns early.
    savedTexts_ = texts_;
}

void ModelParametersSettingsView::showTexts()
{
    // Setting the widgets from code sends neither textEdited nor activated, so showing the texts
    // neither alters texts_ nor saves. For the same reason the estimate has to be refreshed by
    // hand at the end.
    for (const auto& [name, entry] : fields_) entry.first->setText(texts_.*(entry.second));
    // A stored text that matches no item selects none and is kept as it is.
    flyingStyle_->setCurrentIndex(flyingStyle_->findData(texts_.flyingStyle));
    material_->setCurrentIndex(material_->findData(texts_.propMaterial));
    refreshEstimate();
}

// Works from the texts in the form, not from the stored parameters, so the estimate can change
// before a save.
void ModelParametersSettingsView::refreshEstimate()
{
    const QString line = flyingStyleEstimateLine(texts_.escMaxCurrentText, texts_.flyingStyle);
    estimate_->setText(line);
    estimateRow_->setVisible(!line.isEmpty());
}

}  // namespace veltrana::app

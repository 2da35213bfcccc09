/*
 * Shows a form for the flight detection settings and saves as they are edited. values_ is the
 * working copy: showValues() fills the widgets from it, and the handlers write an edit into it,
 * refresh what depends on it and call saveSettings(). The numeric rows share one path keyed by
 * FlightValueField, which indexes rows_ and selects the member in value() and setValue().
 * followLog() switches between the no-file page and the form and loads the values when the form
 * appears; it touches all the widgets, so the constructor calls it last.
 */
#include "FlightDetectionSettingsView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "SaveToLevelPicker.hpp"
#include "SettingsPageParts.hpp"
#include "SettingsStyle.hpp"

namespace veltrana::app {
namespace {

constexpr int kIndent = 204;

// Each pair holds the text shown and the text stored in the settings: choosing GPS stores gps.
const std::array<std::pair<const char*, const char*>, 3> kSensorItems{
    {{"Auto", "auto"}, {"Barometer", "barometer"}, {"GPS", "gps"}}};

QWidget* helpText(const QString& text, QWidget* parent)
{
    return settings_parts::makeIndentedCaption(text, kIndent, parent);
}

// One titled section of the form; what it adds after its switch goes into
// `group`, the rows the switch shows and hides.
class FormSection {
public:
    // The group is held by reference and must outlive the section. The callers pass member vectors
    // of the view, while the section itself lives only as long as the build function.
    FormSection(QVBoxLayout* column, QWidget* content, const QString& title, bool first,
                std::vector<QWidget*>& group)
        : rows_(settings_parts::addFormSection(column, content, title, first)), content_(content), group_(group)
    {
    }

    // The switch stays out of the group; otherwise turning the section off would hide the very box
    // that turns it back on.
    QCheckBox* toggle(const QString& text)
    {
        auto* box = new QCheckBox(text, content_);
        rows_->addWidget(box);
        return box;
    }

    void add(QWidget* widget)
    {
        rows_->addWidget(widget);
        group_.push_back(widget);
    }

    void subheading(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setFont(settings_style::scaledFont(label, 0.95, true));
        add(settings_parts::makeIndented(label, kIndent, content_));
    }

private:
    QVBoxLayout* rows_;
    QWidget* content_;
    std::vector<QWidget*>& group_;
};

}  // namespace

FlightDetectionSettingsView::FlightDetectionSettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    auto* levelPicker = new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::flightDetectionSourceLevel,
                                              &TelemetrySettingsLevels::setFlightDetectionSourceLevel,
                                              &TelemetrySettingsLevels::flightDetectionSourceLevelChanged, this);
    // buildForm() runs here as an argument, before noFileLabel_ and stack_ are set, so nothing in
    // it may use those two.
    const settings_parts::PerLogSettingsFrame frame = settings_parts::buildPerLogSettingsFrame(
        this, QStringLiteral("Flight Detection Settings"), levelPicker, QStringLiteral("airplane"),
        QStringLiteral("Select a telemetry file to configure flight detection settings"), buildForm(),
        viewModel_.levels().hierarchicalConfig().ignoredSectionNotice(ConfigSection::flightDetection));
    noFileLabel_ = frame.noFileLabel;
    stack_ = frame.stack;

    connect(&viewModel_.levels(), &TelemetrySettingsLevels::tcfFileURLChanged, this, &FlightDetectionSettingsView::followLog);
    // The level of the model parameters can change without a change of file, so the caption is
    // updated by itself and values_ is left alone.
    connect(&viewModel_.levels(), &TelemetrySettingsLevels::modelParametersSourceLevelChanged, this, [this] {
        escHomeCaption_->setText(escMaxCurrentHomeText(viewModel_.levels().modelParametersSourceLevel()));
    });
    followLog();
}

QWidget* FlightDetectionSettingsView::buildForm()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);

    buildAutoTimeSection(column, content);
    buildEscSection(column, content);
    buildAltitudeSection(column, content);

    column->addWidget(settings_parts::makeDivider(content));
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"), content);
    reset->setObjectName(QStringLiteral("resetToDefaults"));
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    column->addLayout(resetRow);
    column->addStretch(1);
    scroll->setWidget(content);

    // Makes the handler of one switch from a pointer to its bool member, so the three switches
    // share one body. The new state goes into values_ first because both calls after it read it
    // from there.
    auto onToggle = [this](bool Values::*member) {
        return [this, member](bool on) {
            values_.*member = on;
            refreshVisibility();
            saveSettings();
        };
    };
    connect(autoTime_, &QCheckBox::toggled, this, onToggle(&Values::autoTimeEnabled));
    connect(esc_, &QCheckBox::toggled, this, onToggle(&Values::escEnabled));
    connect(altitude_, &QCheckBox::toggled, this, onToggle(&Values::altitudeEnabled));
    // activated fires only when the user picks an entry, so setCurrentIndex() in showValues()
    // causes no save and the box needs no signal blocker there.
    connect(sensor_, &QComboBox::activated, this, [this](int index) {
        values_.altitudeSensor = sensor_->itemData(index).toString();
        saveSettings();
    });
    connect(reset, &QPushButton::clicked, this, &FlightDetectionSettingsView::resetToDefaults);
    return scroll;
}

void FlightDetectionSettingsView::buildAutoTimeSection(QVBoxLayout* column, QWidget* content)
{
    FormSection section(column, content, QStringLiteral("Auto Time Range"), true, autoTimeRows_);
    autoTime_ = section.toggle(QStringLiteral("Set Start/End times from flight detection"));
    section.add(buildValueRow(FlightValueField::autoTimePadding, content));
    section.add(helpText(QStringLiteral("Start time will be set to the first detected takeoff minus padding, end time "
                                        "to the last detected landing plus padding."),
                         content));
}

void FlightDetectionSettingsView::buildEscSection(QVBoxLayout* column, QWidget* content)
{
    FormSection section(column, content, QStringLiteral("ESC Current Detection"), false, escRows_);
    esc_ = section.toggle(QStringLiteral("ESC detection enabled"));
    section.add(buildValueRow(FlightValueField::escMaxCurrent, content));
    QWidget* home = helpText(escMaxCurrentHomeText(viewModel_.levels().modelParametersSourceLevel()), content);
    // The label sits inside an indented wrapper and is found by its object name, then renamed to
    // tell it apart from the form's other captions. The lookup has to come before the rename.
    escHomeCaption_ = home->findChild<QLabel*>(QStringLiteral("formCaption"));
    escHomeCaption_->setObjectName(QStringLiteral("escMaxCurrentHome"));
    section.add(home);
    section.add(helpText(
        QStringLiteral("Flight is detected when ESC current exceeds either threshold for its minimum duration."),
        content));
    section.subheading(QStringLiteral("Lower Threshold"));
    section.add(buildValueRow(FlightValueField::escThreshold, content));
    section.add(buildValueRow(FlightValueField::escMinDuration, content));
    section.subheading(QStringLiteral("Upper Threshold"));
    for (FlightValueField field : {FlightValueField::escUpperThreshold, FlightValueField::escUpperMinDuration,
                                   FlightValueField::escRollingSamples, FlightValueField::escGapTolerance}) {
        section.add(buildValueRow(field, content));
    }
    section.add(helpText(QStringLiteral("Gap tolerance bridges brief dips in current (e.g. pulsing throttle) without "
                                        "breaking a flight into fragments."),
                         content));
}

void FlightDetectionSettingsView::buildAltitudeSection(QVBoxLayout* column, QWidget* content)
{
    FormSection section(column, content, QStringLiteral("Altitude Detection"), false, altitudeRows_);
    altitude_ = section.toggle(QStringLiteral("Altitude detection enabled"));
    auto* sensorRow = new QWidget(content);
    auto* sensorLayout = new QHBoxLayout(sensorRow);
    sensorLayout->setContentsMargins(0, 0, 0, 0);
    sensorLayout->addWidget(settings_parts::makeRowLabel(QStringLiteral("Altitude sensor:"), settings_style::kLabelWidth, sensorRow));
    sensor_ = new QComboBox(sensorRow);
    sensor_->setFixedWidth(150);
    for (const auto& [label, stored] : kSensorItems) sensor_->addItem(QString::fromUtf8(label), QString::fromUtf8(stored));
    sensorLayout->addWidget(sensor_);
    auto* sensorCaption = new QLabel(QStringLiteral("Auto prefers barometer, falls back to GPS"), sensorRow);
    settings_style::makeSecondary(sensorCaption);
    sensorLayout->addWidget(sensorCaption);
    sensorLayout->addStretch(1);
    section.add(sensorRow);
    for (FlightValueField field : {FlightValueField::altTakeoffThreshold, FlightValueField::altRollingSamples,
                                   FlightValueField::altLandingSigma}) {
        section.add(buildValueRow(field, content));
    }
    section.add(helpText(QStringLiteral("Landing is detected when altitude drops below ground average + sigma x "
                                        "multiplier."),
                         content));
}

// Files the row's widgets in rows_ under the enum's number, so a field must be built only once or
// the second row would replace the first. showValues() walks all entries of rows_ and needs a row
// for each field.
QWidget* FlightDetectionSettingsView::buildValueRow(FlightValueField field, QWidget* content)
{
    const FlightValueRow& rowInfo = flightValueRow(field);
    ValueRowWidgets& w = rows_[static_cast<std::size_t>(field)];
    w.row = new QWidget(content);
    auto* row = new QHBoxLayout(w.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(settings_parts::makeRowLabel(QString::fromUtf8(rowInfo.label), settings_style::kLabelWidth, w.row));
    w.field = new QLineEdit(w.row);
    w.field->setFixedWidth(80);
    row->addWidget(w.field);
    w.down = new QToolButton(w.row);
    w.down->setText(QStringLiteral("\u2212"));
    w.up = new QToolButton(w.row);
    w.up->setText(QStringLiteral("+"));
    for (QToolButton* button : {w.down, w.up}) {
        button->setFixedSize(22, 22);
        // Holding a button down repeats clicked, so each repeat runs step() and saves if the value
        // moved.
        button->setAutoRepeat(true);
        row->addWidget(button);
    }
    w.trailing = new QLabel(QString::fromUtf8(rowInfo.trailing), w.row);
    settings_style::makeSecondary(w.trailing);
    row->addSpacing(4);
    row->addWidget(w.trailing);
    row->addStretch(1);
    // editingFinished covers leaving the field with Tab or a click elsewhere. Return has its own
    // connection so that it can save even an unchanged value.
    connect(w.field, &QLineEdit::returnPressed, this, [this, field] { commitField(field, true); });
    connect(w.field, &QLineEdit::editingFinished, this, [this, field] { commitField(field, false); });
    connect(w.down, &QToolButton::clicked, this, [this, field] { step(field, -1); });
    connect(w.up, &QToolButton::clicked, this, [this, field] { step(field, 1); });
    return w.row;
}

// Runs once at the start and again when the file URL changes. formShown_ lets the values load only
// on the step from no file to a file; losing the file clears it, so the next file loads again.
void FlightDetectionSettingsView::followLog()
{
    const bool hasFile = viewModel_.levels().tcfFileURL().has_value();
    noFileLabel_->setVisible(!hasFile);
    stack_->setCurrentIndex(hasFile ? 1 : 0);
    if (hasFile && !formShown_) {
        formShown_ = true;
        loadSettings();
    } else if (!hasFile) {
        formShown_ = false;
    }
}

// Lets commitField(), step() and showValues() treat all rows alike, with the int sample counts
// widened to double. A new enum value needs a case both here and in setValue(): without them it
// would read as 0 and its edits would be dropped.
double FlightDetectionSettingsView::value(FlightValueField field) const
{
    switch (field) {
    case FlightValueField::autoTimePadding: return values_.autoTimePaddingSeconds;
    case FlightValueField::escMaxCurrent: return values_.escMaxCurrent;
    case FlightValueField::escThreshold: return values_.escCurrentThresholdPercent;
    case FlightValueField::escMinDuration: return values_.escMinDurationSeconds;
    case FlightValueField::escUpperThreshold: return values_.escUpperThresholdPercent;
    case FlightValueField::escUpperMinDuration: return values_.escUpperMinDurationSeconds;
    case FlightValueField::escRollingSamples: return values_.escRollingAverageSamples;
    case FlightValueField::escGapTolerance: return values_.escGapToleranceSeconds;
    case FlightValueField::altTakeoffThreshold: return values_.altitudeTakeoffThresholdFeet;
    case FlightValueField::altRollingSamples: return values_.altitudeRollingAverageSamples;
    case FlightValueField::altLandingSigma: return values_.altitudeLandingSigmaMultiplier;
    }
    return 0;
}

void FlightDetectionSettingsView::setValue(FlightValueField field, double value)
{
    switch (field) {
    case FlightValueField::autoTimePadding: values_.autoTimePaddingSeconds = value; break;
    case FlightValueField::escMaxCurrent: values_.escMaxCurrent = value; break;
    case FlightValueField::escThreshold: values_.escCurrentThresholdPercent = value; break;
    case FlightValueField::escMinDuration: values_.escMinDurationSeconds = value; break;
    case FlightValueField::escUpperThreshold: values_.escUpperThresholdPercent = value; break;
    case FlightValueField::escUpperMinDuration: values_.escUpperMinDurationSeconds = value; break;
    // The cast cuts off the fraction, so 7.9 is stored as 7. commitField() then shows the stored
    // number, not the typed one.
    case FlightValueField::escRollingSamples: values_.escRollingAverageSamples = static_cast<int>(value); break;
    case FlightValueField::escGapTolerance: values_.escGapToleranceSeconds = value; break;
    case FlightValueField::altTakeoffThreshold: values_.altitudeTakeoffThresholdFeet = value; break;
    case FlightValueField::altRollingSamples: values_.altitudeRollingAverageSamples = static_cast<int>(value); break;
    case FlightValueField::altLandingSigma: values_.altitudeLandingSigmaMultiplier = value; break;
    }
}

void FlightDetectionSettingsView::loadSettings()
{
    // Showing the values is no edit: nothing is saved until the pilot
    // changes one.
    values_ = viewModel_.saves().getFlightDetectionSettings();
    showValues();
}

void FlightDetectionSettingsView::resetToDefaults()
{
    // The battery capacity has no field on this form, so a reset carries it over: with 5000 held,
    // the switches, the sensor and the numbers return to their defaults while values_ keeps 5000.
    const std::optional<int> capacity = values_.batteryCapacityMAh;
    values_ = Values{};
    values_.batteryCapacityMAh = capacity;
    showValues();
    saveSettings();
}

// The capacity that is saved comes from the resolved model parameters, not from values_, and is
// empty when there are none. The swap is made on a copy, so values_ keeps what it loaded.
void FlightDetectionSettingsView::saveSettings()
{
    Values toSave = values_;
    const auto& resolved = viewModel_.levels().resolvedModelParameters();
    toSave.batteryCapacityMAh = resolved ? resolved->batteryCapacityMAh : std::nullopt;
    viewModel_.saves().saveFlightDetectionSettings(toSave);
}

void FlightDetectionSettingsView::showValues()
{
    // setChecked() emits toggled when the state changes, and the toggle handlers save. Without
    // these blockers, loading a file could write its settings straight back. The blocked handlers
    // also do not update the rows, which is why refreshVisibility() is called at the end.
    const QSignalBlocker blockAuto(autoTime_);
    const QSignalBlocker blockEsc(esc_);
    const QSignalBlocker blockAltitude(altitude_);
    autoTime_->setChecked(values_.autoTimeEnabled);
    esc_->setChecked(values_.escEnabled);
    altitude_->setChecked(values_.altitudeEnabled);
    // A sensor text the menu does not know selects nothing.
    sensor_->setCurrentIndex(sensor_->findData(values_.altitudeSensor));
    const QLocale locale;
    for (int i = 0; i < kFlightValueFieldCount; ++i) {
        const auto field = static_cast<FlightValueField>(i);
        const QSignalBlocker block(rows_[static_cast<std::size_t>(i)].field);
        rows_[static_cast<std::size_t>(i)].field->setText(flightFieldText(value(field), flightValueRow(field), locale));
    }
    refreshHints();
    refreshVisibility();
}

// Takes over what was typed in a field. The stored value changes only if the text reads as a
// number different from it, and the field is rewritten from the stored value either way. With 30
// stored, a text read as 45 is stored and saved, while abc brings 30 back.
void FlightDetectionSettingsView::commitField(FlightValueField field, bool returnPressed)
{
    const ValueRowWidgets& w = rows_[static_cast<std::size_t>(field)];
    const std::optional<double> typed = readFlightFieldText(w.field->text(), flightValueRow(field), QLocale());
    bool changed = false;
    if (typed && *typed != value(field)) {
        setValue(field, *typed);
        changed = true;
    }
    // The field shows the row's decimals; the value stays as typed. Text
    // that is no number gives way to the stored value.
    const QSignalBlocker block(w.field);
    w.field->setText(flightFieldText(value(field), flightValueRow(field), QLocale()));
    refreshHints();
    if (changed) saveSettings();
    // Return saves even when the number is unchanged, unlike just leaving the field.
    if (returnPressed) saveSettings();
}

// Counts from the stored value and takes the direction as -1 or 1. When the stepped value equals
// the stored one, nothing is redrawn or saved.
void FlightDetectionSettingsView::step(FlightValueField field, int direction)
{
    const double next = steppedFlightValue(value(field), flightValueRow(field), direction);
    if (next == value(field)) return;
    setValue(field, next);
    const ValueRowWidgets& w = rows_[static_cast<std::size_t>(field)];
    const QSignalBlocker block(w.field);
    w.field->setText(flightFieldText(next, flightValueRow(field), QLocale()));
    refreshHints();
    saveSettings();
}

// Both hints combine a percentage with escMaxCurrent, so a change to any of three numbers can
// alter them. Callers therefore run this after a value change without checking which field it was.
// For these two rows it replaces the trailing text set in buildValueRow().
void FlightDetectionSettingsView::refreshHints()
{
    rows_[static_cast<std::size_t>(FlightValueField::escThreshold)].trailing->setText(
        thresholdAmpsHint(values_.escCurrentThresholdPercent, values_.escMaxCurrent));
    rows_[static_cast<std::size_t>(FlightValueField::escUpperThreshold)].trailing->setText(
        thresholdAmpsHint(values_.escUpperThresholdPercent, values_.escMaxCurrent));
}

// Reads the switch states from values_, not from the boxes, so values_ must be updated first.
// Hidden rows keep their values, and saveSettings() still writes them.
void FlightDetectionSettingsView::refreshVisibility()
{
    for (QWidget* w : autoTimeRows_) w->setVisible(values_.autoTimeEnabled);
    for (QWidget* w : escRows_) w->setVisible(values_.escEnabled);
    for (QWidget* w : altitudeRows_) w->setVisible(values_.altitudeEnabled);
}

}  // namespace veltrana::app

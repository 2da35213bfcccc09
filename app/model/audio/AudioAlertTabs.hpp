#pragma once

#include "model/audio/AudioTableModel.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrana::app {

class ISPMDocument;

// Spoken flight modes ("SpokenFlightModes"); names come from each entry.
struct FlightModeEntry {
    std::int64_t number = 0;
    QString displayName;
    bool enabled = false;
    QString announcementType;
    QString speechText;

    bool operator==(const FlightModeEntry&) const = default;
};

std::vector<FlightModeEntry> parseFlightModes(const ISPMDocument& document);
// "Flight Mode <number + 1>", also for the largest 64-bit number.
QString generatedFlightModeName(std::int64_t number);
// The four-column report row: "Flight Mode" (160), "Enabled", "Type",
// "Speech Text".
AudioColumnSet<FlightModeEntry> flightModeColumns();

// Binding alerts ("BindingAlerts"): the file gives no names, the position does.
struct BindingAlertEntry {
    QString name;  // the positional name
    bool enabled = false;
    QString announcementType;
    QString speechText;

    bool operator==(const BindingAlertEntry&) const = default;
};

std::vector<BindingAlertEntry> parseBindingAlerts(const ISPMDocument& document);
// "Binding", "Bind Complete", "Telemetry", "Bind Failed", then "Alert <n>"
// with n = position + 1.
QString bindingAlertName(std::size_t position);
// The four-column report row: "Alert" (140), "Enabled", "Type", "Speech Text".
AudioColumnSet<BindingAlertEntry> bindingAlertColumns();

// Model start alerts ("ModelStartWarningList", an object of three lists).
struct ModelStartEntry {
    QString category;  // "Analog Input", "Servo Output" or "Switch"
    QString inputName;
    bool enabled = false;
    QString threshold;  // formatted for display
    QString announcementType;
    QString speechText;

    bool operator==(const ModelStartEntry&) const = default;
};

// Analog inputs, then servo outputs, then switches, each in file order.
std::vector<ModelStartEntry> parseModelStartAlerts(const ISPMDocument& document);
// "Category" (100), "Input" (120), "Enabled", "Threshold" (72), "Type" (56,
// indented 8), "Speech Text".
AudioColumnSet<ModelStartEntry> modelStartColumns();

// Pre-flight checklist ("PreflightCheckLists", one object).
struct PreflightEntry {
    bool enabled = false;
    QStringList items;  // non-empty item texts in file order

    bool operator==(const PreflightEntry&) const = default;
};

// Nothing when "AudioEvent" is missing or empty or the section is no object.
std::optional<PreflightEntry> parsePreflight(const ISPMDocument& document);
// The status line above the items: "Enabled" or "Disabled".
QString preflightStatusText(const PreflightEntry& entry);
// Shown instead of the item table when there are no items.
QString preflightNoItemsText();
// "#" (row number), "Speech Text" (stretching, not indented).
AudioColumnSet<QString> preflightItemColumns();

// Timer reports ("TimerReportList"): one small table per timer.
struct TimerEventRow {
    QString label;
    QString announcementType;
    QString speechText;

    bool operator==(const TimerEventRow&) const = default;
};

struct TimerEntry {
    std::vector<TimerEventRow> events;  // in the fixed event order, not the file's

    bool operator==(const TimerEntry&) const = default;
};

std::vector<TimerEntry> parseTimerReports(const ISPMDocument& document);
// "Timer <position + 1>".
QString timerTitle(std::size_t position);
// "Event" (160), "Type" (56), "Speech Text".
AudioColumnSet<TimerEventRow> timerEventColumns();

}  // namespace veltrana::app

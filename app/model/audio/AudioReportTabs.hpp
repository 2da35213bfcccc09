#pragma once

#include "model/audio/AudioTableModel.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltrana::app {

class ISPMDocument;

// Trim reports ("TrimReportList"). Rows are shown one per element in file
// order: ids repeat in real files (every entry without a trim has id 0).
struct TrimReportEntry {
    std::int64_t eventId = 0;
    QString trimName;
    bool enabled = false;
    QString positionType;  // one label, or every label joined with "/"
    QString voiceText;

    bool operator==(const TrimReportEntry&) const = default;
};

std::vector<TrimReportEntry> parseTrimReports(const ISPMDocument& document);
// "Elevator", … for the eight known trims, else "Trim <id>".
QString trimName(std::int64_t eventId);
// The four-column report row: "Trim" (120), "Enabled", "Type", "Voice Report".
AudioColumnSet<TrimReportEntry> trimReportColumns();

// Centre tones ("CenterTones").
struct CenterToneEntry {
    std::int64_t eventId = 0;
    QString inputName;
    bool enabled = false;
    QString announcementType;
    QString speechText;

    bool operator==(const CenterToneEntry&) const = default;
};

std::vector<CenterToneEntry> parseCenterTones(const ISPMDocument& document);
// The four-column report row: "Input" (140), "Enabled", "Type", "Speech Text".
AudioColumnSet<CenterToneEntry> centerToneColumns();

// Telemetry warnings ("TelemetryWarnings").
struct TelemetryWarningEntry {
    QString sensorName;
    bool enabled = false;
    QString condition;  // "<", ">" or "="
    QString threshold;  // formatted for display
    bool isDelta = false;
    std::int64_t repeatTime = 0;  // seconds
    QString speechText;

    bool operator==(const TelemetryWarningEntry&) const = default;
};

std::vector<TelemetryWarningEntry> parseWarnings(const ISPMDocument& document);
// "Sensor" (160, one line), "Enabled", "Condition" (50), "Threshold" (72),
// "Δ" (24), "Repeat" (50), "Speech Text" (one line); enabled rows tinted.
AudioColumnSet<TelemetryWarningEntry> telemetryWarningColumns();

// Trainer state ("TrainerStateReport", one object).
struct TrainerStateRow {
    QString label;
    bool switchEnabled = false;
    QString announcementType;
    QString speechText;

    bool operator==(const TrainerStateRow&) const = default;
};

struct TrainerStateEntry {
    bool enabled = false;               // the master row "Trainer Audio Reports"
    std::vector<TrainerStateRow> rows;  // always the three states

    bool operator==(const TrainerStateEntry&) const = default;
};

// Nothing when "AudioEvent" is missing or empty or the section is no object.
std::optional<TrainerStateEntry> parseTrainerState(const ISPMDocument& document);
// The four-column report row: "State" (140), "Enabled", "Type", "Speech Text".
AudioColumnSet<TrainerStateRow> trainerStateColumns();
// The caption of the master row between the header and the state rows.
QString trainerMasterRowLabel();

}  // namespace veltrana::app

#pragma once

#include "model/setup/SetupJson.hpp"
#include "model/setup/SetupLookups.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrana::app {

// A setup file that cannot be taken as a model setup; what() is the text
// shown to the user.
class ISPMError : public std::runtime_error {
public:
    enum class Kind { invalidFormat, fileNotFound, saveFailed };

    ISPMError(Kind kind, const QString& payload);
    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }
    // "Invalid ISPM format: …", "File not found: …", "Save failed: …".
    QString description() const;

private:
    Kind kind_;
    QString payload_;
};

struct SwitchPositionReport {
    int positionIndex = 0;
    QString text;
    AnnouncementType announcementType = AnnouncementType::none;
    double volume = -1.0;

    bool operator==(const SwitchPositionReport&) const = default;
};

// The switch-change announcements of one transmitter control.
struct SwitchReport {
    std::int64_t eventId = 0;
    QString controlName;
    int controlPositions = 0;
    ControlCategory controlCategory = ControlCategory::unknown;
    bool enabled = false;
    bool configured = false;  // the file holds an entry for the control
    std::vector<SwitchPositionReport> positions;

    bool operator==(const SwitchReport&) const = default;
};

struct NamedServo {
    int channel = 0;  // from 1
    QString shortName;
    QString longName;

    bool operator==(const NamedServo&) const = default;
};

struct AudioEventSummaryEntry {
    QString key;    // section key in "AudioEvent"
    QString label;  // the tab caption on one line
    int count = 0;

    bool operator==(const AudioEventSummaryEntry&) const = default;
};

// One open model setup file (.ispm): the whole JSON object as read, which the
// model file manager writes back with every member kept, plus header fields
// and counts taken once at load. Edits write into the tree and mark the
// document changed; the switch reports, the audio summary and the audio
// section are read from the tree on every call, so an edit shows at once.
// Main thread only.
class ISPMDocument : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl sourceURL READ sourceURL WRITE setSourceURL NOTIFY sourceURLChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges WRITE setHasUnsavedChanges NOTIFY
                   hasUnsavedChangesChanged)
    Q_PROPERTY(qint64 version READ version CONSTANT)
    Q_PROPERTY(QString generator READ generator CONSTANT)
    Q_PROPERTY(QString modelName READ modelName CONSTANT)
    Q_PROPERTY(QString modelId READ modelId CONSTANT)
    Q_PROPERTY(qint64 category READ category CONSTANT)
    Q_PROPERTY(qint64 sortOrder READ sortOrder CONSTANT)
    Q_PROPERTY(QString modelImage READ modelImage CONSTANT)
    Q_PROPERTY(QString monitorChannelCount READ monitorChannelCount CONSTANT)
    Q_PROPERTY(QString modelNoteText READ modelNoteText CONSTANT)
    Q_PROPERTY(int servoCount READ servoCount CONSTANT)
    Q_PROPERTY(int flightModeCount READ flightModeCount CONSTANT)
    Q_PROPERTY(int mixCount READ mixCount CONSTANT)
    Q_PROPERTY(int drExpoCount READ drExpoCount CONSTANT)
    Q_PROPERTY(int sensorCount READ sensorCount CONSTANT)
    Q_PROPERTY(int timerCount READ timerCount CONSTANT)
    Q_PROPERTY(QStringList flightModeNames READ flightModeNames CONSTANT)
    Q_PROPERTY(QString categoryName READ categoryName CONSTANT)
    Q_PROPERTY(QString stickModeDescription READ stickModeDescription CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY sourceURLChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY sourceURLChanged)

public:
    // Reads the file at `url`. Throws FileSystemError (the platform's read
    // failure), DecodingError (not JSON, not UTF-8, nested too deeply) or
    // ISPMError::invalidFormat when the top level is not an object.
    explicit ISPMDocument(const QUrl& url, QObject* parent = nullptr);
    // The same from bytes already read; `url` becomes the source.
    ISPMDocument(std::string_view bytes, const QUrl& url, QObject* parent = nullptr);
    ~ISPMDocument() override;

    // The model name a setup file stores ("Name"); none when the file cannot
    // be read as a setup or names no model. Lists of setups show this, not
    // the file's stamped name.
    static std::optional<QString> storedModelName(const QString& path);

    // The whole file. The manager may replace it (the model name before a
    // save); a value that is not an object is ignored.
    const SetupJson& rawJSON() const { return rawJSON_; }
    void setRawJSON(SetupJson json);
    // The text the file is written as: pretty-printed, keys sorted.
    std::string jsonText() const;
    // Why writing the file back would change more than the user edited (see
    // json_reads::contentChangedByRewrite); while set, the document takes
    // no edits and is never saved.
    const std::optional<QString>& editRefusal() const { return editRefusal_; }

    QUrl sourceURL() const { return sourceURL_; }
    void setSourceURL(const QUrl& url);
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    void setHasUnsavedChanges(bool changed);

    qint64 version() const { return version_; }
    QString generator() const { return generator_; }
    QString modelName() const { return modelName_; }
    QString modelId() const { return modelId_; }
    qint64 category() const { return category_; }
    qint64 sortOrder() const { return sortOrder_; }
    QString modelImage() const { return modelImage_; }
    QString monitorChannelCount() const { return monitorChannelCount_; }
    QString modelNoteText() const { return modelNoteText_; }
    std::optional<std::int64_t> aircraftType() const { return aircraftType_; }
    std::optional<std::int64_t> stickMode() const { return stickMode_; }
    std::optional<std::int64_t> outputChannelCount() const { return outputChannelCount_; }
    int servoCount() const { return servoCount_; }
    int flightModeCount() const { return static_cast<int>(flightModeNames_.size()); }
    int mixCount() const { return mixCount_; }
    int drExpoCount() const { return drExpoCount_; }
    int sensorCount() const { return sensorCount_; }
    int timerCount() const { return timerCount_; }
    QStringList flightModeNames() const { return flightModeNames_; }

    // "Airplane", "Helicopter" or "Unknown (<category>)".
    QString categoryName() const;
    // "Unknown" without a stick mode, else "Mode 1 (Throttle Right)", …
    QString stickModeDescription() const;
    // The last path component of the source.
    QString fileName() const;
    // The model name, or the file name when the model has none.
    QString displayName() const;

    // The current "AudioEvent" object, or nullptr when the file has none (or
    // holds something else there). Valid until the next edit.
    const SetupJson* audioEventRaw() const;
    // One entry per audio section present, in tab order.
    std::vector<AudioEventSummaryEntry> audioEventSummary() const;
    // The servos that carry a manual name.
    std::vector<NamedServo> namedServos() const;
    // One report per known control, in the controls table's order.
    std::vector<SwitchReport> switchReports() const;

    // Sets the spoken text of one position of one control, creating the
    // control's entry (and the audio sections) when the file has none.
    void updateSpeechText(std::int64_t eventId, std::int64_t positionIndex, const QString& newText);
    // Sets one Y value (clamped to -2048 … 2047) of one curve of a mix
    // addressed by its id ("pmix_<n>", "acro_<key>"). Nothing changes when
    // the path does not exist.
    void updateMixCurveYValue(const QString& mixId, std::int64_t curveIndex, std::int64_t pointIndex,
                              std::int64_t newYValue);
    // Sets the curve mode of one curve of a mix, unchecked.
    void updateMixCurveCurveMode(const QString& mixId, std::int64_t curveIndex, std::int64_t newCurveMode);

signals:
    void sourceURLChanged();
    void hasUnsavedChangesChanged();

private:
    void load(std::string_view bytes);
    // The curve object addressed by the curve edits, or nullptr.
    SetupJson* curveObject(const QString& mixId, std::int64_t curveIndex);

    SetupJson rawJSON_ = SetupJson::object();
    QUrl sourceURL_;
    qint64 version_ = 0;
    QString generator_;
    QString modelName_;
    QString modelId_;
    qint64 category_ = -1;
    qint64 sortOrder_ = 0;
    QString modelImage_;
    QString monitorChannelCount_;
    QString modelNoteText_;
    std::optional<std::int64_t> aircraftType_;
    std::optional<std::int64_t> stickMode_;
    std::optional<std::int64_t> outputChannelCount_;
    int servoCount_ = 0;
    int mixCount_ = 0;
    int drExpoCount_ = 0;
    int sensorCount_ = 0;
    int timerCount_ = 0;
    QStringList flightModeNames_;
    bool hasUnsavedChanges_ = false;
    std::optional<QString> editRefusal_;
};

}  // namespace veltrana::app

#pragma once

#include "ADBSchedule.hpp"
#include "ADBService.hpp"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace veltrana::app {

// What the pages see of the transmitter connection: whether the tool works,
// the connected devices, the selected one and a connection state, refreshed
// by polling while monitoring is on. Lives on the main thread; it reaches the
// tool only through its own runner, so the main thread never waits for it.
class ADBDeviceManager : public QObject {
    Q_OBJECT

public:
    struct ConnectionState {
        enum class Kind { idle, scanning, connected, noDevice, error };
        Kind kind = Kind::idle;
        QString message;  // error only

        static ConnectionState idle() { return {Kind::idle, {}}; }
        static ConnectionState scanning() { return {Kind::scanning, {}}; }
        static ConnectionState connected() { return {Kind::connected, {}}; }
        static ConnectionState noDevice() { return {Kind::noDevice, {}}; }
        static ConnectionState error(const QString& message) { return {Kind::error, message}; }

        bool operator==(const ConnectionState&) const = default;
    };

    struct Options {
        std::chrono::milliseconds pollInterval{3000};
        ADBSchedule schedule;  // empty: real timers
    };

    explicit ADBDeviceManager(std::unique_ptr<ADBService> adbService, QObject* parent = nullptr);
    ADBDeviceManager(std::unique_ptr<ADBService> adbService, Options options, QObject* parent = nullptr);
    ~ADBDeviceManager() override;

    const QList<ADBDevice>& devices() const { return devices_; }
    const std::optional<QString>& selectedDeviceSerial() const { return selectedDeviceSerial_; }
    void setSelectedDeviceSerial(const std::optional<QString>& serial);
    const ConnectionState& connectionState() const { return connectionState_; }
    bool adbAvailable() const { return adbAvailable_; }
    const std::optional<QString>& adbVersion() const { return adbVersion_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& error);

    // Checks the tool; the future finishes when adbAvailable and adbVersion
    // (or the error state) are published. Never fails.
    QFuture<void> initialize();
    // Polls at once, then again one interval after each poll ends, until
    // stopMonitoring(). A second call while a loop runs does nothing.
    void startMonitoring();
    // Ends the loop and reads idle. A poll already waiting for the tool still
    // publishes what it finds, but starts no further poll.
    void stopMonitoring();
    bool isMonitoring() const { return monitoring_; }

    // The ready device the file operations act on: the selected one while it
    // is ready, or the first ready device when nothing is selected.
    std::optional<ADBDevice> selectedDevice() const;

    QFuture<void> updateADBPath(const QString& path);
    QFuture<void> resetADBPath();
    std::optional<QString> currentADBPath() const;

signals:
    void devicesChanged();
    void selectedDeviceSerialChanged();
    void connectionStateChanged();
    void adbAvailableChanged();
    void adbVersionChanged();
    void lastErrorChanged();

private:
    void pollDevices(quint64 generation);
    void scheduleNextPoll(quint64 generation);
    void setDevices(const QList<ADBDevice>& devices);
    void setConnectionState(const ConnectionState& state);
    void setAdbAvailable(bool available);
    void setAdbVersion(const std::optional<QString>& version);

    QList<ADBDevice> devices_;
    std::optional<QString> selectedDeviceSerial_;
    ConnectionState connectionState_;
    bool adbAvailable_ = false;
    std::optional<QString> adbVersion_;
    std::optional<QString> lastError_;
    std::unique_ptr<ADBService> adbService_;
    Options options_;
    bool monitoring_ = false;
    // Each loop has its own number; a timer or poll of an ended loop sees a
    // newer number and goes no further.
    quint64 pollGeneration_ = 0;
};

}  // namespace veltrana::app

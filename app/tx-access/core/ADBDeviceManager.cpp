/*
 * Turns the answers of an ADBService into published connection state. Each setter stores its value
 * and emits the matching signal, even when the value is the same as before. A poll loop is a
 * chain: pollDevices() asks for the list, its continuation publishes what came back, and
 * scheduleNextPoll() arms the timer for the next round. The chain reaches the tool only after
 * initialize() has found it working, and the generation number handed along the chain decides
 * whether it goes on.
 */
#include "ADBDeviceManager.hpp"

#include <algorithm>

namespace veltrana::app {
namespace {

const QString readyState = QStringLiteral("device");
const QString unauthorizedState = QStringLiteral("unauthorized");
const QString unauthorizedMessage = QStringLiteral(
    "Device connected but unauthorized. Please accept the USB debugging prompt on the transmitter.");

bool hasDeviceInState(const QList<ADBDevice>& devices, const QString& state)
{
    return std::any_of(devices.begin(), devices.end(), [&](const ADBDevice& d) { return d.state == state; });
}

}  // namespace

ADBDeviceManager::ADBDeviceManager(std::unique_ptr<ADBService> adbService, QObject* parent)
    : ADBDeviceManager(std::move(adbService), Options{}, parent)
{
}

ADBDeviceManager::ADBDeviceManager(std::unique_ptr<ADBService> adbService, Options options, QObject* parent)
    : QObject(parent), adbService_(std::move(adbService)), options_(std::move(options))
{
    // Filled in once here, so scheduleNextPoll() can call the schedule without testing for an
    // empty one.
    if (!options_.schedule) options_.schedule = qtTimerSchedule();
}

ADBDeviceManager::~ADBDeviceManager() = default;

void ADBDeviceManager::setSelectedDeviceSerial(const std::optional<QString>& serial)
{
    selectedDeviceSerial_ = serial;
    emit selectedDeviceSerialChanged();
}

void ADBDeviceManager::setLastError(const std::optional<QString>& error)
{
    lastError_ = error;
    emit lastErrorChanged();
}

void ADBDeviceManager::setDevices(const QList<ADBDevice>& devices)
{
    devices_ = devices;
    emit devicesChanged();
}

void ADBDeviceManager::setConnectionState(const ConnectionState& state)
{
    connectionState_ = state;
    emit connectionStateChanged();
}

void ADBDeviceManager::setAdbAvailable(bool available)
{
    adbAvailable_ = available;
    emit adbAvailableChanged();
}

void ADBDeviceManager::setAdbVersion(const std::optional<QString>& version)
{
    adbVersion_ = version;
    emit adbVersionChanged();
}

QFuture<void> ADBDeviceManager::initialize()
{
    // The continuation takes the future itself, not its value: a failed check then surfaces as an
    // exception from result() and is turned into state, and the returned future still finishes
    // normally.
    return adbService_->verifyADB().then(this, [this](QFuture<QString> check) {
        try {
            const QString version = check.result();
            setAdbAvailable(true);
            setAdbVersion(version);
        } catch (const std::exception& error) {
            setAdbAvailable(false);
            setAdbVersion(std::nullopt);
            setConnectionState(ConnectionState::error(QString::fromUtf8(error.what())));
        }
    });
}

void ADBDeviceManager::startMonitoring()
{
    if (monitoring_) return;
    monitoring_ = true;
    // A stop and a quick restart can leave the old timer pending. If the first loop had number 1,
    // the stop makes it 2 and the restart 3, so the old timer's 1 no longer matches although
    // monitoring_ is true again.
    const quint64 generation = ++pollGeneration_;
    setConnectionState(ConnectionState::scanning());
    pollDevices(generation);
}

void ADBDeviceManager::stopMonitoring()
{
    monitoring_ = false;
    ++pollGeneration_;
    setConnectionState(ConnectionState::idle());
}

void ADBDeviceManager::scheduleNextPoll(quint64 generation)
{
    if (!monitoring_ || generation != pollGeneration_) return;
    options_.schedule(options_.pollInterval, this, [this, generation] {
        // Tested again when the timer fires, because monitoring may have stopped or restarted
        // during the interval.
        if (monitoring_ && generation == pollGeneration_) pollDevices(generation);
    });
}

void ADBDeviceManager::pollDevices(quint64 generation)
{
    // Without a working tool the loop keeps ticking but asks nothing, so polling picks up by
    // itself once initialize() succeeds.
    if (!adbAvailable_) {
        scheduleNextPoll(generation);
        return;
    }
    adbService_->listDevices().then(this, [this, generation](QFuture<QList<ADBDevice>> poll) {
        try {
            const QList<ADBDevice> found = poll.result();
            setDevices(found);
            setLastError(std::nullopt);
            const auto ready = std::find_if(found.begin(), found.end(),
                                            [](const ADBDevice& d) { return d.state == readyState; });
            if (ready != found.end()) {
                setConnectionState(ConnectionState::connected());
                // Fills an empty selection only; a serial chosen earlier is kept even when another
                // device is the ready one.
                if (!selectedDeviceSerial_) setSelectedDeviceSerial(ready->serial);
            } else if (hasDeviceInState(found, unauthorizedState)) {
                setConnectionState(ConnectionState::error(unauthorizedMessage));
            } else {
                setConnectionState(ConnectionState::noDevice());
            }
        } catch (const std::exception& error) {
            // The device list and the selection of the last good poll stay as they are.
            const QString description = QString::fromUtf8(error.what());
            setConnectionState(ConnectionState::error(description));
            setLastError(description);
        }
        // Reached after success and failure alike, so one failed poll does not end the loop.
        // Arming the timer only now also keeps two polls of one loop from overlapping.
        scheduleNextPoll(generation);
    });
}

std::optional<ADBDevice> ADBDeviceManager::selectedDevice() const
{
    const auto found = std::find_if(devices_.begin(), devices_.end(), [this](const ADBDevice& d) {
        // With A unauthorized and B ready, selecting A gives nothing, while no selection gives B.
        return d.state == readyState && (!selectedDeviceSerial_ || d.serial == *selectedDeviceSerial_);
    });
    if (found == devices_.end()) return std::nullopt;
    return *found;
}

QFuture<void> ADBDeviceManager::updateADBPath(const QString& path)
{
    adbService_->setADBPath(path);
    return initialize();
}

QFuture<void> ADBDeviceManager::resetADBPath()
{
    // The continuation returns a future of its own; unwrap() makes the caller wait for the new
    // check too. A failed reset skips the check and passes its exception on.
    return adbService_->resetADBPath().then(this, [this] { return initialize(); }).unwrap();
}

std::optional<QString> ADBDeviceManager::currentADBPath() const { return adbService_->adbPath(); }

}  // namespace veltrana::app

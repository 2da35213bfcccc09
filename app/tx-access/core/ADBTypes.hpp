#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace veltrana::app {

// One device line of `adb devices -l`.
struct ADBDevice {
    QString serial;
    QString state;  // as the tool prints it; "device" and "unauthorized" mean something to us
    std::optional<QString> displayName;

    bool operator==(const ADBDevice&) const = default;
};

// One line of `ls -la` run on the transmitter.
struct ADBFileEntry {
    QString name;
    qint64 size = 0;
    QString dateModified;  // "YYYY-MM-DD HH:MM" exactly as listed, empty when the line has none
    bool isDirectory = false;
    bool isSymlink = false;  // mode "l"; its name carries " -> target"

    bool operator==(const ADBFileEntry&) const = default;
};

// The tool's failures; what() and description() are the user-facing text that
// the pages show and the sync results keep.
class ADBError : public std::exception {
public:
    enum class Kind {
        commandFailed,
        permissionDenied,
        fileNotFound,
        adbNotFound,
        deviceNotConnected,
        multipleDevices,
        timeout,
    };

    static ADBError commandFailed(const QString& message) { return {Kind::commandFailed, message}; }
    static ADBError permissionDenied(const QString& remotePath) { return {Kind::permissionDenied, remotePath}; }
    static ADBError fileNotFound(const QString& remotePath) { return {Kind::fileNotFound, remotePath}; }
    static ADBError adbNotFound() { return {Kind::adbNotFound, {}}; }
    static ADBError deviceNotConnected() { return {Kind::deviceNotConnected, {}}; }
    static ADBError multipleDevices() { return {Kind::multipleDevices, {}}; }
    static ADBError timeout() { return {Kind::timeout, {}}; }

    Kind kind() const { return kind_; }
    // The message of commandFailed, the remote path of permissionDenied and
    // fileNotFound, empty otherwise.
    const QString& payload() const { return payload_; }
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const ADBError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

private:
    ADBError(Kind kind, QString payload);

    Kind kind_;
    QString payload_;
    std::string what_;
};

// The tool could not be started at all; carries the platform's own text.
class ADBLaunchError : public std::runtime_error {
public:
    explicit ADBLaunchError(const QString& platformMessage)
        : std::runtime_error(platformMessage.toStdString()) {}
};

}  // namespace veltrana::app

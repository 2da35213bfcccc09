/*
 * Builds the user-facing sentence for a tool failure from its kind and payload. The text is
 * composed once, when the error is constructed.
 */
#include "ADBTypes.hpp"

namespace veltrana::app {

// what_ is initialized by calling description(), which reads kind_ and payload_, so both must stay
// declared before what_ in the class.
ADBError::ADBError(Kind kind, QString payload)
    : kind_(kind), payload_(std::move(payload)), what_(description().toStdString())
{
}

QString ADBError::description() const
{
    switch (kind_) {
    case Kind::commandFailed:
        return QStringLiteral("ADB command failed: ") + payload_;
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + payload_;
    case Kind::fileNotFound:
        return QStringLiteral("File not found on device: ") + payload_;
    case Kind::adbNotFound:
        return QStringLiteral(
            "ADB not found. Please install Android Debug Bridge and configure the path in TX Access settings.");
    case Kind::deviceNotConnected:
        return QStringLiteral(
            "No transmitter connected. Connect your transmitter via USB and ensure USB Debugging is enabled.");
    case Kind::multipleDevices:
        return QStringLiteral(
            "Multiple ADB devices connected. Please disconnect other devices or specify a target device.");
    case Kind::timeout:
        return QStringLiteral("ADB command timed out.");
    }
    // The switch has no default, so a compiler can warn when a new kind lacks its text.
    return {};
}

}  // namespace veltrana::app

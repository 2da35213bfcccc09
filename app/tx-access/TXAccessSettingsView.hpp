#pragma once

#include "ADBDeviceManager.hpp"
#include "ADBFileSync.hpp"
#include "ADBService.hpp"
#include "TransmitterProfile.hpp"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace veltrana::app {

class ApplicationServices;
class ElidedLabel;
class TelemetryViewModel;

// Settings → TX Access: the adb tool (chosen or found), the local storage
// folder and each transmitter's folders. It has its own device manager and
// file sync on runners of its own and never polls for devices; every change
// is stored at once, except the edited folders, which "Save Path Changes"
// stores.
class TXAccessSettingsView : public QWidget {
    Q_OBJECT

public:
    TXAccessSettingsView(TelemetryViewModel& viewModel, ApplicationServices& services,
                         ADBServiceOptions serviceOptions = ADBServiceOptions::standard(), QWidget* parent = nullptr);

    ADBDeviceManager& deviceManager() const { return *deviceManager_; }
    ADBFileSync& fileSync() const { return *fileSync_; }
    const TransmitterProfile& selectedProfile() const { return selectedProfile_; }

    ElidedLabel* adbPathLabel() const { return adbPath_; }
    QLabel* statusLabel() const { return status_; }
    ElidedLabel* storageLabel() const { return storage_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* autoDetectButton() const { return autoDetect_; }
    QPushButton* chooseStorageButton() const { return chooseStorage_; }
    QPushButton* resetStorageButton() const { return resetStorage_; }
    QComboBox* profilePicker() const { return profilePicker_; }
    QLineEdit* telemetryPathField() const { return telemetryPath_; }
    QLineEdit* setupPathField() const { return setupPath_; }
    QPushButton* savePathsButton() const { return savePaths_; }
    QPushButton* resetPathsButton() const { return resetPaths_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page's three sections, each with its own connections.
    void buildAdbSection(QWidget* body, QVBoxLayout* column);
    void buildStorageSection(QWidget* body, QVBoxLayout* column);
    void buildPathsSection(QWidget* body, QVBoxLayout* column);
    void refreshTool();
    void refreshStorage();
    void refreshProfile();
    void setSelectedProfile(const TransmitterProfile& profile);

    ApplicationServices& services_;
    ADBDeviceManager* deviceManager_;
    ADBFileSync* fileSync_;
    TransmitterProfile selectedProfile_;

    ElidedLabel* adbPath_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    ElidedLabel* storage_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* autoDetect_ = nullptr;
    QPushButton* chooseStorage_ = nullptr;
    QPushButton* resetStorage_ = nullptr;
    QComboBox* profilePicker_ = nullptr;
    QLineEdit* telemetryPath_ = nullptr;
    QLineEdit* setupPath_ = nullptr;
    QPushButton* savePaths_ = nullptr;
    QPushButton* resetPaths_ = nullptr;
};

// What the settings host builds for the "TX Access" entry.
QWidget* makeTXAccessSettingsPage(TelemetryViewModel& viewModel, ApplicationServices& services);

}  // namespace veltrana::app

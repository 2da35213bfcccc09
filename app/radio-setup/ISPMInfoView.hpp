#pragma once

#include <QScrollArea>

namespace veltrana::app {

class ISPMManager;

// The read-only summary of the open setup in titled boxes: identity,
// configuration, flight modes, named channels, audio events and the
// History copies, each of which "Load" opens. Rebuilt from the manager's
// document (and a fresh listing of the History folder) on every change.
class ISPMInfoView : public QScrollArea {
    Q_OBJECT

public:
    explicit ISPMInfoView(ISPMManager& manager, QWidget* parent = nullptr);

    // Reads the document and the History folder again.
    void refresh();

private:
    ISPMManager& manager_;
};

}  // namespace veltrana::app

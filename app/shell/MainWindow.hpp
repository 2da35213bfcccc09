#pragma once

#include <QMainWindow>

#include <optional>

#include "TelemetryOperations.hpp"

namespace veltrana::app {

class ApplicationServices;
class MainView;

// The application's one window: 900 × 700 at first, resizable between
// 700 × 500 and 1400 × 1000, with the menu commands. Menus only post the
// application notifications; the main view does the rest.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{900, 700};
    static constexpr QSize kMinimumSize{700, 500};
    static constexpr QSize kMaximumSize{1400, 1000};

    explicit MainWindow(ApplicationServices& services,
                        std::optional<TelemetryOperations> operations = std::nullopt, QWidget* parent = nullptr);

    MainView& mainView() const { return *mainView_; }

protected:
    // Quit and closing the window both end here: unsaved setup edits are
    // offered for saving first, and Cancel keeps the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void addSetupShortcuts();

    ApplicationServices& services_;
    MainView* mainView_;
};

}  // namespace veltrana::app

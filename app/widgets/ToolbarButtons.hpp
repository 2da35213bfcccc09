#pragma once

#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace veltrana::app {

// A borderless symbol button that runs one action.
class ToolbarIconButton : public QToolButton {
    Q_OBJECT

public:
    // iconSize is the symbol's size in pixels (the page's font size for it).
    ToolbarIconButton(const QString& systemName, const QString& help, int iconSize, bool isDisabled,
                      std::function<void()> action, QWidget* parent = nullptr);
};

struct ExportMenuItem {
    QString title;
    QString icon;  // symbol name; one without an icon shows the title alone
    std::function<void()> action;
};

// The share-style export button: a click opens a pop-up menu of the
// entries just below the pointer; the chosen entry's action runs once
// after the menu has closed, never from inside the menu's own loop.
class ExportMenuButton : public QToolButton {
    Q_OBJECT

public:
    ExportMenuButton(bool isDisabled, const QString& helpText, std::vector<ExportMenuItem> menuItems,
                     QWidget* parent = nullptr);
    void setMenuItems(std::vector<ExportMenuItem> menuItems) { menuItems_ = std::move(menuItems); }

    // Builds the menu, shows it and runs the chosen entry.
    void showNativeMenu();

protected:
    // Shows the menu and returns the index of the chosen entry (tests
    // choose without a pointer).
    virtual std::optional<int> runMenu(QMenu& menu, const QPoint& globalPosition);

private:
    std::vector<ExportMenuItem> menuItems_;
};

// Gives every scroll area around the widget (its ancestors) always-visible
// scroll bars, the classic style the grid relies on to show where it is.
void applyLegacyScrollers(QWidget* widget);

}  // namespace veltrana::app

/*
 * Runs callbacks from toolbar buttons, either directly on a click or through a pop-up menu, and
 * switches on scroll bars around a widget. The menu button builds a new menu from its stored
 * entries at each click and tags each action with its entry's index. runMenu() hands back the
 * chosen index, which is checked against the list before the callback runs.
 */
#include "ToolbarButtons.hpp"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QMenu>

#include "SymbolIcon.hpp"

namespace veltrana::app {

ToolbarIconButton::ToolbarIconButton(const QString& systemName, const QString& help, int iconSize, bool isDisabled,
                                     std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(symbolIcon(systemName));
    setIconSize(QSize(iconSize, iconSize));
    setToolTip(help);
    setEnabled(!isDisabled);
    // The connection owns the callback and ends with the button; an empty callback makes the click
    // do nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

ExportMenuButton::ExportMenuButton(bool isDisabled, const QString& helpText, std::vector<ExportMenuItem> menuItems,
                                   QWidget* parent)
    : QToolButton(parent), menuItems_(std::move(menuItems))
{
    setAutoRaise(true);
    setIcon(symbolIcon(QStringLiteral("square.and.arrow.up")));
    setIconSize(QSize(22, 22));
    setToolTip(helpText);
    setEnabled(!isDisabled);
    connect(this, &QToolButton::clicked, this, &ExportMenuButton::showNativeMenu);
}

void ExportMenuButton::showNativeMenu()
{
    QMenu menu;
    for (std::size_t i = 0; i < menuItems_.size(); ++i) {
        QAction* item = menu.addAction(symbolIcon(menuItems_[i].icon), menuItems_[i].title);
        item->setData(static_cast<int>(i));
    }
    // Just below the pointer, as the click that opened it.
    const std::optional<int> chosen = runMenu(menu, QCursor::pos() + QPoint(0, 4));
    // Copied before running: the action may replace the entries.
    if (chosen && *chosen >= 0 && static_cast<std::size_t>(*chosen) < menuItems_.size()) {
        const std::function<void()> action = menuItems_[static_cast<std::size_t>(*chosen)].action;
        if (action) action();
    }
}

std::optional<int> ExportMenuButton::runMenu(QMenu& menu, const QPoint& globalPosition)
{
    // exec() blocks in an event loop of its own and returns null when the menu is dismissed
    // without a choice.
    QAction* chosen = menu.exec(globalPosition);
    if (!chosen) return std::nullopt;
    return chosen->data().toInt();
}

void applyLegacyScrollers(QWidget* widget)
{
    // Starts at the widget itself and goes on past the first scroll area, so nested outer ones
    // change too.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
    }
}

}  // namespace veltrana::app

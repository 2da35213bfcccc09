#include "SymbolIcon.hpp"

#include <QApplication>
#include <QStyle>

namespace veltrana::app {
namespace {

struct SymbolEntry {
    const char* symbol;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// Symbols used by the sidebar, the toolbars and the export menus.
constexpr SymbolEntry kSymbols[] = {
    {"house.fill", "go-home", QStyle::SP_DirHomeIcon},
    {"antenna.radiowaves.left.and.right", "network-wireless", QStyle::SP_DriveNetIcon},
    {"cable.connector", "network-wired", QStyle::SP_DriveNetIcon},
    {"radio", "multimedia-player", QStyle::SP_ComputerIcon},
    {"gearshape.2", "preferences-system", QStyle::SP_FileDialogDetailedView},
    {"gearshape.2.fill", "preferences-system", QStyle::SP_FileDialogDetailedView},
    {"gearshape.fill", "preferences-other", QStyle::SP_FileDialogDetailedView},
    {"tablecells", "x-office-spreadsheet", QStyle::SP_FileDialogListView},
    {"chart.line.uptrend.xyaxis", "utilities-system-monitor", QStyle::SP_FileDialogContentsView},
    {"map.fill", "applications-internet", QStyle::SP_DirLinkIcon},
    {"map", "applications-internet", QStyle::SP_DirLinkIcon},
    {"chart.bar.doc.horizontal", "x-office-document", QStyle::SP_FileDialogInfoView},
    {"textformat.abc", "format-text-bold", QStyle::SP_FileIcon},
    {"speaker.wave.2.fill", "audio-volume-high", QStyle::SP_MediaVolume},
    {"timer", "appointment-soon", QStyle::SP_BrowserReload},
    {"dial.medium.fill", "preferences-desktop", QStyle::SP_DialogApplyButton},
    {"arrow.triangle.branch", "media-playlist-shuffle", QStyle::SP_ArrowRight},
    {"slider.horizontal.3", "preferences-desktop", QStyle::SP_TitleBarShadeButton},
    {"terminal.fill", "utilities-terminal", QStyle::SP_ComputerIcon},
    {"doc.text", "text-x-generic", QStyle::SP_FileIcon},
    {"airplane", "mail-send", QStyle::SP_ArrowUp},
    {"wrench.and.screwdriver", "applications-engineering", QStyle::SP_DialogResetButton},
    {"sidebar.leading", "view-sidebar", QStyle::SP_FileDialogListView},
    {"chevron.left", "go-previous", QStyle::SP_ArrowBack},
    {"square.and.arrow.up", "document-export", QStyle::SP_DialogSaveButton},
    {"checkmark.circle.fill", "emblem-default", QStyle::SP_DialogApplyButton},
    {"folder", "folder", QStyle::SP_DirIcon},
    {"doc.on.doc", "edit-copy", QStyle::SP_FileIcon},
    {"trash", "edit-delete", QStyle::SP_TrashIcon},
    {"arrow.clockwise", "view-refresh", QStyle::SP_BrowserReload},
    {"photo", "image-x-generic", QStyle::SP_FileIcon},
    {"waveform.path", "audio-x-generic", QStyle::SP_MediaVolume},
    {"doc.richtext", "text-html", QStyle::SP_FileDialogContentsView},
    {"doc", "text-x-generic", QStyle::SP_FileIcon},
    {"doc.badge.gearshape", "text-x-script", QStyle::SP_FileDialogDetailedView},
    {"tray", "mail-folder-inbox", QStyle::SP_DirOpenIcon},
};

}  // namespace

QIcon symbolIcon(const QString& symbolName)
{
    for (const SymbolEntry& entry : kSymbols) {
        if (symbolName != QLatin1String(entry.symbol)) continue;
        const QString theme = QString::fromLatin1(entry.themeName);
        if (QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
        return QApplication::style()->standardIcon(entry.fallback);
    }
    return {};
}

}  // namespace veltrana::app

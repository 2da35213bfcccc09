/*
 * Turns symbol names into icons and draws star shapes. symbolIcon looks a name up in fixed tables
 * and takes the first source that yields an icon: the icon theme, a gear or waveform drawn here,
 * or a standard icon of the application's style. Results go into a cache shared by later calls.
 * The stars stand apart from that path: starIcon paints the outline from starShapePath anew at
 * each call, in the colour it is given. Both icon functions work with pixmaps, so they need the
 * application object to exist and belong on the GUI thread.
 */
#include "SymbolIcon.hpp"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QtMath>

#include <algorithm>
#include <functional>
#include <cmath>

namespace veltrana::app {
namespace {

struct SymbolEntry {
    // Compared whole and case-sensitively with the requested name.
    const char* symbol;
    // Tried first, through QIcon::fromTheme. Rows may share one: "gearshape.2" and
    // "gearshape.2.fill" both ask for "preferences-system".
    const char* themeName;
    // Used last, when the theme lacks themeName and drawnFallback has no drawing for the symbol.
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
    {"chevron.left.2", "go-first", QStyle::SP_MediaSkipBackward},
    {"chevron.right", "go-next", QStyle::SP_ArrowForward},
    {"chevron.right.2", "go-last", QStyle::SP_MediaSkipForward},
    {"square.and.arrow.up", "document-export", QStyle::SP_DialogSaveButton},
    {"checkmark.circle.fill", "emblem-default", QStyle::SP_DialogApplyButton},
    {"folder", "folder", QStyle::SP_DirIcon},
    {"doc.on.doc", "edit-copy", QStyle::SP_FileIcon},
    {"trash", "edit-delete", QStyle::SP_TrashIcon},
    {"arrow.clockwise", "view-refresh", QStyle::SP_BrowserReload},
    {"photo", "image-x-generic", QStyle::SP_FileIcon},
    {"gearshape", "preferences-other", QStyle::SP_FileDialogDetailedView},
    {"arrow.left.and.right", "object-flip-horizontal", QStyle::SP_ArrowRight},
    {"arrow.up.and.down", "object-flip-vertical", QStyle::SP_ArrowUp},
    {"arrow.left.arrow.right", "view-refresh", QStyle::SP_ArrowLeft},
    {"arrow.up.arrow.down", "view-sort", QStyle::SP_ArrowDown},
    {"arrow.triangle.2.circlepath", "view-refresh", QStyle::SP_BrowserReload},
    {"gauge.with.dots.needle.33percent", "power-profile-balanced", QStyle::SP_MediaSeekForward},
    {"switch.2", "preferences-system", QStyle::SP_ToolBarHorizontalExtensionButton},
    {"minus.circle", "list-remove", QStyle::SP_DialogCancelButton},
    {"waveform.path", "audio-x-generic", QStyle::SP_MediaVolume},
    {"doc.richtext", "text-html", QStyle::SP_FileDialogContentsView},
    {"doc", "text-x-generic", QStyle::SP_FileIcon},
    {"tray", "mail-folder-inbox", QStyle::SP_DirOpenIcon},
    {"arrow.down.circle.fill", "go-down", QStyle::SP_ArrowDown},
    {"checkmark.circle", "emblem-default", QStyle::SP_DialogApplyButton},
    {"xmark.circle.fill", "dialog-error", QStyle::SP_MessageBoxCritical},
};

// Symbols of the Spektrum Setup and audio pages.
constexpr SymbolEntry kSetupSymbols[] = {
    {"doc.text.fill", "text-x-generic", QStyle::SP_FileIcon},
    {"square.and.arrow.down.fill", "document-save", QStyle::SP_DialogSaveButton},
    {"square.and.arrow.down", "document-save-as", QStyle::SP_DialogSaveButton},
    {"xmark.circle", "window-close", QStyle::SP_DialogCloseButton},
    {"doc.badge.gearshape", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"exclamationmark.triangle.fill", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"exclamationmark.triangle", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"exclamationmark.shield", "security-medium", QStyle::SP_MessageBoxWarning},
    {"slider.horizontal.below.rectangle", "preferences-desktop", QStyle::SP_TitleBarShadeButton},
    {"speaker.wave.2", "audio-volume-medium", QStyle::SP_MediaVolume},
    {"clock.arrow.circlepath", "document-open-recent", QStyle::SP_BrowserReload},
    {"clock.badge.checkmark", "appointment-soon", QStyle::SP_BrowserReload},
    {"switch.2", "preferences-system", QStyle::SP_DialogApplyButton},
    {"text.bubble", "mail-message", QStyle::SP_MessageBoxInformation},
    {"hand.tap", "input-touchpad", QStyle::SP_DialogYesButton},
    {"arrow.up.and.down", "view-sort", QStyle::SP_ArrowUp},
    {"person.2", "system-users", QStyle::SP_DirHomeIcon},
    {"circle.dotted", "media-record", QStyle::SP_DialogNoButton},
    {"checklist", "view-task", QStyle::SP_FileDialogListView},
    {"megaphone", "audio-volume-high", QStyle::SP_MediaVolume},
    {"link", "insert-link", QStyle::SP_DirLinkIcon},
};

// Symbols of the graph page and its settings.
constexpr SymbolEntry kGraphSymbols[] = {
    {"minus.magnifyingglass", "zoom-out", QStyle::SP_ArrowDown},
    {"plus.magnifyingglass", "zoom-in", QStyle::SP_ArrowUp},
    {"arrow.left.and.right.circle", "zoom-original", QStyle::SP_BrowserReload},
    {"chart.xyaxis.line", "utilities-system-monitor", QStyle::SP_FileDialogContentsView},
    {"doc.richtext", "application-pdf", QStyle::SP_FileIcon},
    {"chevron.down", "go-down", QStyle::SP_ArrowDown},
    {"chevron.right", "go-next", QStyle::SP_ArrowRight},
    {"chevron.up.chevron.down", "go-down", QStyle::SP_TitleBarUnshadeButton},
    {"plus.circle", "list-add", QStyle::SP_DialogYesButton},
    {"plus.circle.fill", "list-add", QStyle::SP_DialogYesButton},
    {"checkmark", "object-select", QStyle::SP_DialogApplyButton},
};

// Symbols of the application Home page and its file lists.
constexpr SymbolEntry kHomeSymbols[] = {
    {"star", "non-starred", QStyle::SP_DialogYesButton},
    {"star.fill", "starred", QStyle::SP_DialogYesButton},
    {"books.vertical", "bookmarks", QStyle::SP_DirIcon},
    {"info.circle", "dialog-information", QStyle::SP_MessageBoxInformation},
    {"doc.badge.gearshape.fill", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"archivebox", "archive-insert", QStyle::SP_DirClosedIcon},
    {"pencil", "document-edit", QStyle::SP_FileDialogDetailedView},
};

// Symbols of the session data summary's counts row.
constexpr SymbolEntry kSummarySymbols[] = {
    {"doc.plaintext", "text-x-generic", QStyle::SP_FileIcon},
    {"sensor", "network-wireless", QStyle::SP_DriveNetIcon},
    {"list.bullet", "view-list", QStyle::SP_FileDialogListView},
};

// Searches the tables one after another and returns the first match, so for a name listed in more
// than one table the order of these loops decides: "switch.2" gets its row from kSymbols, not the
// one in kSetupSymbols. The returned pointer refers to a constant table and stays valid for the
// whole run. An unknown name gives nullptr, which the caller must check.
const SymbolEntry* findSymbol(const QString& symbolName)
{
    for (const SymbolEntry& entry : kSymbols) {
        if (symbolName == QLatin1String(entry.symbol)) return &entry;
    }
    for (const SymbolEntry& entry : kSetupSymbols) {
        if (symbolName == QLatin1String(entry.symbol)) return &entry;
    }
    for (const SymbolEntry& entry : kGraphSymbols) {
        if (symbolName == QLatin1String(entry.symbol)) return &entry;
    }
    for (const SymbolEntry& entry : kHomeSymbols) {
        if (symbolName == QLatin1String(entry.symbol)) return &entry;
    }
    for (const SymbolEntry& entry : kSummarySymbols) {
        if (symbolName == QLatin1String(entry.symbol)) return &entry;
    }
    return nullptr;
}

// A drawn icon in the text colour, for symbols whose style stand-in would
// say something else (the style has no gear and no waveform: it offered a
// list and a speaker).
QIcon drawnSymbolIcon(const std::function<void(QPainter&, const QRectF&)>& draw)
{
    QIcon icon;
    // The ink is baked into the pixmaps, so an icon made here does not follow a later palette
    // change; symbolIcon has the colour in its cache key for that reason.
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    // Each size is drawn on its own instead of scaled from one pixmap, which keeps the lines in
    // proportion: the pen is 16 / 12 = 1.33 px wide at 16 px and 4 px at 48 px.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content, so it must be cleared before anything is painted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pen and brush are both set to the ink as a starting point; each draw function switches
        // off the one it does not want.
        painter.setPen(QPen(ink, std::max(1.0, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(ink);
        draw(painter, QRectF(0, 0, size, size));
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Builds the outline as one closed path of eight teeth, four points each, and fills it. At 48 px
// the teeth reach out to 22.08 px from the centre, the gaps lie at 16.32 px and the hole has a
// radius of 6.72 px.
void drawGear(QPainter& painter, const QRectF& box)
{
    const QPointF centre = box.center();
    const double outer = box.width() * 0.46;
    const double root = box.width() * 0.34;
    constexpr int kTeeth = 8;
    QPainterPath gear;
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        // Each tooth: up the flank, across the top, down the other flank.
        const double base = tooth * 2.0 * M_PI / kTeeth;
        // A step is 45 degrees. The first tooth leaves the root circle at 0, has its top from 6.75
        // to 20.25 and is back at the root at 27; the remaining 18 degrees are the gap, closed by
        // the line to the next tooth's first point.
        const double step = 2.0 * M_PI / kTeeth;
        const double angles[] = {base, base + step * 0.15, base + step * 0.45, base + step * 0.6};
        const double radii[] = {root, outer, outer, root};
        for (int i = 0; i < 4; ++i) {
            const QPointF point(centre.x() + radii[i] * std::cos(angles[i]), centre.y() + radii[i] * std::sin(angles[i]));
            // Only the very first point starts the path. A moveTo for each tooth would split the
            // gear into eight separate shapes.
            if (tooth == 0 && i == 0) gear.moveTo(point);
            else gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    gear.addEllipse(centre, box.width() * 0.14, box.width() * 0.14);  // the hole, by the odd-even fill
    // Without this the round-capped pen would thicken the teeth and narrow the hole.
    painter.setPen(Qt::NoPen);
    painter.drawPath(gear);
}

// Draws a zigzag from fractions of the box size. The box's own position is not added, so it has to
// start at (0, 0), as the one from drawnSymbolIcon does. At 48 px the line starts at (2.88, 24),
// runs level to (10.56, 24), then climbs to (16.32, 8.64) and drops to (24, 40.32).
void drawWaveform(QPainter& painter, const QRectF& box)
{
    const double w = box.width();
    const double h = box.height();
    QPainterPath wave;
    wave.moveTo(w * 0.06, h * 0.5);
    const double xs[] = {0.22, 0.34, 0.5, 0.64, 0.78, 0.94};
    const double ys[] = {0.5, 0.18, 0.84, 0.3, 0.62, 0.5};
    for (int i = 0; i < 6; ++i) wave.lineTo(w * xs[i], h * ys[i]);
    // The path is open, and drawPath would fill the area between its ends with the ink brush; only
    // the line is wanted.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
}

// A null icon means there is no drawing for this symbol and tells symbolIcon to go on to the
// style's icon.
QIcon drawnFallback(const QString& symbolName)
{
    // The prefix covers "gearshape", "gearshape.fill" and the "gearshape.2" pair with one drawing,
    // but not "doc.badge.gearshape", which only contains the word.
    if (symbolName.startsWith(QLatin1String("gearshape"))) return drawnSymbolIcon(drawGear);
    if (symbolName == QLatin1String("waveform.path")) return drawnSymbolIcon(drawWaveform);
    return {};
}

}  // namespace

// Returns a null icon for a name in none of the tables and leaves the cache untouched in that
// case.
QIcon symbolIcon(const QString& symbolName)
{
    const SymbolEntry* entry = findSymbol(symbolName);
    if (!entry) return {};
    // One icon per symbol (and theme and ink): the pixmaps an icon draws stay in the
    // application's pixmap cache under that icon, so a fresh icon for every
    // rebuilt list (the sidebar on each read of a log) kept adding to it.
    static QHash<QString, QIcon> made;
    // A change of theme or text colour gives a new key and so a freshly made icon, while going
    // back to the earlier setting finds the old one again. With black text the last part is
    // 4278190080, the number for opaque black.
    const QString key = symbolName + QLatin1Char('/') + QIcon::themeName() + QLatin1Char('/') +
                        QString::number(QApplication::palette().color(QPalette::WindowText).rgba());
    if (const auto found = made.constFind(key); found != made.cend()) return *found;
    QIcon icon;
    const QString theme = QString::fromLatin1(entry->themeName);
    // The order matters: the theme's icon comes before the drawing, and the drawing before the
    // style. "gearshape.fill" thus becomes the drawn gear only when the theme has no
    // "preferences-other", and "folder" falls through to SP_DirIcon.
    if (QIcon::hasThemeIcon(theme)) icon = QIcon::fromTheme(theme);
    else if (QIcon drawn = drawnFallback(symbolName); !drawn.isNull()) icon = drawn;
    else icon = QApplication::style()->standardIcon(entry->fallback);
    made.insert(key, icon);
    return icon;
}

// Outline of a five-pointed star centred in the box. The shorter side sets its size, so a box that
// is not square leaves the star undistorted.
QPainterPath starShapePath(const QRectF& box)
{
    QPainterPath path;
    const QPointF centre = box.center();
    const double outer = std::min(box.width(), box.height()) / 2.0;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up, as y grows downwards, and advances 36 degrees per point; even points
        // are tips, odd ones the notches between them. In a box of 18 by 18 at (1, 1) the centre
        // is (10, 10), the first tip (10, 1), and the next notch, at radius 4.05, about (12.38,
        // 6.72).
        const double angle = -M_PI / 2.0 + i * M_PI / 5.0;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The size is in logical pixels and must exceed 2, because the star gets a box of size - 2.
QIcon starIcon(bool filled, const QColor& color, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels: size 20 at a ratio of 2 gives 40 by 40. Setting the ratio before
    // the painter starts lets the drawing below keep to logical coordinates.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of 1 px leaves room for the outer half of the 1.2 px outline, 0.6 px, which would
    // otherwise be cut off at the tips.
    const QPainterPath star = starShapePath(QRectF(1, 1, size - 2, size - 2));
    if (filled) painter.fillPath(star, color);
    else painter.strokePath(star, QPen(color, 1.2));
    return QIcon(pixmap);
}

}  // namespace veltrana::app

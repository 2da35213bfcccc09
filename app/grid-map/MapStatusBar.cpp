/*
 * Builds the map's status bar from a set of display values and callbacks, together with the
 * altitude colour bar inside it and the info card for a track point. Values flow from the inputs
 * into freshly built widgets, and the user's changes leave through the callbacks. The row builders
 * run first and hand finished rows to the base class. The card is independent of the bar and takes
 * ready-made text lines.
 */
#include "MapStatusBar.hpp"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "MapRenderer.hpp"
#include "TextStyles.hpp"
#include "ToolbarButtons.hpp"

namespace veltrana::app {

namespace {

// Callers cast row->layout() back with static_cast, so the layout installed here must stay a
// QHBoxLayout.
QWidget* mapStatusRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return row;
}

QLabel* mapSmallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(caption2Font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(label));
    label->setPalette(palette);
    return label;
}

// The optional captions come first, then the switches, then the density picker, which exists only
// while points are shown. Each lambda copies its std::function, so `actions` need only live
// through this call; an empty function would throw std::bad_function_call when its control is
// used.
QWidget* mapDisplayRow(const MapStatusBarInputs& in, const MapStatusBarActions& actions)
{
    QWidget* row = mapStatusRow(nullptr);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    if (in.selectedCaption) {
        auto* selected = new QLabel(*in.selectedCaption, row);
        selected->setFont(subheadlineFont());
        QPalette palette = selected->palette();
        palette.setColor(QPalette::WindowText, row->palette().color(QPalette::Highlight));
        selected->setPalette(palette);
        layout->addWidget(selected);
        auto* divider = new QFrame(row);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedHeight(14);
        layout->addWidget(divider);
    }
    if (!in.trackTimeCaption.isEmpty()) {
        auto* caption = new QLabel(in.trackTimeCaption, row);
        caption->setFont(subheadlineFont());
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor(caption));
        caption->setPalette(palette);
        layout->addWidget(caption);
    }
    // The initial state goes in through the constructor and the signal is connected afterwards, so
    // building the bar does not call the setter.
    auto* lines = new StatusBarCheckbox(QStringLiteral("Lines"), in.showLines, QString(), false, row);
    QObject::connect(lines, &QCheckBox::toggled, row, [f = actions.setShowLines](bool on) { f(on); });
    layout->addWidget(lines);
    auto* points = new StatusBarCheckbox(QStringLiteral("Points"), in.showPoints, QString(), false, row);
    QObject::connect(points, &QCheckBox::toggled, row, [f = actions.setShowPoints](bool on) { f(on); });
    layout->addWidget(points);
    auto* altitude = new StatusBarCheckbox(QStringLiteral("Altitude"), in.colorByAltitude,
                                           QStringLiteral("Color track by altitude (blue=low, red=high)"),
                                           !in.hasAltitudeData, row);
    QObject::connect(altitude, &QCheckBox::toggled, row,
                     [f = actions.setColorByAltitude](bool on) { f(on); });
    layout->addWidget(altitude);
    if (in.showPoints) {
        auto* density = new QComboBox(row);
        density->setObjectName(QStringLiteral("mapDensityPicker"));
        density->setFixedWidth(100);
        density->setToolTip(QStringLiteral("Density"));
        for (MapPointDensity d : allMapPointDensities) density->addItem(mapPointDensityText(d));
        // The enum value serves as the list position here, and the position as an index into
        // allMapPointDensities below, so the enum's values must run from 0 in that array's order.
        density->setCurrentIndex(static_cast<int>(in.density));
        // QComboBox::activated fires on a user's choice only, so the setCurrentIndex call above
        // does not reach the callback.
        QObject::connect(density, &QComboBox::activated, row, [f = actions.setDensity](int index) {
            f(allMapPointDensities[static_cast<std::size_t>(index)]);
        });
        layout->addWidget(density);
    }
    return row;
}

// Returns an empty row when there is no legend to show, because the bar passes this row to its
// base either way.
QWidget* mapLegendRow(const MapStatusBarInputs& in)
{
    QWidget* row = mapStatusRow(nullptr);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    if (in.colorByAltitude && in.hasAltitudeData) {
        layout->setSpacing(4);
        layout->addStretch();
        layout->addWidget(mapSmallLabel(in.legendLow, row));
        layout->addWidget(new MapAltitudeLegend(in.legendColors, row));
        layout->addWidget(mapSmallLabel(in.legendHigh, row));
        layout->addStretch();
    }
    return row;
}

}  // namespace

MapAltitudeLegend::MapAltitudeLegend(std::vector<TrackColor> colors, QWidget* parent)
    : QWidget(parent), colors_(std::move(colors))
{
    setFixedSize(120, 14);
}

void MapAltitudeLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 0.5 wide pen is centred on the path, so 0.25 of it falls outside. The inset keeps that
    // within the widget: a width of 120 gives a box from 0.25 to 119.75.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    // Spreads the colours evenly: five land at 0, 0.25, 0.5, 0.75 and 1. A single colour goes to 0
    // and fills the bar, which also avoids dividing by zero.
    for (std::size_t i = 0; i < colors_.size(); ++i)
        gradient.setColorAt(colors_.size() > 1 ? double(i) / (colors_.size() - 1) : 0, toQColor(colors_[i]));
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter.fillPath(path, gradient);
    QColor outline = secondaryTextColor(this);
    outline.setAlphaF(0.3);
    painter.setPen(QPen(outline, 0.5));
    painter.drawPath(path);
}

// The rows are arguments of the base constructor, so they are made before this widget exists and
// start without a parent. C++ leaves the evaluation order of these arguments open, so no row
// builder may rely on another having run.
MapStatusBar::MapStatusBar(const MapStatusBarInputs& in, const MapStatusBarActions& actions, QWidget* parent)
    : StatusBarLayout(
          mapDisplayRow(in, actions),
          mapLegendRow(in),
          [&] {
              auto* row = new SessionTimeRow1(in.startTime, in.selectedTime, in.trimTrack, !in.sessionHasTimeRange);
              QObject::connect(row, &SessionTimeRow1::trimEnabledToggled, row,
                               [f = actions.setTrimTrack](bool on) { f(on); });
              return row;
          }(),
          [&] {
              auto* row = new SessionTimeRow2(in.endTime, in.duration, in.sessions, in.session);
              QObject::connect(row, &SessionTimeRow2::selectedSessionChosen, row,
                               [f = actions.selectSession](int session) { f(session); });
              return row;
          }(),
          {new ToolbarIconButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export map as PNG or PDF"),
                                 20, !in.hasTrackData, actions.onExport),
           new ToolbarIconButton(QStringLiteral("gearshape"), QStringLiteral("Open Map settings"), 20, false,
                                 actions.onOpenMapSettings)},
          parent)
{
}

TrackPointInfoCard::TrackPointInfoCard(const MapPointCardLines& lines, const QColor& background, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("trackPointInfoCard"));
    // The id selector matches the object name set above and keeps the background off the child
    // labels. QColor::name() writes #RRGGBB, so any transparency in `background` is dropped.
    setStyleSheet(QStringLiteral("#trackPointInfoCard { background: %1; border-radius: 8px; }").arg(background.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(3);
    auto add = [&](const QString& text, const QFont& font, bool secondary) {
        auto* label = new QLabel(text, this);
        label->setFont(font);
        if (secondary) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, secondaryTextColor(label));
            label->setPalette(palette);
        }
        layout->addWidget(label);
    };
    QFont timeFont = captionFont();
    timeFont.setBold(true);
    add(lines.time, timeFont, false);
    for (const QString& value : lines.values) add(value, captionFont(), false);
    if (lines.satellites) add(*lines.satellites, captionFont(), true);
    add(lines.coordinates, caption2Font(), true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    adjustSize();
}

// Reads the labels back from the child list, which follows their creation order: time, values,
// satellites if present, coordinates.
QStringList TrackPointInfoCard::texts() const
{
    QStringList out;
    for (const QLabel* label : findChildren<QLabel*>()) out << label->text();
    return out;
}

}  // namespace veltrana::app

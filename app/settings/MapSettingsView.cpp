/*
 * Lets the user choose the map's altitude colours and background tiles. The altitude half works in
 * a loop: a menu or well writes to the view model's page settings, their change signals call
 * refresh(), and that brings the controls into line. The ramp and the wells hold no colour of
 * their own; they read the settings while painting, so a repaint updates them. The background half
 * writes to QSettings, which sends no change signal, so its handlers call refreshBackground()
 * themselves.
 */
#include "MapSettingsView.hpp"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

#include "SaveToLevelPicker.hpp"
#include "SettingsPageParts.hpp"
#include "SettingsStyle.hpp"
#include "StatusBarControls.hpp"
#include "model/map/MapTileSources.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/settings/MapSettingsRamp.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

AltitudeRampBar::AltitudeRampBar(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setFixedHeight(24);
    setMaximumWidth(300);
    setMinimumWidth(120);
}

void AltitudeRampBar::paintEvent(QPaintEvent*)
{
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    // The stops are worked out from the settings on every paint, so no copy can go stale. Position
    // and hue are passed to Qt unscaled and must lie in 0 to 1, unlike the wells' hues, which are
    // in degrees.
    for (const AltitudeRampStop& stop : altitudeRampStops(viewModel_.pageSettings().mapAltitudePalette(),
                                                          viewModel_.pageSettings().mapAltitudeCustomLowHue(),
                                                          viewModel_.pageSettings().mapAltitudeCustomHighHue())) {
        gradient.setColorAt(stop.position, QColor::fromHsvF(static_cast<float>(stop.hue),
                                                            static_cast<float>(stop.saturation),
                                                            static_cast<float>(stop.value)));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen one pixel wide is centred on its path. Insetting by half a pixel puts a 300 by 24
    // bar's path at 0.5 to 299.5 and 0.5 to 23.5, so the outline is not cut in half by the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, gradient);
    QColor outline = secondaryTextColor(this);
    outline.setAlphaF(0.3f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

HueColourWell::HueColourWell(TelemetryViewModel& viewModel, bool highHue, QWidget* parent)
    : QAbstractButton(parent), viewModel_(viewModel), highHue_(highHue)
{
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    // The well may be destroyed while the panel is open, so the QPointer is tested before a member
    // is touched again. Without services, or with an empty result, the stored hue stays as it was.
    connect(this, &QAbstractButton::clicked, this, [this] {
        ApplicationServices* services = viewModel_.applicationServices();
        if (!services) return;
        const QPointer<HueColourWell> self(this);
        // Degrees become Qt's 0 to 1 range, at full saturation and value: a hue of 120 gives 120 /
        // 360 = 0.333, and the panel is handed "#00ff00".
        const std::optional<QString> picked =
            services->runColorPanel(QColor::fromHsvF(static_cast<float>(hue() / 360.0), 1, 1).name());
        if (self && picked) applyPickedColour(QColor::fromString(*picked));
    });
}

double HueColourWell::hue() const
{
    return highHue_ ? viewModel_.pageSettings().mapAltitudeCustomHighHue() : viewModel_.pageSettings().mapAltitudeCustomLowHue();
}

// Stores the hue for the end this well stands for; the settings' change signal then leads to the
// page's refresh(), which repaints the well. #800000 and #ff0000 both have hue 0, so they end up
// as the same value. Qt reports a hue of -1 for greys, black and white, and
// storedHueForPickedColour() receives that for them.
void HueColourWell::applyPickedColour(const QColor& colour)
{
    // Only the hue is kept; the well then shows the pure colour of it.
    const double hue = storedHueForPickedColour(colour.toRgb().hsvHueF());
    if (highHue_) {
        viewModel_.pageSettings().setMapAltitudeCustomHighHue(hue);
    } else {
        viewModel_.pageSettings().setMapAltitudeCustomLowHue(hue);
    }
}

void HueColourWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRoundedRect(frame, 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsvF(static_cast<float>(hue() / 360.0), 1, 1));
    painter.drawRoundedRect(frame.adjusted(4, 4, -4, -4), 2, 2);
}

namespace {

// A labelled menu on a row of its own, the way the page's rows line up.
QComboBox* addMapMenuRow(QVBoxLayout* column, const QString& label, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(settings_parts::makeRowLabel(label, 80, parent));
    auto* menu = new QComboBox(parent);
    menu->setFixedWidth(180);
    row->addWidget(menu);
    row->addStretch(1);
    column->addLayout(row);
    return menu;
}

}  // namespace

// Builds the page from top to bottom and ends with refresh(), which uses the palette menu, ramp,
// wells and hint without null checks. Those five pointers have no initial value in the class, so
// they must be assigned, and the wells given their opacity effects, before that call.
MapSettingsView::MapSettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QHBoxLayout* titleRow = nullptr;
    layout->addWidget(settings_parts::makeTitleStrip(QStringLiteral("Map Settings"), &titleRow, this));
    titleRow->addStretch(1);
    titleRow->addWidget(new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::mapSettingsSourceLevel,
                                              &TelemetrySettingsLevels::setMapSettingsSourceLevel,
                                              &TelemetrySettingsLevels::mapSettingsSourceLevelChanged, this));
    layout->addWidget(settings_parts::makeDivider(this));
    layout->addWidget(settings_parts::makeIgnoredSectionNotice(
        viewModel_.levels().hierarchicalConfig().ignoredSectionNotice(ConfigSection::mapSettings), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("Altitude Colors"), content);
    heading->setFont(settings_style::headlineFont(heading));
    column->addWidget(heading);

    palette_ = addMapMenuRow(column, QStringLiteral("Palette:"), content);
    // Items are added in array order, so a menu index is also an index into
    // allAltitudeColorPalettes. The handler below and refresh() both depend on that.
    for (AltitudeColorPalette palette : allAltitudeColorPalettes) palette_->addItem(altitudeColorPaletteText(palette));
    // activated reports a choice by the user, not setCurrentIndex(), so refresh() can set the menu
    // without writing the palette back.
    connect(palette_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allAltitudeColorPalettes.size())) {
            viewModel_.pageSettings().setMapAltitudePalette(allAltitudeColorPalettes[static_cast<std::size_t>(index)]);
        }
    });

    auto* preview = new QWidget(content);
    preview->setMaximumWidth(300);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(4);
    ramp_ = new AltitudeRampBar(viewModel_, preview);
    previewColumn->addWidget(ramp_);
    auto* ends = new QHBoxLayout;
    ends->addWidget(settings_parts::makeCaption(QStringLiteral("Low Altitude"), preview));
    ends->addStretch(1);
    ends->addWidget(settings_parts::makeCaption(QStringLiteral("High Altitude"), preview));
    previewColumn->addLayout(ends);
    column->addWidget(preview);

    auto* custom = new QVBoxLayout;
    custom->setSpacing(8);
    auto wellRow = [&](const QString& label, HueColourWell* well) {
        auto* row = new QHBoxLayout;
        row->addWidget(settings_parts::makeRowLabel(label, 80, content));
        row->addWidget(well);
        row->addStretch(1);
        custom->addLayout(row);
    };
    lowWell_ = new HueColourWell(viewModel_, false, content);
    highWell_ = new HueColourWell(viewModel_, true, content);
    wellRow(QStringLiteral("Low color:"), lowWell_);
    wellRow(QStringLiteral("High color:"), highWell_);
    hint_ = settings_parts::makeCaption(QStringLiteral("Select the \"Custom\" palette to choose your own colors."),
                                        content);
    custom->addWidget(hint_);
    column->addLayout(custom);
    addBackgroundSection(column, content);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // A QGraphicsEffect can serve one widget at a time, so each well gets its own. The well takes
    // ownership, and refresh() later reaches the effect through graphicsEffect().
    for (auto* well : {lowWell_, highWell_}) well->setGraphicsEffect(new QGraphicsOpacityEffect(well));
    for (auto signal : {&TelemetrySettingsPages::mapAltitudePaletteChanged, &TelemetrySettingsPages::mapAltitudeCustomLowHueChanged,
                        &TelemetrySettingsPages::mapAltitudeCustomHighHueChanged}) {
        connect(&viewModel_.pageSettings(), signal, this, &MapSettingsView::refresh);
    }
    refresh();
}

void MapSettingsView::addBackgroundSection(QVBoxLayout* column, QWidget* content)
{
    // The background source is the program's, not the model's: kept in the
    // program settings at once, shown the next time the map opens.
    auto* heading = new QLabel(QStringLiteral("Map Background"), content);
    heading->setFont(settings_style::headlineFont(heading));
    column->addWidget(heading);

    style_ = addMapMenuRow(column, QStringLiteral("Style:"), content);
    for (const MapTileStyleInfo& info : mapTileStyles()) style_->addItem(info.title, info.id);

    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(settings_parts::makeRowLabel(QStringLiteral("Tile URL:"), 80, content));
    tileTemplate_ = new QLineEdit(content);
    tileTemplate_->setMinimumWidth(200);
    tileTemplate_->setToolTip(QStringLiteral("An XYZ tile address with {z}, {x} and {y}; empty for no tiles"));
    templateRow->addWidget(tileTemplate_, 1);
    column->addLayout(templateRow);
    attribution_ = settings_parts::makeCaption(QString(), content);
    attribution_->setWordWrap(true);
    column->addWidget(attribution_);
    templateHint_ = settings_parts::makeCaption(QString(), content);
    templateHint_->setWordWrap(true);
    column->addWidget(templateHint_);

    // The id must be stored before refreshBackground() runs, since that reads the style back from
    // QSettings. Unless it has the focus, the address field then changes to the new style's stored
    // address or its default.
    connect(style_, &QComboBox::activated, this, [this](int index) {
        QSettings().setValue(QString::fromLatin1(kMapTileStyleKey), style_->itemData(index).toString());
        refreshBackground();
    });
    // editingFinished comes on Return and on loss of focus, not on each keystroke, so a half-typed
    // address is not stored along the way. The text goes under the key of the style that is stored
    // at that moment.
    connect(tileTemplate_, &QLineEdit::editingFinished, this, [this] {
        const MapTileStyleInfo& info = mapTileStyleInfo(storedMapTileStyle(mapSettingReader(QSettings())));
        const QString text = tileTemplate_->text().trimmed();
        // An empty field turns the style's tiles off; the default comes back
        // by typing it or choosing the style again after clearing the key.
        QSettings().setValue(info.templateKey, text);
        refreshBackground();
    });
    refreshBackground();
}

// Fills the section from what is stored. QSettings objects in one process share their values at
// once, so what a handler wrote through its own temporary object is already visible here.
void MapSettingsView::refreshBackground()
{
    QSettings settings;
    const MapTileSource source = resolvedMapTileSource(mapSettingReader(settings));
    const MapTileStyleInfo& info = mapTileStyleInfo(source.style);
    style_->setCurrentIndex(style_->findData(info.id));
    // A field being edited is left alone, so after Return it keeps the text as typed, spaces
    // included, while the trimmed text is stored. The default appears only when the key is absent;
    // a stored empty text stays empty.
    if (!tileTemplate_->hasFocus()) tileTemplate_->setText(settings.value(info.templateKey, info.defaultTemplate).toString());
    attribution_->setText(QStringLiteral("Shown on the map: ") + source.attribution);
    const QString text = tileTemplate_->text().trimmed();
    templateHint_->setText(text.isEmpty() ? QStringLiteral("No tiles: the map shows its grid only.")
                           : isUsableTileTemplate(text)
                               ? QStringLiteral("Tiles are kept on disk and shown offline once loaded.")
                               : QStringLiteral("This address needs http(s) and {z}, {x} and {y}."));
}

void MapSettingsView::refresh()
{
    const AltitudeColorPalette palette = viewModel_.pageSettings().mapAltitudePalette();
    for (std::size_t i = 0; i < allAltitudeColorPalettes.size(); ++i) {
        if (allAltitudeColorPalettes[i] == palette) palette_->setCurrentIndex(static_cast<int>(i));
    }
    const bool custom = palette == AltitudeColorPalette::custom;
    // Outside the custom palette the wells are disabled, so a click cannot open the panel, and
    // faded to 0.4, because the painting of the swatch ignores the enabled state.
    for (HueColourWell* well : {lowWell_, highWell_}) {
        well->setEnabled(custom);
        // The unchecked cast holds only while the effect installed by the constructor is still in
        // place.
        static_cast<QGraphicsOpacityEffect*>(well->graphicsEffect())->setOpacity(custom ? 1.0 : 0.4);
        // When just a hue changes, the enabled state and the opacity stay the same, so this call
        // is what brings the new colour onto the screen.
        well->update();
    }
    hint_->setVisible(!custom);
    ramp_->update();
}

}  // namespace veltrana::app

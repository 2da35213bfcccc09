#pragma once

#include <QAbstractButton>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace veltrana::app {

class TelemetryViewModel;

// The altitude ramp of the chosen palette: 21 colours from left to right
// in a rounded bar.
class AltitudeRampBar : public QWidget {
    Q_OBJECT

public:
    explicit AltitudeRampBar(TelemetryViewModel& viewModel, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TelemetryViewModel& viewModel_;
};

// A swatch of one custom hue; pressing it opens the desktop's colour panel
// and stores the picked colour's hue.
class HueColourWell : public QAbstractButton {
    Q_OBJECT

public:
    HueColourWell(TelemetryViewModel& viewModel, bool highHue, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }
    // What choosing `colour` in the panel does.
    void applyPickedColour(const QColor& colour);
    double hue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TelemetryViewModel& viewModel_;
    bool highHue_;
};

// Settings → Map: the palette of the map's altitude colours (changes go to
// the view model only; the main view saves them when the page is left) and
// the map's background style with its tile address (program settings).
class MapSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit MapSettingsView(TelemetryViewModel& viewModel, QWidget* parent = nullptr);

    QComboBox* paletteMenu() const { return palette_; }
    AltitudeRampBar* rampBar() const { return ramp_; }
    HueColourWell* lowWell() const { return lowWell_; }
    HueColourWell* highWell() const { return highWell_; }
    QLabel* customHint() const { return hint_; }
    QComboBox* styleMenu() const { return style_; }
    QLineEdit* tileTemplateField() const { return tileTemplate_; }
    QLabel* attributionCaption() const { return attribution_; }

private:
    void refresh();
    void addBackgroundSection(QVBoxLayout* column, QWidget* content);
    void refreshBackground();

    TelemetryViewModel& viewModel_;
    QComboBox* palette_;
    AltitudeRampBar* ramp_;
    HueColourWell* lowWell_;
    HueColourWell* highWell_;
    QLabel* hint_;
    QComboBox* style_ = nullptr;
    QLineEdit* tileTemplate_ = nullptr;
    QLabel* attribution_ = nullptr;
    QLabel* templateHint_ = nullptr;
};

}  // namespace veltrana::app

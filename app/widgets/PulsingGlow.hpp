#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace veltrana::app {

// An animated rainbow ring drawn behind a control to draw the eye to it: two
// rounded rings stroked with conic gradients turning opposite ways, the
// outer one breathing (blur and opacity, 1.5 s each way) and swelling to
// 105 % (2 s each way) while both turn once every 3 s. Switched off it
// fades out within 0.3 s and draws nothing.
//
// It is a child of `host` (the target's parent when none is given) laid
// over the target and following its place, letting every click through,
// so the target's own layout and size stay as they are. A host larger than
// the target's row leaves the glow room to spread; the rings stay outside
// the target's rectangle.
class PulsingGlow : public QWidget {
    Q_OBJECT

public:
    explicit PulsingGlow(QWidget* target, QWidget* host = nullptr);

    void setGlowEnabled(bool enabled);
    bool isGlowEnabled() const { return enabled_; }
    // Whether the animation timer runs (on, or fading out).
    bool isAnimating() const { return ticker_.isActive(); }
    // Outer ring values at this moment, for tests.
    double rotationAngle() const;
    double scale() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followTarget();
    double seconds() const;
    double fadeOutLevel() const;

    QPointer<QWidget> target_;
    bool enabled_ = false;
    QTimer ticker_;
    QElapsedTimer clock_;
    QElapsedTimer fadeOut_;
};

}  // namespace veltrana::app

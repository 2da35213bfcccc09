/*
 * Paints two gradient rings around another widget from an overlay that a 33 ms timer redraws.
 * setGlowEnabled starts the timer and the clock that rotation, swell and breathing are computed
 * from; switching off leaves the timer running until fadeOutLevel reaches zero, and the tick that
 * sees this stops it and hides the overlay. followTarget keeps geometry, visibility and stacking
 * in step, called from the timer and from the event filter on the target. Once the target is
 * destroyed, the QPointer is null and both following and painting do nothing.
 */
#include "PulsingGlow.hpp"

#include <QConicalGradient>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace veltrana::app {
namespace {

constexpr int kOuterExtent = 10;  // the outer ring's reach beyond the target
constexpr int kInnerExtent = 6;
// The swell scales the whole ring, so the room it needs grows with the target. At 100 px wide the
// worst case is (50 + 10 + 8) * 1.05 - 50 = 21.4 px beyond the edge, 8 being half of the widest
// stroke, 4 + 12.
constexpr int kMargin = 24;       // room for the swell and the soft edge
constexpr double kFadeOutSeconds = 0.3;

// 0 → 1 → 0 over twice `halfPeriod`, easing in and out at the ends.
double breathing(double seconds, double halfPeriod)
{
    return 0.5 - 0.5 * std::cos(M_PI * seconds / halfPeriod);
}

QConicalGradient rainbow(const QPointF& centre, double startDegrees, double opacity)
{
    static const QColor kColors[] = {
        QColor::fromRgbF(1.0f, 0.3f, 0.5f), QColor::fromRgbF(1.0f, 0.6f, 0.2f), QColor::fromRgbF(1.0f, 0.9f, 0.3f),
        QColor::fromRgbF(0.3f, 1.0f, 0.6f), QColor::fromRgbF(0.3f, 0.8f, 1.0f), QColor::fromRgbF(0.5f, 0.6f, 1.0f),
        QColor::fromRgbF(0.8f, 0.4f, 1.0f), QColor::fromRgbF(1.0f, 0.3f, 0.5f)};
    // Qt's conic angle runs counter-clockwise from 3 o'clock; the turn reads
    // the same either way.
    QConicalGradient gradient(centre, -startDegrees);
    // The stops sit at i / 7 and the last colour repeats the first, so no seam shows where the
    // turn closes.
    const int count = static_cast<int>(std::size(kColors));
    for (int i = 0; i < count; ++i) {
        QColor color = kColors[i];
        color.setAlphaF(static_cast<float>(opacity));
        gradient.setColorAt(static_cast<double>(i) / (count - 1), color);
    }
    return gradient;
}

// A ring with a soft edge: the stroke drawn again wider and fainter, which
// stands in for a blur of about `blur` pixels.
void strokeSoftRing(QPainter& painter, const QRectF& rect, const QConicalGradient& gradient, double width,
                    double blur, double opacity)
{
    QPainterPath ring;
    ring.addRoundedRect(rect, 6, 6);
    // At least one layer, since the loop divides by it. Width 4 with blur 6 gives 3 layers,
    // stroked 10, 8 and 6 px wide at 0.35 / 3 of the opacity each, then the 4 px core at full
    // opacity on top.
    const int layers = std::max(1, static_cast<int>(blur / 2));
    for (int layer = layers; layer >= 0; --layer) {
        const double spread = width + blur * layer / layers;
        painter.setOpacity(opacity * (layer == 0 ? 1.0 : 0.35 / layers));
        painter.setPen(QPen(QBrush(gradient), spread));
        painter.drawPath(ring);
    }
}

}  // namespace

// The host must be an ancestor of the target, as followTarget maps the target's corner through
// mapTo.
PulsingGlow::PulsingGlow(QWidget* target, QWidget* host)
    : QWidget(host ? host : target->parentWidget()), target_(target)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    ticker_.setInterval(33);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        if (!enabled_ && fadeOutLevel() <= 0) {
            ticker_.stop();
            hide();
            return;
        }
        // The target may move with its ancestors' layouts, which tell it
        // nothing; follow it on every frame.
        followTarget();
        update();
    });
    target->installEventFilter(this);
    // An explicit hide keeps the overlay hidden when the host is shown.
    hide();
    followTarget();
}

void PulsingGlow::setGlowEnabled(bool enabled)
{
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) {
        clock_.start();
        show();
        followTarget();
        ticker_.start();
    } else {
        fadeOut_.start();
    }
    update();
}

double PulsingGlow::seconds() const { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0; }

double PulsingGlow::fadeOutLevel() const
{
    if (enabled_) return 1.0;
    if (!fadeOut_.isValid()) return 0.0;
    // The level falls as (1 - t) squared, so halfway through, at 0.15 s, a quarter is left.
    const double t = std::min(fadeOut_.elapsed() / 1000.0 / kFadeOutSeconds, 1.0);
    return 1.0 - (1.0 - (1.0 - t) * (1.0 - t));  // ease-out towards nothing
}

double PulsingGlow::rotationAngle() const
{
    if (!enabled_) return 0.0;
    return std::fmod(seconds() / 3.0, 1.0) * 360.0;
}

double PulsingGlow::scale() const
{
    if (!enabled_) return 1.0;
    return 1.0 + 0.05 * breathing(seconds(), 2.0);
}

bool PulsingGlow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show: followTarget(); break;
        case QEvent::Hide:
            // A target that goes invisible together with the host needs nothing here, since the
            // overlay is hidden with it.
            if (!target_->isVisibleTo(parentWidget())) hide();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PulsingGlow::followTarget()
{
    if (!target_ || !parentWidget()) return;
    const QPoint origin = target_->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(origin, target_->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin));
    if (!target_->isVisibleTo(parentWidget())) {
        hide();
        return;
    }
    if (ticker_.isActive() && !isVisible()) show();
    // stackUnder works among siblings alone; in another host the overlay is raised to the top, and
    // the rings stay clear of the target by their extents.
    if (target_->parentWidget() == parentWidget()) stackUnder(target_);
    else raise();
}

void PulsingGlow::paintEvent(QPaintEvent*)
{
    const double level = fadeOutLevel();
    if (level <= 0 || !target_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF content = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QPointF centre = content.center();
    // Halfway through breathing in, at 0.75 s, the blur is 9 and the opacity 0.8.
    const double breath = enabled_ ? breathing(seconds(), 1.5) : 0.0;
    const double angle = rotationAngle();

    // Outer ring: breathing blur 6 → 12 and opacity 0.6 → 1.0, swelling.
    painter.save();
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    const QRectF outer = content.adjusted(-kOuterExtent, -kOuterExtent, kOuterExtent, kOuterExtent);
    strokeSoftRing(painter, outer, rainbow(centre, angle, 1.0), 4, 6 + 6 * breath, (0.6 + 0.4 * breath) * level);
    painter.restore();

    // Inner ring: half-strength colours turning the other way.
    const QRectF inner = content.adjusted(-kInnerExtent, -kInnerExtent, kInnerExtent, kInnerExtent);
    strokeSoftRing(painter, inner, rainbow(centre, -angle, 0.5), 2, 4, 0.8 * level);
}

}  // namespace veltrana::app

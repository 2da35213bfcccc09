/*
 * Declares a base widget that owns the paint event and three charts that differ only in the data
 * they hold and in their paintChart. Each chart stores its data by value, so the caller's object
 * may go away after construction.
 */
#pragma once

#include "model/setup/MixExtractor.hpp"
#include "model/setup/RatesExpoExtractor.hpp"

#include <QWidget>

#include <cstdint>

namespace veltrana::app {

// The three small curve charts. They only paint the point lists that
// curve_chart computes for their current size; no axes, no interaction.
class CurveChartBase : public QWidget {
    Q_OBJECT

public:
    explicit CurveChartBase(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Called by paintEvent with an active, antialiased painter; implementations draw with it and
    // need not end it.
    virtual void paintChart(class QPainter& painter) = 0;
    QColor secondary(double opacity) const;
};

class MixCurveChart : public CurveChartBase {
    Q_OBJECT

public:
    explicit MixCurveChart(const MixCurve& curve, QWidget* parent = nullptr);
    // Replaces the curve in place, so the widget and its layout position survive an edit.
    void setCurve(const MixCurve& curve);
    const MixCurve& curve() const { return curve_; }

protected:
    void paintChart(QPainter& painter) override;

private:
    MixCurve curve_;
};

class ExpoChartView : public CurveChartBase {
    Q_OBJECT

public:
    ExpoChartView(std::int64_t rate, std::int64_t expo, QWidget* parent = nullptr);
    std::int64_t rate() const { return rate_; }
    std::int64_t expo() const { return expo_; }

protected:
    void paintChart(QPainter& painter) override;

private:
    // Set only by the constructor: other values need a new widget.
    std::int64_t rate_;
    std::int64_t expo_;
};

class ThrottleChartView : public CurveChartBase {
    Q_OBJECT

public:
    explicit ThrottleChartView(const ThrCurveSlot& slot, QWidget* parent = nullptr);
    const ThrCurveSlot& slot() const { return slot_; }

protected:
    void paintChart(QPainter& painter) override;

private:
    ThrCurveSlot slot_;
};

}  // namespace veltrana::app

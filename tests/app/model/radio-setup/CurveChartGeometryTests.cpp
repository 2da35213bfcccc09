/*
 * Checks the geometry behind the curve charts and the percent texts used for curve values. Raw
 * transmitter values or unit values go in together with a chart size, and pixel positions come
 * out, with y growing downwards and an inset around the plot. Curve drawings consist of dots at
 * the given points and a path that is either the same points or a smoothed line through them. The
 * percent functions turn raw values into text and typed entries back into raw values,
 * independently of the user's locale.
 */
#include "model/radio-setup/CurveChartGeometry.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace veltrana::app {
namespace {

using namespace curve_chart;

const QSizeF kMixChartSize{200, 150};

// The point count is passed separately from the lists, so a test can make them disagree.
MixCurve curveChartMixCurve(std::int64_t points, std::int64_t mode, std::vector<std::int64_t> xs,
                            std::vector<std::int64_t> ys)
{
    MixCurve curve;
    curve.points = points;
    curve.curveMode = mode;
    curve.xValues = std::move(xs);
    curve.yValues = std::move(ys);
    return curve;
}

// Compares with a small tolerance because the positions come from floating-point scaling.
void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(CurveChartGeometry, RawPointsLandOnThePlotCorners)
{
    struct Case {
        ChartKind kind;
        QSizeF size;
        double inset;
    };
    for (const Case& c : {Case{ChartKind::mixCurve, {200, 150}, 12}, Case{ChartKind::throttle, {220, 200}, 16}}) {
        const double w = c.size.width();
        const double h = c.size.height();
        // For the 200 by 150 chart with inset 12, this corner is (12, 138) and the opposite one
        // (188, 12). The two axes start at different values, -2047 for x and -2048 for y.
        expectNear(mapRawPoint(c.kind, c.size, -2047, -2048), {c.inset, h - c.inset});  // bottom-left
        expectNear(mapRawPoint(c.kind, c.size, 2047, 2047), {w - c.inset, c.inset});     // top-right
        // Holds because the x range is symmetric, so raw 0 falls exactly halfway across.
        EXPECT_NEAR(mapRawPoint(c.kind, c.size, 0, 0).x(), w / 2, 1e-9);
    }
    // Outside the transmitter range the point is drawn outside the plot, not clamped.
    EXPECT_LT(mapRawPoint(ChartKind::mixCurve, kMixChartSize, -4000, 0).x(), 12.0);
    expectNear(mapUnitPoint({180, 180}, -1, -1), {16, 164});
    expectNear(mapUnitPoint({180, 180}, 1, 1), {164, 16});
}

TEST(CurveChartGeometry, AbsurdValuesStayWithinTheDrawingBounds)
{
    // The extreme 64-bit values would overflow if they were subtracted as integers, and as
    // coordinates they would be far too large to draw. The result has to stay within the limit on
    // both axes.
    const auto drawing = mixCurveDrawing(
        curveChartMixCurve(3, 80, {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max()},
                           {std::numeric_limits<std::int64_t>::max(), 0, -2048}),
        kMixChartSize);
    // Without this check an empty path would pass the loop below untested.
    ASSERT_FALSE(drawing.path.empty());
    for (const QPointF& p : drawing.path) {
        EXPECT_LE(std::abs(p.x()), kChartCoordinateLimit);
        EXPECT_LE(std::abs(p.y()), kChartCoordinateLimit);
    }
    for (const QPointF& p : expoResponsePolyline(std::numeric_limits<std::int64_t>::max(), 100, {180, 180})) {
        EXPECT_LE(std::abs(p.y()), kChartCoordinateLimit);
    }
}

TEST(CurveChartGeometry, SplinePassesThroughEveryPointSixteenStepsPerSegment)
{
    const MixCurve curve = curveChartMixCurve(5, 80, {-2048, -1024, 0, 1024, 2047}, {-2048, -800, 0, 900, 2047});
    const CurveDrawing drawing = mixCurveDrawing(curve, kMixChartSize);
    ASSERT_EQ(drawing.dots.size(), 5u);
    // Four segments of 16 steps plus the starting point make 65 positions, so dot k sits at index
    // k * 16.
    ASSERT_EQ(drawing.path.size(), 1u + 4u * 16u);
    for (std::size_t k = 0; k < drawing.dots.size(); ++k) EXPECT_EQ(drawing.path[k * 16], drawing.dots[k]);
    // Smoothed: the half-way step of a bent segment is off the chord.
    const QPointF chordMiddle = (drawing.dots[1] + drawing.dots[2]) / 2;
    // Index 24 is halfway between dots 1 and 2. A straight path would lie on the chord there, so a
    // visible distance proves the smoothing.
    EXPECT_GT(std::abs(drawing.path[16 + 8].y() - chordMiddle.y()), 0.01);
}

TEST(CurveChartGeometry, StraightCurvesAndEmptyDrawings)
{
    struct Case {
        const char* what;
        MixCurve curve;
        std::size_t pathPoints;
        std::size_t dots;
    };
    // The number of points used is the smallest of the declared count and the two list lengths. A
    // declared count below 2 draws nothing, while a sufficient count with one usable value pair
    // still gives a dot.
    const std::vector<Case> cases{
        {"mode 80 with two points is one straight line", curveChartMixCurve(2, 80, {-2048, 2047}, {0, 410}), 2, 2},
        {"mode 16 is straight segments", curveChartMixCurve(3, 16, {-2048, 0, 2047}, {-2048, 1023, 2047}), 3, 3},
        {"no points draws nothing", curveChartMixCurve(0, 80, {}, {}), 0, 0},
        {"a point count below 2 draws nothing", curveChartMixCurve(1, 16, {0, 1, 2}, {0, 1, 2}), 0, 0},
        {"the shortest list bounds the points", curveChartMixCurve(5, 16, {0, 1, 2}, {0, 1, 2, 3, 4}), 3, 3},
        {"one drawable point is a dot without a path", curveChartMixCurve(5, 80, {0}, {0, 1}), 0, 1},
    };
    for (const Case& c : cases) {
        const CurveDrawing drawing = mixCurveDrawing(c.curve, kMixChartSize);
        EXPECT_EQ(drawing.path.size(), c.pathPoints) << c.what;
        EXPECT_EQ(drawing.dots.size(), c.dots) << c.what;
        if (c.pathPoints > 0) {
            // None of these cases is smoothed, so the path must consist of the dots themselves.
            EXPECT_EQ(drawing.path, drawing.dots) << c.what;
        }
    }
}

TEST(CurveChartGeometry, ThrottleCurveIsNeverSmoothedAndDiagonalSpansThePlot)
{
    ThrCurveSlot slot;
    slot.points = 3;
    // This is the mode that smooths a mix curve, chosen to show that the throttle chart ignores
    // it.
    slot.curveMode = 80;
    slot.xValues = {-2048, 0, 2047};
    slot.yValues = {-2048, 900, 2047};
    const CurveDrawing drawing = throttleCurveDrawing(slot, {220, 200});
    EXPECT_EQ(drawing.path, drawing.dots);
    EXPECT_EQ(drawing.path.size(), 3u);
    const Line diagonal = throttleDiagonal({220, 200});
    // With an inset of 16 the plot spans x from 16 to 204 and y from 184 up to 16.
    EXPECT_EQ(diagonal.from, QPointF(16, 184));
    EXPECT_EQ(diagonal.to, QPointF(204, 16));
}

TEST(CurveChartGeometry, ExpoPolylines)
{
    const QSizeF size{180, 180};
    const auto linear = expoLinearPolyline(100, size);
    const auto withoutExpo = expoResponsePolyline(100, 0, size);
    // The linear line has 50 steps and the response 80, both from u = -1 to 1, so the centre is
    // index 25 in one and 40 in the other.
    ASSERT_EQ(linear.size(), 51u);
    ASSERT_EQ(withoutExpo.size(), 81u);
    EXPECT_EQ(linear.front(), withoutExpo.front());
    EXPECT_EQ(linear.back(), withoutExpo.back());
    expectNear(withoutExpo[40], linear[25]);  // both at u = 0
    // A rate of 0 flattens both curves onto the middle of the 180-high chart, whatever the expo.
    for (const QPointF& p : expoResponsePolyline(0, 30, size)) EXPECT_DOUBLE_EQ(p.y(), 90.0);
    for (const QPointF& p : expoLinearPolyline(0, size)) EXPECT_DOUBLE_EQ(p.y(), 90.0);
    // Full expo at half stick gives an eighth of the output.
    const auto cubic = expoResponsePolyline(100, 100, size);
    // Index 60 of 80 steps is u = -1 + 60 / 40 = 0.5, and its cube is 0.125.
    expectNear(cubic[60], mapUnitPoint(size, 0.5, 0.125));
}

TEST(CurveChartGeometry, LabelsOfEachChart)
{
    const auto expo = labels(ChartKind::expo, {180, 180});
    ASSERT_EQ(expo.size(), 3u);
    EXPECT_EQ(expo[2].text, "Out");
    EXPECT_EQ(expo[2].centre, QPointF(8, 20));
    const auto throttle = labels(ChartKind::throttle, {220, 200});
    EXPECT_EQ(throttle[0].text, "Idle");
    // Label centres lie in the margin outside the plot: here 4 above the bottom edge of a chart
    // 200 high, as in the mix chart, where 146 is 4 above 150.
    EXPECT_EQ(throttle[1].centre, QPointF(196, 196));
    EXPECT_EQ(labels(ChartKind::mixCurve, kMixChartSize)[0].centre, QPointF(26, 146));
}

TEST(CurvePercent, TextsOfRawValues)
{
    // Both ends read as a full 100.0 although their raw magnitudes differ by one, and 1023 and
    // 1024 share one text, so a text does not identify a single raw value. A small negative value
    // keeps its sign as "-0.0".
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {2047, "100.0"}, {-2048, "-100.0"}, {1024, "50.0"}, {1023, "50.0"}, {0, "0.0"}, {-1, "-0.0"}, {1, "0.0"},
    };
    for (const auto& [raw, text] : cases) EXPECT_EQ(curve_percent::text(raw), QString::fromLatin1(text)) << raw;
}

TEST(CurvePercent, EntriesReadLikeStrtodInTheCLocale)
{
    // An entry is scaled by 2047 / 100, rounded and then limited to -2048..2047: 50 gives 1023.5
    // and so 1024, and -200 gives -2048. Values too large for a 64-bit integer after scaling are
    // refused before the limit applies: 1e17 becomes about 2.0e18 and is limited, while 1e18
    // becomes about 2.0e19 and is rejected. Blanks on either side and trailing characters are
    // refused too.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
        {"50", 1024},       {"50.0", 1024},      {"-100", -2047},     {"100.1", 2047},   {"25", 512},
        {"200", 2047},      {"-200", -2048},     {"+12.5", 256},      {"1e1", 205},      {".5", 10},
        {"0x10", 328},      {"-0", 0},           {"abc", std::nullopt}, {"", std::nullopt}, {" 12", std::nullopt},
        {"\t12", std::nullopt}, {"12 ", std::nullopt}, {"12%", std::nullopt}, {"1,5", std::nullopt},
        {"1e300", std::nullopt}, {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"nan", std::nullopt},
        {"1e18", std::nullopt}, {"1e17", 2047}, {"-1e18", std::nullopt},
    };
    for (const auto& [entry, raw] : cases) EXPECT_EQ(curve_percent::parseEntry(QString::fromLatin1(entry)), raw) << entry;
    EXPECT_EQ(curve_percent::parseEntry(QStringLiteral("12\u00a0")), std::nullopt);
    // The explicit length keeps the zero character inside the string. C-style parsing would stop
    // there and accept "12", so the whole length has to be checked.
    EXPECT_EQ(curve_percent::parseEntry(QString::fromLatin1("12\0", 3)), std::nullopt);
}

TEST(CurvePercent, UserLocaleDoesNotChangeTextsOrEntries)
{
    // A null locale just asks for the current setting. The answer is copied into a string because
    // a later setlocale call may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(curve_percent::text(1024), "50.0");
    EXPECT_EQ(curve_percent::parseEntry("12.5"), 256);
    EXPECT_EQ(curve_percent::parseEntry("12,5"), std::nullopt);
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are non-fatal, which lets control reach this line even when one fails.
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace veltrana::app

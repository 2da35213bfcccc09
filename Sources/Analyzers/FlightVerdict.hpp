#pragma once

#include <string>
#include <vector>

#include "Analyzers/FlightDetectionResult.hpp"
#include "Core/Support/TimedSample.hpp"

namespace veltrana {

// The one decision that turns the methods' intervals into the session's
// flights. The command line and the application both take their verdict,
// their intervals and their confidence from here, so one log never gets two.

// Two intervals closer than this are one flight. Chosen from the shared real
// logs: inside one flight, with the model still moving or above ground, the
// methods lose it for at most 9 s (a wing's low passes, a glider's slow
// turns, a helicopter hovering near the ground at the edge of the landing
// band); the quickest landing and relaunch seen leaves 15.8 s between the
// intervals (the model still and on the ground for 12 s of it), and a taxi
// after landing 18 s.
inline constexpr double kFlightMergeGapSeconds = 12.0;

// A gap between two intervals in which the GPS watched the model all along
// (its readings without a hole) and never saw it at rest (see
// kShortestRestSeconds) is no landing when it is shorter than this. The
// rule holds after a landing as before a takeoff: a model does not land and
// take off again without coming to rest, so what the methods lose of it
// while it keeps moving is still the flight. From the shared real logs:
// POST_474_1's helicopter hovers 2-8 m up for 18-19 s between its faster
// passes and for 14 s after the last one before it sets down; every
// landing and relaunch seen has the model at rest for 9 s or more between.
inline constexpr double kLongestMovingGapSeconds = 30.0;

// A flight shorter than this is a flight only when another method saw the
// model in the air at the same time: alone it is a glitch or a hop.
inline constexpr double kShortestLoneFlightSeconds = 5.0;

// Ground speed above which the model is taken to be flying, m/s (18 km/h:
// faster than a model taxis or is carried).
inline constexpr double kFlightGroundSpeedMetresPerSecond = 5.0;

// A model whose ground speed stays below this (m/s, as a rolling mean) for
// kShortestStillSeconds or more is standing on the ground: a GPS at rest
// reads 0, while a model in the air, even a hovering one, drifts.
inline constexpr double kStandingStillMetresPerSecond = 0.5;
inline constexpr double kShortestStillSeconds = 10.0;

// Readings further apart than this have a hole between them.
inline constexpr double kLongestReadingGapSeconds = 5.0;

// The sentence for a session whose log holds nothing detection can read (an
// altitude that never leaves 0 is no reading).
inline constexpr const char* kCannotTellReason =
    "cannot tell: this session has no GPS, altitude or ESC current readings";

// What one method says about a session.
struct FlightEvidence {
    std::string name;                       // for the reason: "GPS speed", "barometric altitude", ...
    std::vector<FlightInterval> intervals;  // ascending
    // A method that guesses where the clean ones could not read (altitude
    // variability without a ground level, current estimated from voltage):
    // it counts only when nothing else can be read.
    bool fallback = false;
};

// The durations of the intervals as the report and the reasons list them:
// "120.3s, 42.5s".
std::string flightDurationList(const std::vector<FlightInterval>& intervals);

// Intervals (ascending) no more than `gap` apart joined into one.
std::vector<FlightInterval> mergeCloseIntervals(const std::vector<FlightInterval>& intervals, double gap);

// A model whose ground speed stays below kStandingStillMetresPerSecond (as
// a rolling mean) for this long came to rest: too short to end a flight
// by itself, long enough to show that a gap between two flights held a
// landing (CRSF-2021-08-29 rests 9 s between a landing and a relaunch).
inline constexpr double kShortestRestSeconds = 3.0;

// Ground speed (m/s, as a rolling mean) from which the model is moving: a
// GPS at rest wanders up to about 1 m/s, a model taxied or carried goes faster.
inline constexpr double kMovingMetresPerSecond = 1.0;

// The least distance from the ground a calibrated altitude sensor is trusted
// to tell, in feet (1 m): a reading closer to where the model rested than
// this, or than the sensor's own ground spread, is the ground.
inline constexpr double kGroundBandFloorFeet = 3.28084;

// One calibrated altitude sensor's heights above its ground (feet, ascending
// time) and the spread of its readings on the ground (feet).
struct SensorHeights {
    TimedSamples heights;
    double groundSpread = 0.0;
};

// What the GPS ground speed saw between the methods' intervals: the spans
// its readings cover without a hole, the spans the model was at rest and
// the spans it moved; with the heights of the calibrated altitude sensors,
// which tell a model resting on the ground from one hovering above it.
struct GroundWatch {
    std::vector<FlightInterval> watched;
    std::vector<FlightInterval> resting;
    std::vector<FlightInterval> moving;
    std::vector<SensorHeights> heights;
    // How far above the ground it rested on a model standing still in a
    // flight must read to be hovering, in feet: the altitude method's
    // takeoff threshold. A hover's ground was last read where the model
    // rested before its takeoff or after its landing, minutes away, and a
    // GPS altitude drifts by metres over minutes (3-7 m in the shared logs'
    // flights), so the tight band of a rest close by would take every
    // landing on a drifted reading for a hover.
    double hoverFeet = kDefaultHoverFeet;
    static constexpr double kDefaultHoverFeet = 25.0;
    // Where the motor's readings (current, throttle, RPM) cover the session
    // and where they show it at rest (MotorWatch): where they cover a still
    // span, they alone tell whether it is a landing.
    std::vector<FlightInterval> motorRead{};
    std::vector<FlightInterval> motorResting{};
};

// The spans in which the rolling mean of the ground speed reaches
// kMovingMetresPerSecond.
std::vector<FlightInterval> movingSpans(const TimedSamples& speeds, int window);

// Whether the model spent the whole flight on the ground: the GPS watched
// all of it and saw it move nowhere, and the calibrated altitude sensors
// (at least one with readings in it) kept every reading within their ground
// band (the sensor's ground spread, at least kGroundBandFloorFeet) of the
// level they read where the model rested nearest to it, before or after,
// no more than kLongestMovingGapSeconds away. A hover above that band, a
// model moving at ground level and a flight no sensor can place are flights.
bool spentOnTheGround(const FlightInterval& flight, const GroundWatch& watch);

// Whether a span the model stood still in, inside `flight`, ends it: the
// calibrated altitude sensors (at least one with readings in it) read every
// reading of it at the ground level the model rested at, the level they
// read where it rested nearest, outside the flight (spentOnTheGround's
// test), within the watch's hoverFeet. A still span no sensor can place,
// or one they read above that, is a hover, and a hover is flight at any
// speed.
bool stillOnTheGround(const FlightInterval& still, const FlightInterval& flight, const GroundWatch& watch);

// The parts of a span the model stood still in, inside `flight`, that end
// it, in time order: where the motor's readings cover the span, the parts
// at least kShortestRestSeconds long in which they show the motor at rest
// (a motor at hover current or throttle keeps a still model in the air,
// whatever its altitude); where they do not, the whole span when
// stillOnTheGround says so.
std::vector<FlightInterval> landingsWhileStill(const FlightInterval& still, const FlightInterval& flight,
                                               const GroundWatch& watch);

// The spans readings at `times` (ascending) cover without a hole longer
// than kLongestReadingGapSeconds.
std::vector<FlightInterval> readingSpans(const std::vector<double>& times);

// The spans in which the rolling mean of the ground speed stays below the
// standing-still speed for kShortestRestSeconds or more.
std::vector<FlightInterval> restingSpans(const TimedSamples& speeds, int window);

// Intervals (ascending) joined across a gap of up to kFlightMergeGapSeconds,
// or of up to kLongestMovingGapSeconds when the watch covers the whole gap
// and saw the model rest nowhere in it.
std::vector<FlightInterval> bridgeGaps(const std::vector<FlightInterval>& intervals, const GroundWatch& watch);

// The intervals of `own` that last at least `shortest`, or that overlap an
// interval of one of `others`.
std::vector<FlightInterval> dropLoneShortIntervals(const std::vector<FlightInterval>& own,
                                                   const std::vector<const std::vector<FlightInterval>*>& others,
                                                   double shortest);

// Where the rolling mean of the ground speed (m/s) stays above the flying
// speed; `window` readings per mean (10 when not positive).
std::vector<FlightInterval> groundSpeedFlightIntervals(const TimedSamples& speeds, int window);

// The spans in which the rolling mean of the ground speed stays below the
// standing-still speed for kShortestStillSeconds or more.
std::vector<FlightInterval> standingStillSpans(const TimedSamples& speeds, int window);

// A method's intervals cut where its readings have a hole: the interval ends
// at the last reading before the hole and, when it goes on after it, starts
// again only once `window` fresh readings fill the method's rolling window
// (its judgement before that still rests on readings from before the hole).
// What is left after a hole and shorter than kShortestLoneFlightSeconds is
// dropped. `readingTimes` ascend.
std::vector<FlightInterval> cutAtReadingHoles(const std::vector<FlightInterval>& intervals,
                                              const std::vector<double>& readingTimes, int window);

// The flights kept inside the session's records, from `first` to `last`: a
// method's rolling window or a GPS clock can place a takeoff or a landing a
// moment outside them, and no page can show a time the log holds nothing
// of. A flight wholly outside them is dropped.
std::vector<FlightInterval> keepInsideRecords(const std::vector<FlightInterval>& flights, double first, double last);

struct FlightVerdict {
    bool cannotTell = false;
    std::vector<FlightInterval> flights;
    std::string confidence;  // "high", "medium" or "low"
    std::string basis;       // the methods the flights rest on, joined by " and "
    bool fromFallback = false;
};

// The verdict from every method that read something. The methods with clean
// readings decide together (a flight is where any of them saw one); the
// fallbacks decide only when there is nothing else. Each method's intervals
// are first merged over short gaps and cleared of lone short ones; a span in
// which the model stood still (`stillSpans`) ends a flight whatever the
// methods say where its motor is at rest too, or, in a log that does not
// read the motor there, where the altitude sensors read it on the ground
// (landingsWhileStill), since no gap is bridged with the model at rest; a longer gap
// is bridged where the GPS watched it without seeing the model rest
// (`watch`, bridgeGaps); a flight spent on the ground (spentOnTheGround),
// before the real one as after it, is none. Two or more
// methods seeing the flights is "high" confidence, one is "medium", a
// fallback alone "low"; no flight is "low". No evidence at all: cannot tell.
FlightVerdict decideFlights(const std::vector<FlightEvidence>& evidence,
                            const std::vector<FlightInterval>& stillSpans = {}, const GroundWatch& watch = {});

// Fills the verdict fields of `result` (flights, takeoff, landing,
// confidence, whether it flew, whether it cannot tell, and the reason) from
// the verdict. `escReason` is the ESC method's own text, kept as the reason
// when the verdict rests on the ESC current alone or finds no flight.
void applyFlightVerdict(FlightDetectionResult& result, const FlightVerdict& verdict,
                        const std::optional<std::string>& escReason);

}  // namespace veltrana

/*
 * Tests fitting a saved window frame into the usable area of a screen, with the minimum size
 * adjusted along with it.
 */
#include <gtest/gtest.h>

#include "model/shell/WindowPlacement.hpp"

namespace veltrana::app {
namespace {

TEST(WindowPlacement, AFrameIsMovedAndShrunkOnlyAsFarAsTheScreenNeeds)
{
    const QSize minimum(700, 500);
    struct Case {
        const char* what;
        QRect frame;
        QRect available;
        QRect fitted;
        QSize fittedMinimum;
    };
    // Size is cut first to the room there is, then the position is pulled inside. A 900 wide frame
    // at x 2500 ends at 1920 - 900 = 1020. The minimum gives way only where the screen is smaller
    // still, as with 640 x 480.
    const std::vector<Case> cases{
        {"fits already", {100, 80, 900, 700}, {0, 0, 1920, 1080}, {100, 80, 900, 700}, minimum},
        {"saved on a screen to the right, now gone", {2500, 300, 900, 700}, {0, 0, 1920, 1080},
         {1020, 300, 900, 700}, minimum},
        {"above and left of the screen", {-300, -50, 900, 700}, {0, 24, 1280, 776}, {0, 24, 900, 700}, minimum},
        {"larger than a smaller screen", {0, 0, 1600, 1200}, {0, 0, 1366, 740}, {0, 0, 1366, 740}, minimum},
        {"twice the scale: 960 x 540 of room", {0, 0, 900, 700}, {0, 0, 960, 540}, {0, 0, 900, 540}, minimum},
        {"screen smaller than the minimum", {50, 50, 900, 700}, {0, 0, 640, 480}, {0, 0, 640, 480}, {640, 480}},
        {"second screen with its own origin", {1900, 10, 900, 700}, {1920, 0, 1280, 1024}, {1920, 10, 900, 700},
         minimum},
    };
    for (const Case& c : cases) {
        const WindowPlacement placed = fitWindowToScreen(c.frame, minimum, c.available);
        EXPECT_EQ(placed.frame, c.fitted) << c.what;
        EXPECT_EQ(placed.minimumSize, c.fittedMinimum) << c.what;
        // Holds for every case whatever the table says, so a wrong expected frame can't slip
        // through.
        EXPECT_TRUE(c.available.contains(placed.frame)) << c.what;
    }
}

}  // namespace
}  // namespace veltrana::app

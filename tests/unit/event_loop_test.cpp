#include <gtest/gtest.h>

#include "gui/timers.h"

namespace {

// The rest of a frame is what the pass left of its 33 ms; a pass that took
// the frame or more leaves nothing, and a clock reading before the start
// (never on a monotonic clock, but cheap to hold) counts as no time used.
TEST(EventLoop, FrameRest) {
    struct { int64_t start, now; int32_t rest; } cases[] = {
        {1000, 1000, 33}, {1000, 1010, 23}, {1000, 1032, 1}, {1000, 1033, 0},
        {1000, 5000, 0}, {1000, 990, 33}, {0, 0, 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zef::gui::frame_rest(c.start, c.now), c.rest) << c.start << " " << c.now;
}

}  // namespace

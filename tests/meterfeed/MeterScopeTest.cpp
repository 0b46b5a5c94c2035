// The two triggered scope traces: sub path and grind-path mid on one time base.
#include "meterfeed/MeterTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using metertest::HopDriver;

namespace
{
constexpr int middle = MeterSnapshot::scopePoints / 2;

/** Pushes one hop's worth of scope frames in blocks of 64, as the audio thread does. */
template <typename Signal>
void pushScopeHop (MeterFeed& feed, std::int64_t firstFrame, Signal&& signal)
{
    std::vector<float> sub (64), grind (64);
    for (int block = 0; block < MeterFeed::hopSize / 64; ++block)
    {
        for (int i = 0; i < 64; ++i)
            signal (firstFrame + block * 64 + i, sub[(size_t) i], grind[(size_t) i]);
        feed.pushScope (sub.data(), grind.data(), 64);
    }
}

template <typename Signal>
void runScope (HopDriver& driver, int hops, Signal&& signal)
{
    for (int h = 0; h < hops; ++h)
    {
        pushScopeHop (*driver.feed, driver.frame, signal);
        driver.silentHops (1);
    }
}
} // namespace

TEST (Scope, SubTraceIsCentredOnARisingZeroCrossing)
{
    HopDriver driver;
    // 110 Hz: not a divisor of the hop, so the trigger has to find the crossing.
    runScope (driver, 40, [] (std::int64_t n, float& sub, float& grind)
    {
        sub = metertest::sine (110.0, 0.8, 48000.0, n + 100);
        grind = 0.3f * sub;
    });

    const auto s = driver.snapshot();
    // A bucket holds 3.75 samples of 436: the middle point lies within one
    // bucket of the crossing, the curve rises through it.
    EXPECT_NEAR (s.scopeSub[middle], 0.0f, 0.05f);
    EXPECT_LT (s.scopeSub[middle - 20], 0.0f);
    EXPECT_GT (s.scopeSub[middle + 20], 0.0f);
    // The trace spans 120 ms at full amplitude and the grind shares its time base.
    EXPECT_NEAR (*std::max_element (s.scopeSub.begin(), s.scopeSub.end()), 0.8f, 0.01f);
    for (int j = 0; j < MeterSnapshot::scopePoints; j += 97)
        EXPECT_NEAR (s.scopeGrind[(size_t) j], 0.3f * s.scopeSub[(size_t) j], 1.0e-6f);
}

TEST (Scope, GrindTriggersWhenTheSubIsSilent)
{
    HopDriver driver;
    // A square wave of 96 Hz (500-sample period): its rising edges are the trigger.
    runScope (driver, 40, [] (std::int64_t n, float& sub, float& grind)
    {
        sub = 0.0f;
        grind = ((n + 37) % 500) < 250 ? 0.5f : -0.5f;
    });

    const auto s = driver.snapshot();
    // Each bucket of the 5760-sample window holds 3 or 4 samples, so the edge
    // sits in the middle point or its neighbour.
    EXPECT_LT (s.scopeGrind[middle - 2], 0.0f);
    EXPECT_GT (s.scopeGrind[middle + 1], 0.0f);
}

/** Quiet signals after loudHops hops of a loud sub (which leave the 7680 samples of the peak
    search long before the end), so that an old peak kept for the ring cannot count. The quiet
    tone has no rising zero crossing at the untriggered centre, so a trigger would show. */
class QuietScope : public testing::TestWithParam<int>
{
};

TEST_P (QuietScope, GivesAnUntriggeredTrace)
{
    HopDriver driver;
    const int loudHops = GetParam();
    runScope (driver, loudHops + 20, [loudHops] (std::int64_t n, float& sub, float& grind)
    {
        sub = n < loudHops * MeterFeed::hopSize ? metertest::sine (110.0, 0.8, 48000.0, n) : metertest::sine (97.0, 0.00005, 48000.0, n);
        grind = n < loudHops * MeterFeed::hopSize ? 0.0f : sub;
    });

    // Without a trigger the trace shows the newest 5760 samples: its last
    // point is the mean of the last four samples pushed.
    double last = 0.0;
    for (std::int64_t n = driver.frame - 4; n < driver.frame; ++n)
        last += metertest::sine (97.0, 0.00005, 48000.0, n) / 4.0;

    const auto s = driver.snapshot();
    EXPECT_NEAR (s.scopeSub.back(), last, 1.0e-10);
}

// None, and more than the ring holds (so that the ring has wrapped).
INSTANTIATE_TEST_SUITE_P (AfterLoudHops, QuietScope, testing::Values (0, 70),
                          [] (const testing::TestParamInfo<int>& caseInfo) { return "after" + std::to_string (caseInfo.param) + "LoudHops"; });

TEST (Scope, TracesStandStillAfterAnOverflow)
{
    HopDriver driver;
    const auto positive = [] (std::int64_t n, float& sub, float& grind) { sub = grind = metertest::sine (110.0, 0.5, 48000.0, n); };
    runScope (driver, 20, positive);
    const auto before = driver.snapshot();

    // The meter thread falls behind: more than the FIFO holds arrives at once.
    std::vector<float> block (4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = -0.5f;
    for (int i = 0; i < 17; ++i)
        driver.feed->pushScope (block.data(), block.data(), (int) block.size());
    EXPECT_EQ (driver.feed->pendingScopeOverflows(), 2);

    // The hop that sees the overflow drains 65535 samples, far more than the
    // 5760 + 1920 of the freeze, and still shows the old traces.
    driver.silentHops (1);
    auto s = driver.snapshot();
    EXPECT_EQ (s.scopeSub, before.scopeSub);
    EXPECT_EQ (s.scopeGrind, before.scopeGrind);
    EXPECT_EQ (driver.feed->pendingScopeOverflows(), 0);

    // The next hop draws again, from the constant block.
    driver.silentHops (1);
    s = driver.snapshot();
    EXPECT_EQ (s.scopeSub[middle], -0.5f);
}

// The sub path as the host hears it on the "Sub" bus: its own release offset,
// the knock burst borrowed from the grind path, and the knock's pitch blip.
#include "ProcessorRig.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velkhorn::test;
using velkhorn::test::rms;

namespace
{
/** Last index whose absolute value exceeds the threshold, or -1. */
long lastAbove (const std::vector<double>& x, double threshold)
{
    for (long i = (long) x.size() - 1; i >= 0; --i)
        if (std::abs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

TEST (SubRelease, TheOffsetKeepsTheSubSoundingAfterTheGrind)
{
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    rig.set ("ampRelease", 60.0f);
    rig.set ("subRelOfs", 200.0f);
    const long off = 24000;
    auto out = rig.render (60000, 512, { noteOn (0, 40), noteOff (off, 40) });

    // The release ends exactly on time; both are delayed by the 72 samples.
    const long grindEnd = lastAbove (out.grindLeft(), 0.0);
    const long subEnd = lastAbove (out.subLeft(), 0.0);
    EXPECT_NEAR (grindEnd, off + 72 + 0.060 * 48000, 3);
    EXPECT_NEAR (subEnd, off + 72 + 0.260 * 48000, 3);
}

TEST (SubRelease, WithoutOffsetBothPathsEndTogether)
{
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    rig.set ("ampRelease", 150.0f);
    const long off = 24000;
    auto out = rig.render (48000, 512, { noteOn (0, 40), noteOff (off, 40) });
    EXPECT_NEAR (lastAbove (out.grindLeft(), 0.0), lastAbove (out.subLeft(), 0.0), 1);
}

/** A note with the sub oscillator itself silent, so the "Sub" bus carries
    only what the knock borrows from the grind path. */
Render knockOnly (float knockPercent, float grindLevelDb)
{
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    rig.set ("subLevel", -60.0f);
    rig.set ("knock", knockPercent);
    rig.set ("grindLevel", grindLevelDb);
    rig.set ("tiltSubDb", 0.0f);
    rig.set ("tiltGrindDb", 0.0f);
    rig.render (12000, 512); // the smoothed levels settle before the note
    return rig.render (12000, 512, { noteOn (1000, 40) });
}

TEST (KnockBurst, IsAShortPieceOfTheGrindOnTheSubBus)
{
    auto out = knockOnly (100.0f, 0.0f);
    const long start = 1000 + 72;
    EXPECT_EQ (velkhorn::test::firstAbove (out.subLeft(), 0.0), start);

    // Loud within the first few milliseconds, a tenth of its level 20 ms
    // after its peak, gone after a while: a burst, not a layer.
    const double early = rms (out.subLeft(), (size_t) start, (size_t) start + 240);
    const double later = rms (out.subLeft(), (size_t) start + 1200, (size_t) start + 1440);
    const double end = rms (out.subLeft(), (size_t) start + 6000, (size_t) start + 8000);
    EXPECT_GT (early, 0.05);
    EXPECT_LT (later, early * 0.2);
    EXPECT_LT (end, 1e-6);
}

TEST (KnockBurst, SilentWithoutKnockOrWithoutGrind)
{
    auto noKnock = knockOnly (0.0f, 0.0f);
    EXPECT_LT (velkhorn::test::peakAbs (noKnock.subLeft()), 1e-12);
    auto noGrind = knockOnly (100.0f, -60.0f);
    EXPECT_LT (velkhorn::test::peakAbs (noGrind.subLeft()), 1e-12);
}

TEST (KnockPitch, TheSubStartsHigherAndSettlesOnItsNote)
{
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    rig.set ("knock", 100.0f);
    rig.set ("grindLevel", -60.0f); // the blip alone, without the burst
    rig.render (12000, 512);        // the smoothed knock amount settles before the note
    auto out = rig.render (48000, 512, { noteOn (0, 45) });

    // Zero crossings of the sub: the first cycles are shorter than the note's
    // period (110 Hz: 436 samples), the late ones are exactly it.
    std::vector<double> crossings;
    const auto& sub = out.subLeft();
    for (size_t i = 73; i < sub.size(); ++i)
        if (sub[i - 1] < 0.0 && sub[i] >= 0.0)
            crossings.push_back ((double) (i - 1) + sub[i - 1] / (sub[i - 1] - sub[i]));
    ASSERT_GT (crossings.size(), 20u);
    const double firstPeriod = crossings[1] - crossings[0];
    const double latePeriod = (crossings.back() - crossings[crossings.size() - 11]) / 10.0;
    EXPECT_LT (firstPeriod, 0.8 * 48000.0 / 110.0);
    EXPECT_NEAR (latePeriod, 48000.0 / 110.0, 0.05);
}
} // namespace

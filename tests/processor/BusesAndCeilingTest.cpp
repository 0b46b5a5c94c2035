// What the three buses carry: with the ceiling off the main output is exactly
// the grind stem plus the sub stem; with it on nothing passes full scale.
#include "ProcessorRig.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velkhorn::test;

namespace
{
/** A loud, busy setting: drive, resonance, unison, chorus, widener, knock. */
void makeLoud (ProcessorRig& rig)
{
    rig.set ("outTrim", 6.0f);
    rig.set ("grindLevel", 12.0f);
    rig.set ("subLevel", 12.0f);
    rig.set ("res", 90.0f);
    rig.set ("fltDrive", 24.0f);
    rig.set ("shapeDrive", 36.0f);
    rig.set ("uniVoices", 5.0f);
    rig.set ("chorusOn", 1.0f);
    rig.set ("chorusStereo", 1.0f);
    rig.set ("chorusMix", 60.0f);
    rig.set ("haasMs", 8.0f);
    rig.set ("knock", 80.0f);
    rig.set ("tiltSubDb", 6.0f);
    rig.set ("tiltGrindDb", 6.0f);
}

std::vector<TimedMidi> phrase()
{
    return { noteOn (10, 33), noteOn (9000, 45), noteOff (9000, 33), noteOn (20000, 57),
             noteOff (30000, 57), noteOff (30000, 45), noteOn (40000, 28), noteOff (52000, 28) };
}

struct BusCase
{
    const char* name;
    bool loud;
    int blockSize;
};

class BusSum : public ::testing::TestWithParam<BusCase> {};

TEST_P (BusSum, OutputIsGrindPlusSubWithTheCeilingOff)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    rig.set ("softClipOn", 0.0f);
    if (c.loud)
        makeLoud (rig);

    auto out = rig.render (60000, c.blockSize, phrase());
    double largest = 0.0, worst = 0.0;
    for (size_t i = 0; i < out.mainLeft().size(); ++i)
    {
        const double sumLeft = out.grindLeft()[i] + out.subLeft()[i];
        const double sumRight = out.grindRight()[i] + out.subRight()[i];
        // Rounding is relative to each summand: a loud grind and sub that partly cancel
        // leave errors of their own size in a smaller sum.
        const double scale = std::max ({ 1.0, std::abs (out.mainLeft()[i]), std::abs (out.mainRight()[i]),
                                         std::abs (out.grindLeft()[i]), std::abs (out.grindRight()[i]),
                                         std::abs (out.subLeft()[i]) });
        worst = std::max ({ worst, std::abs (out.mainLeft()[i] - sumLeft) / scale,
                            std::abs (out.mainRight()[i] - sumRight) / scale });
        largest = std::max (largest, std::abs (out.mainLeft()[i]));
    }
    EXPECT_GT (largest, 0.05); // something sounded
    // Each bus sample is the engine's double rounded to float once.
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_EQ (out.subLeft(), out.subRight());
}

TEST_P (BusSum, NothingPassesTheCeilingWhenItIsOn)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    if (c.loud)
        makeLoud (rig);

    auto out = rig.render (60000, c.blockSize, phrase());
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_LE (velkhorn::test::peakAbs (out.channels[channel]), 1.0) << channel;
}

INSTANTIATE_TEST_SUITE_P (Table, BusSum, ::testing::Values (
    BusCase { "defaultsIn512", false, 512 },
    BusCase { "defaultsIn37", false, 37 },
    BusCase { "loudIn512", true, 512 },
    BusCase { "loudIn1", true, 1 }), velkhorn::test::caseName);

TEST (Ceiling, HeavyOverdriveSettlesJustBelowFullScale)
{
    ProcessorRig rig (48000.0);
    makeLoud (rig);
    rig.set ("tiltPivot", 12.0f);
    auto out = rig.render (24000, 512, { noteOn (0, 60) });
    const double peak = velkhorn::test::peakAbs (out.mainLeft(), 6000);
    EXPECT_GT (peak, 0.95);
    EXPECT_LE (peak, 1.0);
}

TEST (OutputGain, ScalesMainAndStemsAlike)
{
    // Ceiling off so the gain is seen linearly; the same note at 0 dB and -6 dB.
    const auto renderAt = [] (float trimDb) {
        ProcessorRig rig (48000.0);
        rig.set ("softClipOn", 0.0f);
        rig.set ("outTrim", trimDb);
        return rig.render (24000, 512, { noteOn (0, 40) });
    };
    auto full = renderAt (0.0f);
    auto trimmed = renderAt (-6.0f);
    const double expected = std::pow (10.0, -6.0 / 20.0);
    for (int channel : { 0, 2, 4 })
    {
        const double a = velkhorn::test::rms (full.channels[channel], 4800);
        const double b = velkhorn::test::rms (trimmed.channels[channel], 4800);
        if (a <= 1e-6)
        {
            continue; // a path that does not sound at these settings
        }
        EXPECT_NEAR (b / a, expected, 1e-4) << channel;
    }
}

TEST (Buses, OutputAloneCarriesTheSameMix)
{
    // Stems disabled (the standalone layout): the main mix does not change.
    ProcessorRig withStems (48000.0, true);
    ProcessorRig mainOnly (48000.0, false);
    auto a = withStems.render (20000, 512, phrase());
    auto b = mainOnly.render (20000, 512, phrase());
    EXPECT_EQ (a.mainLeft(), b.mainLeft());
    EXPECT_EQ (a.mainRight(), b.mainRight());
}
} // namespace

// The pitch a held note sounds at, measured on the main output, with the sub
// carrying the fundamental; and pitch bend by the bend range.
#include "ProcessorRig.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velkhorn::test;
using velkhorn::test::fundamentalFrequency;

namespace
{
double noteHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

struct FundamentalCase
{
    const char* name;
    int note;
    bool octaveDown;
    int subWave; // 0 sine, 1 triangle
};

class HeldNoteFundamental : public ::testing::TestWithParam<FundamentalCase> {};

TEST_P (HeldNoteFundamental, IsTheNoteFrequencyOnOutput)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    rig.set ("subOct", c.octaveDown ? 1.0f : 0.0f);
    rig.set ("subWave", (float) c.subWave);
    rig.set ("glideTime", 0.0f);

    const long length = 48000 + 24000;
    auto out = rig.render (length, 512, { noteOn (100, c.note) });

    // Half a second in, well past attack and decay: one second of the held note.
    const auto held = slice (out.mainLeft(), 24000, (size_t) length);
    const double expected = noteHz (c.note) / (c.octaveDown ? 2.0 : 1.0);
    const double measured = fundamentalFrequency (held, 48000.0);
    EXPECT_NEAR (measured / expected, 1.0, 2e-4) << "expected " << expected << " Hz, measured " << measured;
}

INSTANTIATE_TEST_SUITE_P (Table, HeldNoteFundamental, ::testing::Values (
    FundamentalCase { "e1", 28, false, 0 },
    FundamentalCase { "a1", 33, false, 0 },
    FundamentalCase { "c2", 36, false, 1 },
    FundamentalCase { "g2", 43, false, 0 },
    FundamentalCase { "a3", 57, false, 1 },
    FundamentalCase { "c5", 72, false, 0 },
    FundamentalCase { "e1OctaveDown", 28, true, 0 },
    FundamentalCase { "c2OctaveDown", 36, true, 1 },
    FundamentalCase { "a3OctaveDown", 57, true, 0 },
    FundamentalCase { "c5OctaveDown", 72, true, 1 }), velkhorn::test::caseName);

struct BendCase
{
    const char* name;
    int note;
    float rangeSemitones;
    double bend; // -1..1 of the range
};

class PitchBend : public ::testing::TestWithParam<BendCase> {};

TEST_P (PitchBend, MovesByTheBendRangeInSemitones)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0);
    rig.set ("bendRange", c.rangeSemitones);
    rig.set ("glideTime", 0.0f);

    const long length = 48000 * 2;
    auto out = rig.render (length, 256, { noteOn (0, c.note), pitchBend (48000, c.bend) });

    const auto before = slice (out.mainLeft(), 12000, 48000);
    const auto after = slice (out.mainLeft(), 48000 + 12000, (size_t) length);
    // A bend value of +1 is 8191/8192 of the range (the wheel's top is one step short).
    const double bendAmount = c.bend > 0.0 ? c.bend * 8191.0 / 8192.0 : c.bend;
    const double expectedRatio = std::pow (2.0, bendAmount * c.rangeSemitones / 12.0);
    const double ratio = fundamentalFrequency (after, 48000.0) / fundamentalFrequency (before, 48000.0);
    EXPECT_NEAR (12.0 * std::log2 (ratio), 12.0 * std::log2 (expectedRatio), 0.005);
}

INSTANTIATE_TEST_SUITE_P (Table, PitchBend, ::testing::Values (
    BendCase { "downTwo", 45, 2.0f, -1.0 },
    BendCase { "upTwo", 40, 2.0f, 1.0 },
    BendCase { "downTwelve", 52, 12.0f, -1.0 },
    BendCase { "upSeven", 33, 7.0f, 1.0 },
    BendCase { "halfDownTwentyFour", 60, 24.0f, -0.5 }), velkhorn::test::caseName);
} // namespace

/*
 * Checks how applyModulation() turns bases, sources and a flat table of depths into final values,
 * along with the glide, damping and pitch functions used beside it. For a target, depth times
 * source is summed over the sources, added to the base and only then clamped. The reported offset
 * is the clamped value minus the base, so it shrinks near a limit. The table tests start from zero
 * depths and set a single one, which ties any change to one source.
 */
#include "processor/engine/modulation/ModulationMatrix.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace velkhorn::engine;

namespace
{
// The empty braces value-initialise the array, so the depths start at 0 and not at indeterminate
// values.
std::array<double, modulationDepthCount> noDepths()
{
    return {};
}

// Depths lie source by source, four targets to a source: source 1 with target 2 gives index 6.
size_t depthIndex (int source, int target)
{
    return (size_t) (source * 4 + target);
}

struct CutoffCase
{
    const char* name;
    double cutoffSemis;
    double keytrack;
    double pitch;
    double envDepth; // semitones
    double envelope;
    double sampleRate;
    // The note before the limits in Hz apply, so it may lie far above what the filter is given.
    double expectedNote;
    double expectedOffset;
};

class CutoffModulation : public ::testing::TestWithParam<CutoffCase> {};

TEST_P (CutoffModulation, NoteHzAndOffset)
{
    const auto& c = GetParam();
    auto depths = noDepths();
    depths[depthIndex (envelopeSource, cutoffTarget)] = c.envDepth;
    ModulationBases bases;
    bases.cutoffSemis = c.cutoffSemis;
    bases.keytrack = c.keytrack;
    ModulationSources sources;
    sources.envelope = c.envelope;

    const auto r = applyModulation (depths.data(), bases, sources, c.pitch, c.sampleRate);
    EXPECT_NEAR (r.cutoffNote, c.expectedNote, 1e-9);
    // std::clamp needs its bounds in order. Below a rate of about 22 Hz, 45 % of the rate is less
    // than 10 Hz, and std::min keeps the lower bound from passing the upper one.
    const double hz = std::clamp (noteToHz (c.expectedNote), std::min (10.0, 0.45 * c.sampleRate), 0.45 * c.sampleRate);
    // The tolerance is relative, because the frequencies span several octaves.
    EXPECT_NEAR (r.cutoffHz, hz, 1e-9 * hz);
    EXPECT_NEAR (r.offsets[cutoffTarget], c.expectedOffset, 1e-9);
}

// The rows fit 36 + keytrack * (pitch - 36) + control, with the control held to -12..60 semitones.
// Full tracking of note 40 with a control of 24 gives 64; double tracking of note 48 with 0 gives
// 36 + 24 = 60. The envelope row adds 12 * 0.5 = 6. Where the base already sits at a limit the
// offset is 0, since 60 + 60 is held at 60. The last row keeps note 180 although its frequency
// stops at the ceiling.
INSTANTIATE_TEST_SUITE_P (Table, CutoffModulation, ::testing::Values (
    CutoffCase { "noKeytrackIsNote60ForLowNote", 24, 0.0, 28, 0, 0, 48000, 60, 0 },
    CutoffCase { "noKeytrackIsNote60ForHighNote", 24, 0.0, 80, 0, 0, 48000, 60, 0 },
    CutoffCase { "fullKeytrackFollowsNote", 24, 1.0, 40, 0, 0, 48000, 64, 0 },
    CutoffCase { "doubleKeytrack", 0, 2.0, 48, 0, 0, 48000, 60, 0 },
    CutoffCase { "envelopeAddsSemitones", 12, 1.0, 40, 12, 0.5, 48000, 58, 6 },
    CutoffCase { "clampedSixtyAboveTrackedNote", 60, 1.0, 40, 60, 1.0, 48000, 100, 0 },
    CutoffCase { "clampedTwelveBelowTrackedNote", -12, 1.0, 40, -60, 1.0, 48000, 28, 0 },
    CutoffCase { "hzCeilingAt44k1", 60, 1.0, 120, 0, 0, 44100, 180, 0 }), velkhorn::test::caseName);

TEST (CutoffModulation, NeverAboveFortyFivePercentOfTheRate)
{
    auto depths = noDepths();
    depths[depthIndex (lfoSource, cutoffTarget)] = 24;
    ModulationBases bases;
    bases.cutoffSemis = 60;
    ModulationSources sources;
    sources.lfo = 1.0;
    const auto r = applyModulation (depths.data(), bases, sources, 127.0 + 24.0, 44100.0);
    // 0.45 * 44100 = 19845. The control sum of 60 + 24 was already held at 60 before this limit in
    // Hz.
    EXPECT_EQ (r.cutoffHz, 19845.0);
    // The knob's ring shows the control range limit: 60 - 60 = 0.
    EXPECT_EQ (r.offsets[cutoffTarget], 0.0);
}

struct TargetCase
{
    const char* name;
    int source;
    int target;
    double depth;
    double sourceValue;
    double expectedValue; // position or resonance 0..1; drive in dB
    // For drive this is a fraction of the 36 dB range, not a number of dB.
    double expectedOffset;
};

class TargetModulation : public ::testing::TestWithParam<TargetCase> {};

TEST_P (TargetModulation, ValueAndOffsetAfterClamp)
{
    const auto& c = GetParam();
    auto depths = noDepths();
    depths[depthIndex (c.source, c.target)] = c.depth;
    ModulationBases bases;
    bases.position = 0.25;
    bases.resonance = 0.2;
    bases.driveDb = 12.0;
    // The conditional below selects one member to assign to. The other two sources cannot matter,
    // as their depths are zero.
    ModulationSources sources;
    (c.source == lfoSource ? sources.lfo : c.source == envelopeSource ? sources.envelope : sources.wheel) = c.sourceValue;

    const auto r = applyModulation (depths.data(), bases, sources, 45.0, 48000.0);
    // Any target other than position and resonance is read as drive, so a cutoff row does not fit
    // this table.
    const double value = c.target == positionTarget ? r.position : c.target == resonanceTarget ? r.resonance : r.driveDb;
    EXPECT_NEAR (value, c.expectedValue, 1e-12);
    EXPECT_NEAR (r.offsets[c.target], c.expectedOffset, 1e-12);
}

// Bases are 0.25, 0.2 and 12 dB. Position 0.25 + 0.5 * -0.3 = 0.1, an offset of -0.15. The wheel
// asks for 1.25, is held at 1 and reports 0.75, not its full depth of 1. Drive depth scales by 36
// dB: 12 + 0.25 * 36 = 21, while 12 + 36 = 48 is held at 36 and reports 24 / 36.
INSTANTIATE_TEST_SUITE_P (Table, TargetModulation, ::testing::Values (
    TargetCase { "lfoToPositionDown", lfoSource, positionTarget, 0.5, -0.3, 0.1, -0.15 },
    TargetCase { "wheelToPositionClampsAtOne", wheelSource, positionTarget, 1.0, 1.0, 1.0, 0.75 },
    TargetCase { "envToPositionClampsAtZero", envelopeSource, positionTarget, -1.0, 1.0, 0.0, -0.25 },
    TargetCase { "envToResonance", envelopeSource, resonanceTarget, 0.5, 0.5, 0.45, 0.25 },
    TargetCase { "lfoToResonanceClampsAtZero", lfoSource, resonanceTarget, 1.0, -1.0, 0.0, -0.2 },
    TargetCase { "wheelToDriveIsFractionOf36Db", wheelSource, driveTarget, 0.25, 1.0, 21.0, 0.25 },
    TargetCase { "lfoToDriveClampsAt36Db", lfoSource, driveTarget, 1.0, 1.0, 36.0, 24.0 / 36.0 },
    TargetCase { "envToDriveClampsAtZero", envelopeSource, driveTarget, -1.0, 1.0, 0.0, -12.0 / 36.0 }), velkhorn::test::caseName);

TEST (Modulation, DepthsAddBeforeTheClamp)
{
    auto depths = noDepths();
    depths[depthIndex (lfoSource, positionTarget)] = 1.0;
    depths[depthIndex (envelopeSource, positionTarget)] = -1.0;
    ModulationBases bases;
    bases.position = 0.5;
    ModulationSources sources;
    sources.lfo = 1.0;
    sources.envelope = 1.0;
    const auto r = applyModulation (depths.data(), bases, sources, 45.0, 48000.0);
    // Clamping after the first depth would turn 1.5 into 1, and the second would then bring it to
    // 0.
    EXPECT_DOUBLE_EQ (r.position, 0.5); // +1 and -1 cancel; clamping each first would not
}

TEST (Modulation, AllDepthsZeroGiveZeroOffsets)
{
    const auto depths = noDepths();
    // The sources are non-zero, so zero offsets have to come from the depths.
    ModulationSources sources { 0.7, 0.9, 1.0 };
    const auto r = applyModulation (depths.data(), ModulationBases {}, sources, 33.0, 48000.0);
    for (double offset : r.offsets)
        EXPECT_EQ (offset, 0.0);
}

TEST (Modulation, BadNumbersLandInsideTheRanges)
{
    auto depths = noDepths();
    depths[depthIndex (lfoSource, cutoffTarget)] = std::numeric_limits<double>::quiet_NaN();
    depths[depthIndex (lfoSource, resonanceTarget)] = std::numeric_limits<double>::infinity();
    ModulationSources sources;
    sources.lfo = 1.0;
    const auto r = applyModulation (depths.data(), ModulationBases {}, sources, 45.0, 48000.0);
    EXPECT_TRUE (std::isfinite (r.cutoffHz));
    EXPECT_GE (r.cutoffHz, 10.0);
    // An infinite depth has to stop at the upper limit; a NaN result would fail this comparison as
    // well.
    EXPECT_LE (r.resonance, 1.0);
}

//==============================================================================
TEST (Glide, ZeroTimeJumpsAtOnce)
{
    // A coefficient of 1 covers the whole distance in one step. Zero or negative times and a zero
    // sample rate lead to it, so they mean a jump.
    EXPECT_EQ (glideCoefficientFor (0.0, 48000.0), 1.0);
    EXPECT_EQ (glideCoefficientFor (-5.0, 48000.0), 1.0);
    EXPECT_EQ (glideCoefficientFor (100.0, 0.0), 1.0);
    EXPECT_EQ (glideStep (40.0, 52.0, 1.0), 52.0);
}

TEST (Glide, HundredMillisecondsCoverNinetyPercent)
{
    const double k = glideCoefficientFor (100.0, 48000.0);
    double note = 40.0;
    for (int i = 0; i < 4800; ++i)
        note = glideStep (note, 52.0, k);
    // 100 ms are 4800 samples, and 90 % of the 12 semitones is 10.8, hence 40 + 10.8 = 50.8.
    EXPECT_NEAR (note, 50.8, 0.01);
}

TEST (Glide, LandsExactlyOnTarget)
{
    const double k = glideCoefficientFor (20.0, 48000.0);
    double note = 40.0;
    int steps = 0;
    // A step that only takes a share of the distance leaves a remainder, and rounding can stall it
    // just short of the target. Reaching 52.0 exactly therefore needs the last gap to be closed
    // outright; the step limit ends the loop if it is not.
    while (note != 52.0 && steps < 100000)
    {
        note = glideStep (note, 52.0, k);
        ++steps;
    }
    EXPECT_EQ (note, 52.0);
    EXPECT_LT (steps, 100000);
}

struct DampingCase
{
    const char* name;
    double resonance;
    double expected;
    double tolerance;
};

class ResonanceDamping : public ::testing::TestWithParam<DampingCase> {};

TEST_P (ResonanceDamping, Law)
{
    const auto& c = GetParam();
    EXPECT_NEAR (resonanceDamping (c.resonance), c.expected, c.tolerance);
}

// Damping falls as resonance rises and changes sign between 0.8 and 0.9; below zero an oscillation
// grows instead of dying away. The end points must match almost to the last bit, the rows between
// them to about four decimals.
INSTANTIATE_TEST_SUITE_P (Table, ResonanceDamping, ::testing::Values (
    DampingCase { "none", 0.0, 2.0, 1e-15 },
    DampingCase { "half", 0.5, 0.4998, 1e-4 },
    DampingCase { "high", 0.8, 0.0699, 1e-4 },
    DampingCase { "selfOscillating", 0.9, -0.0058, 1e-4 },
    DampingCase { "full", 1.0, -0.06, 1e-15 }), velkhorn::test::caseName);

TEST (Pitch, NoteToHz)
{
    EXPECT_DOUBLE_EQ (noteToHz (69.0), 440.0);
    // Twelve semitones below 69 is one octave, so the frequency halves.
    EXPECT_DOUBLE_EQ (noteToHz (57.0), 220.0);
    EXPECT_NEAR (noteToHz (60.0), 261.6255653005986, 1e-9);
}
} // namespace

namespace
{
/** |a - b| in units in the last place of b. */
double unitsApart (double a, double b)
{
    // The distance from b to the next larger double is one unit, which makes the error comparable
    // across magnitudes.
    return std::abs (a - b) / std::abs (std::nextafter (b, INFINITY) - b);
}

// The quick 2^x the shipped engine's pitch and cutoff take: within a few units in the last place
// of std::exp2 over every note and far beyond, and std::exp2's own answer where it hands over.
TEST (QuickExp2, StaysWithinAFewUnitsInTheLastPlaceOfExp2)
{
    double worst = 0.0;
    // Results from 2^-1000 to 2^1000 stay within the normal range of a double, so the unit is
    // finite and non-zero.
    for (double x = -1000.0; x <= 1000.0; x += 0.0137)
        worst = std::max (worst, unitsApart (quickExp2 (x), std::exp2 (x)));
    for (double note = -20.0; note <= 160.0; note += 0.001)
    {
        // The same exponent that turns a note into Hz, sampled more finely than the wide sweep
        // above.
        const double x = (note - 69.0) / 12.0;
        worst = std::max (worst, unitsApart (quickExp2 (x), std::exp2 (x)));
    }
    EXPECT_LE (worst, 4.0);
    EXPECT_EQ (quickExp2 (0.0), 1.0);
    // Whole exponents must come out exact, without the few units allowed above.
    EXPECT_EQ (quickExp2 (5.0), 32.0);
    EXPECT_EQ (quickExp2 (-3.0), 0.125);
    // 2^2000 overflows to infinity and 2^-2000 underflows to 0; both must match std::exp2.
    EXPECT_EQ (quickExp2 (2000.0), std::exp2 (2000.0));
    EXPECT_EQ (quickExp2 (-2000.0), std::exp2 (-2000.0));
    EXPECT_TRUE (std::isnan (quickExp2 (std::numeric_limits<double>::quiet_NaN())));
}

TEST (NoteToHzCache, FollowsTheNoteInBothForms)
{
    for (const bool quick : { false, true })
    {
        NoteToHzCache hzOf;
        hzOf.quick = quick;
        // Repeated notes exercise the remembered result, changed ones its replacement, and the
        // return to 69 shows that no older result is served.
        for (const double note : { 69.0, 69.0, 57.0, 81.5, 81.5, 69.0 })
            EXPECT_NEAR (hzOf (note), noteToHz (note), 1e-12 * noteToHz (note)) << note << (quick ? " quick" : "");
        // Note 69 has exponent 0, so 440 is exact in both forms.
        EXPECT_EQ (hzOf (69.0), 440.0);
    }
}
} // namespace

// The grind lanes' wavetable reads give what the voice's own reader gives: every kernel this
// processor runs (the SSE2 one always), for all seven voices at once, across the whole cycle
// (the taps that wrap round its ends included), at frame morphs and mip levels from the
// lowest to the clamped top, and the reader's guards: a phase outside 0..1 is folded, a phase
// that is not finite and a frequency that is not finite or not above 0 read 0, as do the
// lanes past the voice count, a missing bank and a rate of 0.
#include "SharedBank.h"
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/WavetableReader.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace velkhorn::engine;
using velkhorn::test::sharedBank;

constexpr double rate = 48000.0;
constexpr int lanes = GrindLaneState::laneCount;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Kernel
{
    const char* name;
    velkhorn::engine::ReadVoices read;
};

std::vector<Kernel> runnableKernels()
{
    std::vector<Kernel> kernels { { "sse2", engineKernels (InstructionSet::sse2).readVoices } };
    if (runsOnThisProcessor (InstructionSet::avx2))
        kernels.push_back ({ "avx2", engineKernels (InstructionSet::avx2).readVoices });
    if (runsOnThisProcessor (InstructionSet::avx512))
        kernels.push_back ({ "avx512", engineKernels (InstructionSet::avx512).readVoices });
    return kernels;
}

WavetableReader readerAt (double position)
{
    WavetableReader reader;
    reader.bank = &sharedBank();
    reader.sampleRate = rate;
    reader.position = position;
    return reader;
}

/** The shared part of a sample's reads, as the lane renderer sets it up from the reader. */
GrindTableRead tableFor (const WavetableReader& reader)
{
    GrindTableRead t;
    if (reader.bank == nullptr || reader.bank->frameCount <= 0)
        return t;
    t.samples = reader.bank->samples.data();
    t.frames = reader.bank->frameCount;
    const double e = (double) (t.frames - 1) * std::clamp (reader.position, 0.0, 1.0);
    t.frameA = (int) e;
    t.frameB = std::min (t.frames - 1, t.frameA + 1);
    t.mix = e - (double) t.frameA;
    t.sampleRate = reader.sampleRate;
    return t;
}

/** The played frequency's mip level before its clamp, as the lane renderer has it. */
double playedLevel (double playedHz)
{
    return playedHz > 0.0 ? std::log2 (1023.0 * playedHz / (rate * 0.5)) + 1.0 : 0.0;
}

/** Seven voices detuned around f0 (ratios 2^(s cents / 1200), s = 0, -1, +1, -2, ...). */
struct Voices
{
    double ratios[lanes] {};

    Voices (double cents)
    {
        const int slots[7] = { 0, -1, 1, -2, 2, -3, 3 };
        for (int k = 0; k < 7; ++k)
            ratios[k] = std::pow (2.0, slots[k] * cents / 1200.0);
    }

    GrindVoiceReads at (const double* phases, double f0, int count) const
    {
        GrindVoiceReads r {};
        for (int k = 0; k < count; ++k)
        {
            r.phase[k] = phases[k];
            r.frequencyHz[k] = f0 * ratios[k];
            r.level[k] = playedLevel (f0) + (k > 0 ? std::log2 (ratios[k]) : 0.0);
        }
        return r;
    }
};

struct SweepCase
{
    const char* name;
    double position;
    double f0;
    double cents;
};

class GrindReadSweep : public ::testing::TestWithParam<SweepCase> {};

// Every phase step of the cycle (and points just beside each table sample) for all seven
// voices, each kernel against the reader, to rounding, and against the SSE2 kernel, to the bit.
TEST_P (GrindReadSweep, MatchesTheReaderAcrossTheCycle)
{
    const auto& c = GetParam();
    const WavetableReader reader = readerAt (c.position);
    const GrindTableRead table = tableFor (reader);
    const Voices voices (c.cents);
    for (const auto& kernel : runnableKernels())
    {
        double worst = 0.0;
        int differing = 0;
        for (int step = 0; step < 3 * WavetableBank::cycleLength; ++step)
        {
            double phases[lanes];
            for (int k = 0; k < 7; ++k)
            {
                const double p = (double) step / (3.0 * WavetableBank::cycleLength) + 0.1372 * k;
                phases[k] = p - std::floor (p);
            }
            // Right on a sample point and a hair either side of the cycle's ends.
            if (step == 0)
            {
                phases[1] = std::nextafter (1.0, 0.0);
                phases[2] = std::nextafter (0.0, 1.0);
            }
            const GrindVoiceReads r = voices.at (phases, c.f0, 7);
            alignas (64) double out[lanes], twoLanes[lanes];
            kernel.read (table, r, out, 7);
            runnableKernels().front().read (table, r, twoLanes, 7);
            for (int k = 0; k < 7; ++k)
            {
                worst = std::max (worst, std::abs (out[k] - reader.read (r.phase[k], r.frequencyHz[k])));
                // Every register width does the same operations in the same order on each lane.
                differing += out[k] != twoLanes[k] ? 1 : 0;
            }
            EXPECT_EQ (out[7], 0.0) << kernel.name;
        }
        EXPECT_LT (worst, 1.0e-12) << kernel.name;
        EXPECT_EQ (differing, 0) << kernel.name << " differs from the SSE2 read";
    }
}

// One to six voices, which the wider kernels read in registers of two or four (fewer lanes
// than all seven take): each kernel's reads are the SSE2 kernel's to the bit, across the cycle.
TEST_P (GrindReadSweep, FewerVoicesReadAsTheTwoLaneKernelDoes)
{
    const auto& c = GetParam();
    const GrindTableRead table = tableFor (readerAt (c.position));
    const Voices voices (c.cents);
    for (const auto& kernel : runnableKernels())
        for (int count = 1; count < 7; ++count)
        {
            int differing = 0;
            for (int step = 0; step < 3 * WavetableBank::cycleLength; step += 5)
            {
                double phases[lanes];
                for (int k = 0; k < 7; ++k)
                {
                    const double p = (double) step / (3.0 * WavetableBank::cycleLength) + 0.2913 * k;
                    phases[k] = p - std::floor (p);
                }
                const GrindVoiceReads r = voices.at (phases, c.f0, count);
                alignas (64) double out[lanes], twoLanes[lanes];
                kernel.read (table, r, out, count);
                runnableKernels().front().read (table, r, twoLanes, count);
                for (int k = 0; k < lanes; ++k)
                    differing += out[k] != twoLanes[k] ? 1 : 0;
            }
            EXPECT_EQ (differing, 0) << kernel.name << " differs from the SSE2 read at " << count << " voices";
        }
}

INSTANTIATE_TEST_SUITE_P (GrindReads, GrindReadSweep,
                          ::testing::Values (SweepCase { "SawLowNoDetune", 0.0, 41.2, 0.0 },
                                             SweepCase { "MorphMidDetuned", 0.4, 110.0, 25.0 },
                                             SweepCase { "LastFrameHigh", 1.0, 2500.0, 50.0 },
                                             SweepCase { "MorphAboveTheTopLevel", 0.77, 19000.0, 100.0 },
                                             // Some voices clamped to the top level, some crossfading below it.
                                             SweepCase { "MorphAcrossTheTopLevel", 0.6, 12000.0, 100.0 },
                                             SweepCase { "MorphBelowTheLowestLevel", 0.2, 3.0, 10.0 }), velkhorn::test::caseName);

struct GuardCase
{
    const char* name;
    double phase;
    bool ownFrequency; // else frequencyHz replaces the voice's own
    double frequencyHz;
};

class GrindReadGuards : public ::testing::TestWithParam<GuardCase> {};

// One voice with an odd phase or frequency among six plain ones: it reads what the reader
// gives (0 or the folded phase), and its neighbours are untouched.
TEST_P (GrindReadGuards, OddVoiceReadsAsTheReaderDoes)
{
    const auto& c = GetParam();
    const WavetableReader reader = readerAt (0.4);
    const double f0 = 110.0;
    const GrindTableRead table = tableFor (reader);
    const Voices voices (20.0);
    for (const auto& kernel : runnableKernels())
        for (int odd = 0; odd < 7; ++odd)
        {
            double phases[lanes] { 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 0.95 };
            phases[odd] = c.phase;
            GrindVoiceReads r = voices.at (phases, f0, 7);
            if (! c.ownFrequency)
                r.frequencyHz[odd] = c.frequencyHz;
            alignas (64) double out[lanes];
            kernel.read (table, r, out, 7);
            for (int k = 0; k < 7; ++k)
            {
                const double expected = reader.read (r.phase[k], r.frequencyHz[k]);
                if (expected == 0.0)
                    EXPECT_EQ (out[k], 0.0) << kernel.name << " voice " << k;
                else
                    EXPECT_NEAR (out[k], expected, 1.0e-12) << kernel.name << " voice " << k << " of " << odd;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (GrindReads, GrindReadGuards,
                          ::testing::Values (GuardCase { "NegativePhase", -0.3, true, 0.0 },
                                             GuardCase { "PhaseAboveOne", 2.75, true, 0.0 },
                                             GuardCase { "PhaseOne", 1.0, true, 0.0 },
                                             GuardCase { "TinyNegativePhase", -1.0e-20, true, 0.0 },
                                             GuardCase { "NaNPhase", nan, true, 0.0 },
                                             GuardCase { "InfinitePhase", -inf, true, 0.0 },
                                             GuardCase { "ZeroFrequency", 0.3, false, 0.0 },
                                             GuardCase { "NegativeFrequency", 0.3, false, -55.0 },
                                             GuardCase { "NaNFrequency", 0.3, false, nan },
                                             GuardCase { "InfiniteFrequency", 0.3, false, inf }), velkhorn::test::caseName);

// A voice that is not live but carries the top mip level, among voices that crossfade just
// below it: it reads 0, the others read as the reader does, and no read reaches past the
// table for the voice the crossfade does not take (the sanitizers' build sees one that does).
TEST (GrindReads, SilentVoiceAtTheTopLevelReadsZero)
{
    const WavetableReader reader = readerAt (0.6);
    const GrindTableRead table = tableFor (reader);
    const Voices voices (10.0);
    const double phases[lanes] { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 };
    for (const auto& kernel : runnableKernels())
        for (const double frequency : { 0.0, -1.0, nan, inf })
            for (int silent = 0; silent < 7; ++silent)
            {
                GrindVoiceReads r = voices.at (phases, 9000.0, 7);
                r.frequencyHz[silent] = frequency;
                r.level[silent] = (double) (WavetableBank::levelCount - 1);
                alignas (64) double out[lanes];
                kernel.read (table, r, out, 7);
                for (int k = 0; k < 7; ++k)
                    if (k == silent)
                        EXPECT_EQ (out[k], 0.0) << kernel.name << " frequency " << frequency;
                    else
                        EXPECT_NEAR (out[k], reader.read (r.phase[k], r.frequencyHz[k]), 1.0e-12) << kernel.name;
            }
}

// Fewer voices than lanes: the lanes past the count read 0, whatever they hold.
TEST (GrindReads, LanesPastTheCountReadZero)
{
    const WavetableReader reader = readerAt (0.4);
    const GrindTableRead table = tableFor (reader);
    const Voices voices (30.0);
    const double phases[lanes] { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 };
    for (const auto& kernel : runnableKernels())
        for (int count = 1; count <= 7; ++count)
        {
            GrindVoiceReads r = voices.at (phases, 110.0, 7);
            for (int k = count; k < lanes; ++k)
                r.frequencyHz[k] = 0.0;
            alignas (64) double out[lanes];
            std::fill (out, out + lanes, 1.0);
            kernel.read (table, r, out, count);
            for (int k = 0; k < count; ++k)
                EXPECT_NEAR (out[k], reader.read (r.phase[k], r.frequencyHz[k]), 1.0e-12) << kernel.name;
            for (int k = count; k < lanes; ++k)
                EXPECT_EQ (out[k], 0.0) << kernel.name << " count " << count << " lane " << k;
        }
}

// No bank, or a rate of 0: every lane reads 0.
TEST (GrindReads, NoBankOrNoRateReadsZero)
{
    const Voices voices (10.0);
    const double phases[lanes] { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 };
    const GrindVoiceReads r = voices.at (phases, 110.0, 7);
    GrindTableRead noBank;
    GrindTableRead noRate = tableFor (readerAt (0.4));
    noRate.sampleRate = 0.0;
    for (const auto& kernel : runnableKernels())
        for (const auto* table : { &noBank, &noRate })
        {
            alignas (64) double out[lanes];
            std::fill (out, out + lanes, 1.0);
            kernel.read (*table, r, out, 7);
            for (int k = 0; k < lanes; ++k)
                EXPECT_EQ (out[k], 0.0) << kernel.name << " lane " << k;
        }
}
} // namespace

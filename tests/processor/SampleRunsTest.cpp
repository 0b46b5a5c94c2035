// The shipped engine renders the samples between two events as runs: every sample's stages up to
// the grind voices first, then the voices' kernel over the run with each sample's post chain done
// as its voices come out. Where the runs end must not change a single output sample: a render in
// host blocks of one sample (runs of one) and renders in blocks of other sizes give the same
// buses, through note starts, legato changes, a release into silence (where the voices clear)
// and a new note after it, with modulation moving the voices' settings at every sample and the
// host moving the post chain's own settings, which the smoothers then carry across the runs.
// Each sample's cleanup notch pair waits for the next sample's high-pass pair and shares its step:
// a glide the cleanup follows moves both at every sample, and each must keep its own sample's.
// A run's ceilings are stepped across the whole run after its post chains: the same outputs as
// the ceilings a sample at a time, also where a runaway value inside the run clears them.
#include "ProcessorRig.h"
#include "ProcessorTestSupport.h"
#include "support/CaseName.h"
#include "support/ReferenceSettings.h"

#include "processor/engine/EngineStages.h"
#include "processor/engine/SynthEngine.h"
#include "processor/engine/grind/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using velkhorn::test::ParameterSettings;
using velkhorn::test::ProcessorRig;
using velkhorn::test::Render;

namespace
{
struct RunCase
{
    std::string name;
    ParameterSettings settings;
    int blockSize;
    /** Set by the host at changeAt, which starts a block in both renders: the smoothers then
        move the engine's settings at every sample of the runs after it. */
    ParameterSettings changes {};
};

constexpr long changeAt = 2048;

/** The post chain's own settings and the levels before it, all moved at once. */
ParameterSettings movedPostSettings()
{
    return { { "outTrim", -15.0f },   { "chorusOn", 1.0f },     { "chorusDepth", 90.0f },
             { "chorusMix", 70.0f },  { "haasMs", 14.0f },      { "haasLevel", 40.0f },
             { "tiltSubDb", 4.0f },   { "tiltGrindDb", -5.0f }, { "knock", 80.0f },
             { "subLevel", 3.0f },    { "grindLevel", -12.0f }, { "subDrive", 70.0f },
             { "cleanupHz", 300.0f } };
}

std::ostream& operator<< (std::ostream& os, const RunCase& c)
{
    return os << c.name;
}

/** A legato glide the cleanup filter tracks: its high-pass and notch frequencies move at every
    sample of the runs, so a notch pair stepped beside the next sample's high-pass pair must take
    its own sample's frequency and input. */
ParameterSettings glidingCleanup()
{
    return { { "mode", 1.0f }, { "glideTime", 600.0f }, { "glideLegato", 1.0f }, { "cleanupMode", 0.0f } };
}

/** The heavy sound with one voice: cutoff, resonance, position and drive move every sample. */
ParameterSettings modulatedOneVoice()
{
    auto settings = velkhorn::test::heavySettings();
    for (auto& [id, value] : settings)
        if (std::string (id) == "uniVoices")
            value = 1.0f;
    return settings;
}

Render renderPhrase (const ParameterSettings& settings, int blockSize, const ParameterSettings& changes)
{
    ProcessorRig rig;
    velkhorn::test::applyDefaultsAnd (*rig.processor, settings);
    // Let the smoothers settle on the settings before the phrase.
    rig.render (4096, 512);
    const std::vector<velkhorn::test::TimedMidi> events {
        velkhorn::test::noteOn (100, 36),
        velkhorn::test::noteOn (3001, 43),      // legato: the voices keep sounding
        velkhorn::test::noteOff (3001, 36),
        velkhorn::test::pitchBend (4500, 0.5),
        velkhorn::test::noteOff (6000, 43),     // release into silence: the voices clear
        velkhorn::test::noteOn (30000, 31, 60), // and start again from rest
        velkhorn::test::noteOff (33000, 31),
    };
    return rig.render (36000, blockSize, events, [&] (long blockStart, int)
    {
        if (blockStart == changeAt)
            for (const auto& [id, value] : changes)
                rig.set (id, value);
    });
}

class SampleRuns : public ::testing::TestWithParam<RunCase>
{
};

TEST_P (SampleRuns, EndWhereTheyEndWithoutChangingASample)
{
    const auto& c = GetParam();
    ASSERT_TRUE (c.changes.empty() || changeAt % c.blockSize == 0);
    auto bySample = renderPhrase (c.settings, 1, c.changes);
    auto inBlocks = renderPhrase (c.settings, c.blockSize, c.changes);

    double loudest = 0.0;
    for (int channel = 0; channel < 6; ++channel)
    {
        const auto& a = bySample.channels[channel];
        const auto& b = inBlocks.channels[channel];
        ASSERT_EQ (a.size(), b.size());
        size_t differing = 0, first = a.size();
        for (size_t i = 0; i < a.size(); ++i)
        {
            loudest = std::max (loudest, std::abs (a[i]));
            if (a[i] != b[i])
            {
                ++differing;
                first = std::min (first, i);
            }
        }
        EXPECT_EQ (differing, 0u) << "channel " << channel << ", first at sample " << first;
    }
    EXPECT_GT (loudest, 0.01) << "the phrase sounds";
}

INSTANTIATE_TEST_SUITE_P (Table, SampleRuns,
                          ::testing::Values (RunCase { "defaultsIn512", {}, 512 },
                                             RunCase { "defaultsIn37", {}, 37 },
                                             RunCase { "modulatedIn512", modulatedOneVoice(), 512 },
                                             RunCase { "modulatedIn100", modulatedOneVoice(), 100 },
                                             RunCase { "glidingCleanupIn64", glidingCleanup(), 64 },
                                             RunCase { "twoVoicesIn512", { { "uniVoices", 2.0f } }, 512 },
                                             RunCase { "movingPostSettingsIn512", modulatedOneVoice(), 512, movedPostSettings() },
                                             RunCase { "heavyIn512", velkhorn::test::heavySettings(), 512 },
                                             RunCase { "heavyMovingPostSettingsIn128", velkhorn::test::heavySettings(), 128,
                                                       movedPostSettings() }),
                          velkhorn::test::caseName);

using velkhorn::engine::EngineFrame;
using velkhorn::engine::GrindRenderer;
using velkhorn::engine::SynthEngine;

/** A NaN where the sub envelope's latency ring is read `after` samples from now (0: the next
    sample): that sample's post chain finds a runaway value on the sub and the main bus. */
void poisonSubEnvelope (SynthEngine& engine, int after)
{
    auto& rings = engine.latencyRings;
    constexpr int slotCount = std::remove_reference_t<decltype (rings)>::slotCount;
    // Each sample writes the slot before `index`, then reads the one before that.
    const int slot = ((rings.index - after - 2) % slotCount + slotCount) % slotCount;
    rings.rings[(size_t) SynthEngine::ringSubEnvelope][(size_t) slot] = std::numeric_limits<double>::quiet_NaN();
}

class RunCeilings : public ::testing::TestWithParam<GrindRenderer>
{
};

/** One engine with the ceilings, one without (whose outputs are the ceilings' inputs: nothing
    else hears the ceilings), rendered in whole runs, a note driven into the ceilings and two
    runaways inside one run; the kernels' ceilings a sample at a time, cleared at each runaway,
    turn the second's outputs into the first's, bit for bit. */
TEST_P (RunCeilings, SteppedAcrossARunAreTheOneSampleCeilingsThroughRunaways)
{
    constexpr int length = 64;
    static_assert (length == velkhorn::engine::GrindRun::capacity, "one render is one run");
    const std::array poisoned { 20, 41 };
    constexpr int poisonedRun = 30;

    SynthEngine withCeilings, without;
    for (auto* engine : { &withCeilings, &without })
    {
        engine->grindRenderer = GetParam();
        engine->prepare (48000.0);
        engine->handleMidi (0x90, 36, 127);
    }
    without.softClipOn = false;
    velkhorn::engine::SmoothedValues values {};
    values[velkhorn::engine::smoothOutTrim] = 12.0;

    const auto& kernels = velkhorn::engine::engineKernelsFor (GetParam());
    auto ceilings = withCeilings.softClippers;
    std::array<EngineFrame, length> clipped {}, open {};
    double loudest = 0.0;
    int clippedSamples = 0;
    for (int run = 0; run < 60; ++run)
    {
        if (run == poisonedRun)
            for (int after : poisoned)
            {
                poisonSubEnvelope (withCeilings, after);
                poisonSubEnvelope (without, after);
            }
        withCeilings.renderSamples (&values, true, run > 0, length, clipped.data());
        without.renderSamples (&values, true, run > 0, length, open.data());

        for (int i = 0; i < length; ++i)
        {
            const auto& in = open[(size_t) i];
            const auto& out = clipped[(size_t) i];
            const auto fields = [] (const EngineFrame& f)
            { return std::array { f.mainLeft, f.mainRight, f.grindLeft, f.grindRight, f.sub }; };
            auto expected = fields (in);
            if (run == poisonedRun && std::find (poisoned.begin(), poisoned.end(), i) != poisoned.end())
            {
                for (auto& ceiling : ceilings)
                    ceiling.clear();
                expected = {};
            }
            else
            {
                kernels.stepCeilings (ceilings.data(), expected.data());
                for (auto& v : expected)
                    v = std::clamp (v, -1.0, 1.0);
            }
            const auto got = fields (out);
            for (size_t k = 0; k < got.size(); ++k)
            {
                loudest = std::max (loudest, std::abs (fields (in)[k]));
                clippedSamples += std::abs (fields (in)[k]) > 1.0 ? 1 : 0;
                ASSERT_EQ (got[k], expected[k]) << "run " << run << ", sample " << i << ", ceiling " << k;
            }
        }
    }
    EXPECT_EQ (without.runawayRecoveries, 2u);
    EXPECT_EQ (withCeilings.runawayRecoveries, 2u);
    EXPECT_GT (loudest, 0.1) << "the note sounds";
    EXPECT_GT (clippedSamples, 0) << "the note reaches the ceilings";
}

std::string kernelName (const ::testing::TestParamInfo<GrindRenderer>& c)
{
    switch (c.param)
    {
        case GrindRenderer::lanesSse2: return "sse2";
        case GrindRenderer::lanesAvx2: return "avx2";
        case GrindRenderer::lanesAvx512: return "avx512";
        case GrindRenderer::lanes: break;
    }
    return "shipped";
}

INSTANTIATE_TEST_SUITE_P (Kernels, RunCeilings,
                          ::testing::ValuesIn (velkhorn::test::runnableLaneRenderers()),
                          kernelName);

/** A setting that moves inside the runs: at every sample, or every `every` samples. */
struct MovingCase
{
    std::string name;
    int smoothed = -1; // the smoothed value that moves (-1: none)
    double from = 0.0, to = 0.0;
    int every = 1;
    GrindRenderer renderer = GrindRenderer::lanes;
    /** Several voices render sample by sample, but for the sub saturator's queue. */
    int voices = 1;
    /** Before this run (-1: none), a runaway value inside it, `poisonAfter` samples on. */
    int poisonRun = -1;
    int poisonAfter = 0;
    /** A second runaway value in the same run, this many samples on (-1: none). */
    int poisonAlsoAfter = -1;
    /** From this run (-1: never) to the next note's, the soft clip off. */
    int softClipOffRun = -1;
    /** The voices' detune in cents, the rate, the note played first and the one after the
        rest, and a glide (from any note, held or not) between them. */
    double detuneCents = 0.0;
    double rate = 48000.0;
    int firstNote = 36;
    int secondNote = 31;
    double glideMs = 0.0;
    /** Above 0: legato glides of this many ms, up to a second note inside the held one and back. */
    double legatoGlideMs = 0.0;
    /** The cleanup tracks the fundamental (with its notch), or stays at its fixed frequency. */
    bool cleanupTrack = true;
    /** Depths set apart from the test's own (on every target from the LFO and the wheel). */
    std::vector<std::pair<int, double>> depths {};
    /** Before this run (-1: none), the mod wheel moves to 100 (its smoother then moves it for
        many runs). */
    int wheelRun = -1;
    /** The smoothed values come as held (one for the whole run) where none moves. */
    bool held = false;
    /** The sub's wave (0 sine, 1 triangle) and octave (2: one down). */
    int subWave = 0;
    int subDivider = 1;
    /** A legato note at run 15 that glides this long (0: none), moving the sub's frequency at
        every sample of the runs. */
    double legatoSlideMs = 0.0;
    /** The chorus switched on (its mix and depth are smoothed values). */
    bool chorusOn = false;
    /** The stereo chorus and the widener on, and both tilts' slopes away from 0. */
    bool effects = false;
    /** Above 0: every run `aloneEvery` of the engine that renders runs is rendered a sample at
        a time instead, after a run (and before the next). */
    int aloneEvery = 0;
};

/** Every target from the LFO and the wheel, with the LFO at 3 Hz. */
std::vector<std::pair<int, double>> lfoAndWheelDepths()
{
    namespace e = velkhorn::engine;
    return { { e::smoothLfoToPos, 0.4 }, { e::smoothLfoToCut, 18.0 }, { e::smoothLfoToRes, 0.3 },
             { e::smoothLfoToDrv, 0.2 }, { e::smoothWheelToPos, -0.5 }, { e::smoothWheelToCut, -24.0 },
             { e::smoothWheelToRes, 0.4 }, { e::smoothWheelToDrv, 0.5 } };
}

std::ostream& operator<< (std::ostream& os, const MovingCase& c)
{
    return os << c.name;
}

class RunsAndSamples : public ::testing::TestWithParam<MovingCase>
{
};

const velkhorn::engine::WavetableBank& builtBank()
{
    static const auto bank = []
    {
        velkhorn::engine::WavetableBank b;
        b.build();
        return b;
    }();
    return bank;
}

/** One engine renders whole runs (renderSamples), one renders the same samples one at a time
    (renderSample, whose stages take every step at once): the same frames, bit for bit, with a
    setting moving inside the runs, through a release into silence and a note from rest. The
    run's own passes (the sub saturator's steps, the table reads of several samples a register,
    the cleanup's and the tilt's coefficients worked out before the kernel, or ahead of several
    voices' samples while they glide toward a held note, through glides, the
    silence after a release and a runaway's recovery at a run's last sample or inside it) must keep in
    step with the samples they stand for. */
TEST_P (RunsAndSamples, GiveTheSameFrames)
{
    namespace e = velkhorn::engine;
    const auto& c = GetParam();
    constexpr int length = 64;
    SynthEngine inRuns, bySample;
    e::SmoothedValues values {};
    values[e::smoothCutoffSemis] = 24.0;
    values[e::smoothKeytrack] = 1.0;
    values[e::smoothRes] = 0.3;
    values[e::smoothEnvToCut] = 12.0;
    values[e::smoothShapeDrive] = 12.0;
    values[e::smoothSubDrive] = 0.5;
    values[e::smoothGrindPos] = 0.3;
    values[e::smoothKnock] = 0.5;
    values[e::smoothUniDetune] = c.detuneCents;
    for (const auto& [index, depth] : c.depths)
        values[(size_t) index] = depth;
    if (c.effects)
    {
        values[e::smoothChorusDepth] = 0.8;
        values[e::smoothChorusMix] = 0.6;
        values[e::smoothHaasMs] = 12.0;
        values[e::smoothHaasLevel] = 0.8;
        values[e::smoothTiltGrindDb] = -4.5;
        values[e::smoothTiltSubDb] = 3.0;
    }
    for (auto* engine : { &inRuns, &bySample })
    {
        engine->grindRenderer = c.renderer;
        engine->glideTimeMs = c.glideMs;
        engine->glideLegatoOnly = c.glideMs == 0.0;
        engine->prepare (c.rate);
        engine->wavetableReader.bank = &builtBank();
        engine->ampEnvelope.releaseMs = engine->subEnvelope.releaseMs = 30.0;
        engine->unisonCount = c.voices;
        engine->updateUnison();
        engine->subWave = c.subWave;
        engine->subDivider = c.subDivider;
        engine->cleanupTrack = c.cleanupTrack;
        engine->chorusOn = c.chorusOn || c.effects;
        if (c.effects)
        {
            engine->chorusStereo = true;
            engine->chorusRateHz = 0.7;
        }
        // Either legato line glides only between tied notes.
        if (const double legatoMs = std::max (c.legatoGlideMs, c.legatoSlideMs); legatoMs > 0.0)
        {
            engine->legatoMode = 1;
            engine->glideLegatoOnly = true;
            engine->glideTimeMs = legatoMs;
            engine->glideCoefficient = e::glideCoefficientFor (legatoMs, c.rate);
        }
        e::setLfoBlockSettings (*engine, 3.0, e::LfoShape::triangle);
        engine->handleMidi (0x90, c.firstNote, 127);
    }

    std::array<e::SmoothedValues, length> ramp;
    std::array<EngineFrame, length> runFrames {};
    double loudestSub = 0.0, loudestGrind = 0.0;
    for (int run = 0; run < 90; ++run)
    {
        if (c.legatoGlideMs > 0.0 && (run == 8 || run == 18))
            for (auto* engine : { &inRuns, &bySample })
                engine->handleMidi (run == 8 ? 0x90 : 0x80, 48, 100);
        if (run == 15 && c.legatoSlideMs > 0.0)
            for (auto* engine : { &inRuns, &bySample })
            {
                engine->handleMidi (0x90, 43, 100);
                engine->handleMidi (0x80, c.firstNote, 0);
            }
        if (run == 30)
            for (auto* engine : { &inRuns, &bySample })
                engine->handleMidi (0x80, c.legatoSlideMs > 0.0 ? 43 : c.firstNote, 0);
        if (run == 60)
            for (auto* engine : { &inRuns, &bySample })
                engine->handleMidi (0x90, c.secondNote, 90);
        if (run == c.wheelRun)
            for (auto* engine : { &inRuns, &bySample })
                engine->handleMidi (0xB0, 1, 100);
        if (run == c.poisonRun)
            for (auto* engine : { &inRuns, &bySample })
            {
                poisonSubEnvelope (*engine, c.poisonAfter);
                if (c.poisonAlsoAfter >= 0)
                    poisonSubEnvelope (*engine, c.poisonAlsoAfter);
            }
        if (run == c.softClipOffRun || run == 60)
            for (auto* engine : { &inRuns, &bySample })
                engine->softClipOn = run != c.softClipOffRun;
        for (int i = 0; i < length; ++i)
        {
            ramp[(size_t) i] = values;
            if (c.smoothed >= 0)
            {
                const int step = (run * length + i) / c.every;
                const double phase = (double) (step % 97) / 96.0;
                ramp[(size_t) i][(size_t) c.smoothed] = c.from + (c.to - c.from) * phase;
            }
        }
        const bool held = c.held && c.smoothed < 0;
        if (c.aloneEvery > 0 && run % c.aloneEvery == c.aloneEvery - 1)
            for (int i = 0; i < length; ++i)
                runFrames[(size_t) i] = inRuns.renderSample (ramp[(size_t) i], false);
        else
            inRuns.renderSamples (ramp.data(), held, held && run > 0, length, runFrames.data());
        for (int i = 0; i < length; ++i)
        {
            const auto expected = bySample.renderSample (ramp[(size_t) i], false);
            const auto& got = runFrames[(size_t) i];
            const auto fields = [] (const EngineFrame& f)
            { return std::array { f.mainLeft, f.mainRight, f.grindLeft, f.grindRight, f.sub }; };
            loudestSub = std::max (loudestSub, std::abs (expected.sub));
            loudestGrind = std::max (loudestGrind, std::abs (expected.grindLeft));
            ASSERT_EQ (fields (got), fields (expected)) << "run " << run << ", sample " << i;
        }
    }
    EXPECT_GT (loudestSub, 0.01) << "the sub sounds";
    EXPECT_GT (loudestGrind, 0.01) << "the grind voice sounds";
    EXPECT_EQ (inRuns.runawayRecoveries, (c.poisonRun >= 0 ? 1u : 0u) + (c.poisonAlsoAfter >= 0 ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P (
    Table, RunsAndSamples,
    ::testing::Values (MovingCase { "held" }, MovingCase { "subDriveEverySample", velkhorn::engine::smoothSubDrive, 0.0, 1.2 },
                       MovingCase { "subDriveEveryFifthSample", velkhorn::engine::smoothSubDrive, 0.1, 0.9, 5 },
                       MovingCase { "positionEverySample", velkhorn::engine::smoothGrindPos, 0.0, 1.0 },
                       MovingCase { "positionEveryThirdSample", velkhorn::engine::smoothGrindPos, 0.0, 1.0, 3 },
                       MovingCase { "dropEveryFourthSample", velkhorn::engine::smoothGrindDrop, 0.0, 12.0, 4 },
                       MovingCase { "subLevelEverySample", velkhorn::engine::smoothSubLevel, -12.0, 6.0 },
                       MovingCase { "heldOnSse2", -1, 0.0, 0.0, 1, GrindRenderer::lanesSse2 },
                       MovingCase { .name = "lfoAndWheelHeld", .depths = lfoAndWheelDepths(), .wheelRun = 10, .held = true },
                       // Held values through what a held chunk's samples do not ask again: a drop
                       // at each note start that ends inside a chunk, a gliding pitch, the
                       // triangle sub an octave down.
                       MovingCase { .name = "dropAtEachNoteHeld", .depths = { { velkhorn::engine::smoothGrindDrop, 12.0 } },
                                    .held = true },
                       MovingCase { .name = "legatoGlideHeld", .legatoGlideMs = 90.0, .held = true },
                       MovingCase { .name = "triangleSubOctaveDownHeld", .held = true, .subWave = 1, .subDivider = 2 },
                       MovingCase { .name = "lfoAndWheelHeldOnSse2", .renderer = GrindRenderer::lanesSse2,
                                    .depths = lfoAndWheelDepths(), .wheelRun = 10, .held = true },
                       MovingCase { .name = "lfoToCutoffEverySample", .smoothed = velkhorn::engine::smoothLfoToCut, .from = -24.0,
                                    .to = 36.0, .depths = lfoAndWheelDepths(), .wheelRun = 10 },
                       MovingCase { .name = "envToResonanceEverySecondSample", .smoothed = velkhorn::engine::smoothEnvToRes,
                                    .from = -0.5, .to = 1.0, .every = 2, .depths = lfoAndWheelDepths() },
                       MovingCase { .name = "wheelToDriveEverySampleOnSse2", .smoothed = velkhorn::engine::smoothWheelToDrv,
                                    .from = -1.0, .to = 1.0, .renderer = GrindRenderer::lanesSse2, .depths = lfoAndWheelDepths(),
                                    .wheelRun = 5 },
                       // The resonance moving while the drive stands, and the other way round.
                       MovingCase { .name = "envToResonanceEverySampleDriveHeld", .smoothed = velkhorn::engine::smoothEnvToRes,
                                    .from = -0.5, .to = 1.0 },
                       MovingCase { .name = "driveEverySecondSampleResonanceHeld", .smoothed = velkhorn::engine::smoothShapeDrive,
                                    .from = 0.0, .to = 24.0, .every = 2, .depths = { { velkhorn::engine::smoothShapeMix, 1.0 } } },
                       // The shaper's and the filter's own settings, each alone, moving at some
                       // samples of a run and standing at others.
                       MovingCase { .name = "shaperMixEverySeventhSample", .smoothed = velkhorn::engine::smoothShapeMix,
                                    .from = 0.2, .to = 1.0, .every = 7 },
                       MovingCase { .name = "shaperBiasEveryThirdSampleOnSse2", .smoothed = velkhorn::engine::smoothShapeBias,
                                    .from = -0.6, .to = 0.6, .every = 3, .renderer = GrindRenderer::lanesSse2,
                                    .depths = { { velkhorn::engine::smoothShapeMix, 1.0 } } },
                       MovingCase { .name = "filterDriveEveryFifthSample", .smoothed = velkhorn::engine::smoothFltDrive,
                                    .from = 0.0, .to = 18.0, .every = 5 },
                       MovingCase { .name = "cutoffBaseEverySample", .smoothed = velkhorn::engine::smoothCutoffSemis, .from = -12.0,
                                    .to = 60.0, .depths = lfoAndWheelDepths() },
                       MovingCase { "subDriveOnSse2", velkhorn::engine::smoothSubDrive, 0.0, 1.2, 1, GrindRenderer::lanesSse2 },
                       MovingCase { "positionOnSse2", velkhorn::engine::smoothGrindPos, 0.0, 1.0, 3, GrindRenderer::lanesSse2 },
                       MovingCase { .name = "twoVoicesHeld", .voices = 2 },
                       MovingCase { .name = "sevenVoicesHeld", .voices = 7 },
                       MovingCase { .name = "fourVoicesSubDriveEverySample", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.0, .to = 1.2, .voices = 4 },
                       MovingCase { .name = "sevenVoicesSubDriveEveryFifthSample", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.1, .to = 0.9, .every = 5, .voices = 7 },
                       MovingCase { .name = "threeVoicesSubDriveOnSse2", .smoothed = velkhorn::engine::smoothSubDrive, .from = 0.0,
                                    .to = 1.2, .renderer = GrindRenderer::lanesSse2, .voices = 3 },
                       MovingCase { .name = "sevenVoicesLfoAndWheelHeld", .voices = 7, .depths = lfoAndWheelDepths(),
                                    .wheelRun = 10, .held = true },
                       MovingCase { .name = "threeVoicesLfoToCutoffEverySample", .smoothed = velkhorn::engine::smoothLfoToCut,
                                    .from = -24.0, .to = 36.0, .voices = 3, .depths = lfoAndWheelDepths(), .wheelRun = 10 },
                       MovingCase { .name = "sevenVoicesRunawayInsideAChunk", .voices = 7, .poisonRun = 12, .poisonAfter = 37 },
                       MovingCase { .name = "glideTheCleanupAndTiltFollow", .legatoGlideMs = 90.0 },
                       // Several voices' cleanup frequencies and tilt note glide after a quick
                       // legato jump toward a held note (their coefficients worked out ahead), or
                       // follow a slow glide, with the chorus, the widener and the ceilings on.
                       MovingCase { .name = "sevenVoicesCleanupAndTiltAfterAJump", .voices = 7, .legatoGlideMs = 0.5,
                                    .effects = true },
                       MovingCase { .name = "fiveVoicesFixedCleanupTiltAfterAJumpOnAvx2", .renderer = GrindRenderer::lanesAvx2,
                                    .voices = 5, .legatoGlideMs = 0.5, .cleanupTrack = false, .effects = true },
                       MovingCase { .name = "threeVoicesCleanupAfterAJumpOnSse2", .renderer = GrindRenderer::lanesSse2,
                                    .voices = 3, .legatoGlideMs = 0.5, .effects = true },
                       MovingCase { .name = "sevenVoicesSlowGlideIntoTheCeilings", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 6.0, .to = 24.0, .voices = 7, .legatoGlideMs = 90.0, .effects = true },
                       MovingCase { .name = "sevenVoicesTiltSlopeEveryThirdSampleAfterAJump",
                                    .smoothed = velkhorn::engine::smoothTiltGrindDb, .from = -6.0, .to = 6.0, .every = 3,
                                    .voices = 7, .legatoGlideMs = 0.5, .effects = true },
                       MovingCase { .name = "sevenVoicesRunawayWhileTheCleanupGlides", .voices = 7, .poisonRun = 9,
                                    .poisonAfter = 30, .legatoGlideMs = 0.5, .effects = true },
                       // One voice's notch pairs step beside the next sample's high-pass pairs on the
                       // run's own coefficients, which the sections take at the run's end: a runaway at
                       // a run's last sample while the cleanup glides, and samples rendered alone
                       // between the runs.
                       MovingCase { .name = "oneVoiceRunawayAtARunsEndWhileTheCleanupGlides", .poisonRun = 12,
                                    .poisonAfter = 63, .legatoGlideMs = 90.0 },
                       MovingCase { .name = "glideWithSamplesAloneBetweenRuns", .legatoGlideMs = 90.0, .aloneEvery = 3 },
                       MovingCase { .name = "glideWithFixedCleanup", .legatoGlideMs = 90.0, .cleanupTrack = false },
                       MovingCase { .name = "glideOnSse2", .renderer = GrindRenderer::lanesSse2, .legatoGlideMs = 90.0 },
                       MovingCase { .name = "grindTiltEverySample", .smoothed = velkhorn::engine::smoothTiltGrindDb,
                                    .from = -6.0, .to = 6.0 },
                       MovingCase { .name = "subTiltEveryThirdSampleInAGlide", .smoothed = velkhorn::engine::smoothTiltSubDb,
                                    .from = 6.0, .to = -6.0, .every = 3, .legatoGlideMs = 40.0 },
                       MovingCase { .name = "oneVoiceRunawayAtARunsEnd", .poisonRun = 14, .poisonAfter = 63,
                                    .cleanupTrack = false },
                       // A runaway inside a one-voice run: the samples after it hear the cleared sub
                       // and knock rings, their voices render again from the cleared lanes, their
                       // sub steps go on from the cleared saturator, and the next runs read what
                       // those samples put in the rings.
                       MovingCase { .name = "oneVoiceRunawayInsideARunWhileTheCleanupGlides", .poisonRun = 12,
                                    .poisonAfter = 37, .legatoGlideMs = 90.0 },
                       MovingCase { .name = "oneVoiceTwoRunawaysInsideARun", .poisonRun = 12, .poisonAfter = 9,
                                    .poisonAlsoAfter = 40, .legatoGlideMs = 90.0, .effects = true },
                       MovingCase { .name = "oneVoiceRunawayAtARunsStartWithFixedCleanup", .poisonRun = 12,
                                    .poisonAfter = 0, .cleanupTrack = false, .effects = true },
                       MovingCase { .name = "oneVoiceRunawayWhileTheSubDriveMoves", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.0, .to = 1.2, .poisonRun = 12, .poisonAfter = 20 },
                       MovingCase { .name = "oneVoiceRunawayWhileTheKnockBends", .poisonRun = 0, .poisonAfter = 30 },
                       MovingCase { .name = "oneVoiceRunawayOnATriangleSubOctaveDownGliding", .poisonRun = 16,
                                    .poisonAfter = 5, .subWave = 1, .subDivider = 2, .legatoSlideMs = 150.0 },
                       MovingCase { .name = "oneVoiceRunawayInsideARunOnSse2", .renderer = GrindRenderer::lanesSse2,
                                    .poisonRun = 20, .poisonAfter = 50, .legatoGlideMs = 90.0 },
                       // The release's last sounding run, whose voices rest (and clear) before its
                       // end: they were rendered as the run was queued, before the runaway.
                       MovingCase { .name = "oneVoiceRunawayBeforeTheVoicesRestInARun", .poisonRun = 53, .poisonAfter = 20 },
                       MovingCase { .name = "oneVoiceRunawayBeforeTheVoicesRestWithEffects", .poisonRun = 53, .poisonAfter = 1,
                                    .effects = true },
                       MovingCase { .name = "oneVoiceRunawayInHeldRunsWithTheChorus", .poisonRun = 25, .poisonAfter = 44,
                                    .held = true, .chorusOn = true },
                       MovingCase { .name = "oneVoiceCeilingsSwitchedOffAndOn", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 12.0, .to = 24.0, .softClipOffRun = 25 },
                       // Runs that neither the chorus nor the widener reads keep their pairs for the
                       // lines until their end; the runs after read what they wrote (and the silence
                       // after the release, inside such a run, clears what it kept before).
                       MovingCase { .name = "widenerAfterQuietRuns", .smoothed = velkhorn::engine::smoothHaasMs, .from = 0.0,
                                    .to = 14.0, .every = 640, .depths = { { velkhorn::engine::smoothHaasLevel, 0.8 } } },
                       MovingCase { .name = "chorusAfterQuietRuns", .smoothed = velkhorn::engine::smoothChorusMix, .from = 0.0,
                                    .to = 1.0, .every = 640, .depths = { { velkhorn::engine::smoothChorusDepth, 0.7 } },
                                    .chorusOn = true },
                       MovingCase { .name = "widenerAfterASilenceInAQuietRun", .smoothed = velkhorn::engine::smoothHaasMs,
                                    .from = 0.0, .to = 14.0, .every = 3840,
                                    .depths = { { velkhorn::engine::smoothHaasLevel, 0.8 } } },
                       MovingCase { .name = "chorusAndWidenerOnChorusMixEverySample", .smoothed = velkhorn::engine::smoothChorusMix,
                                    .from = 0.0, .to = 1.0,
                                    .depths = { { velkhorn::engine::smoothChorusDepth, 0.5 }, { velkhorn::engine::smoothHaasMs, 8.0 },
                                                { velkhorn::engine::smoothHaasLevel, 0.6 } },
                                    .chorusOn = true },
                       // Several voices through the mono chorus, each channel tapping both lines.
                       MovingCase { .name = "sevenVoicesMonoChorusMixEverySample", .smoothed = velkhorn::engine::smoothChorusMix,
                                    .from = 0.0, .to = 1.0, .voices = 7,
                                    .depths = { { velkhorn::engine::smoothChorusDepth, 0.7 } }, .chorusOn = true },
                       MovingCase { .name = "twoVoicesRunawayAtAChunksStart", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.2, .to = 1.0, .voices = 2, .poisonRun = 20, .poisonAfter = 0 },
                       // Several voices driven into the ceilings, which take each chunk's frames at its end.
                       MovingCase { .name = "sevenVoicesIntoTheCeilings", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 0.0, .to = 24.0, .voices = 7 },
                       MovingCase { .name = "fiveVoicesIntoTheCeilingsOnSse2", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 6.0, .to = 24.0, .every = 2, .renderer = GrindRenderer::lanesSse2, .voices = 5 },
                       MovingCase { .name = "sevenVoicesCeilingsThroughARunaway", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 12.0, .to = 24.0, .voices = 7, .poisonRun = 14, .poisonAfter = 23 },
                       MovingCase { .name = "threeVoicesCeilingsSwitchedOffAndOn", .smoothed = velkhorn::engine::smoothOutTrim,
                                    .from = 12.0, .to = 24.0, .voices = 3, .softClipOffRun = 25 },
                       // The table reads: detuned voices (each at its own mip level) with the frame
                       // morph moving, the detune itself moving, a glide that crosses mip levels
                       // within the runs, and the highest notes at 192 kHz (the top levels).
                       MovingCase { .name = "sevenVoicesDetunedPositionEverySample", .smoothed = velkhorn::engine::smoothGrindPos,
                                    .from = 0.0, .to = 1.0, .voices = 7, .detuneCents = 40.0 },
                       MovingCase { .name = "threeVoicesDetunedPositionOnSse2", .smoothed = velkhorn::engine::smoothGrindPos,
                                    .from = 0.0, .to = 1.0, .every = 3, .renderer = GrindRenderer::lanesSse2, .voices = 3,
                                    .detuneCents = 25.0 },
                       MovingCase { .name = "fiveVoicesDetuneEveryFourthSample", .smoothed = velkhorn::engine::smoothUniDetune,
                                    .from = 0.0, .to = 60.0, .every = 4, .voices = 5 },
                       MovingCase { .name = "oneVoiceGlideAcrossLevels", .firstNote = 24, .secondNote = 100, .glideMs = 15.0 },
                       MovingCase { .name = "sevenVoicesGlideAcrossLevels", .smoothed = velkhorn::engine::smoothGrindPos,
                                    .from = 0.2, .to = 0.8, .every = 7, .voices = 7, .detuneCents = 30.0, .firstNote = 24,
                                    .secondNote = 100, .glideMs = 15.0 },
                       // The detuned voices' steps two a register, an odd one after the pairs,
                       // through a moving spread, a moving drop and a glide; the eight-lane reads.
                       MovingCase { .name = "twoVoicesDetuneEverySample", .smoothed = velkhorn::engine::smoothUniDetune,
                                    .from = 0.0, .to = 40.0, .voices = 2 },
                       MovingCase { .name = "threeVoicesDropEverySecondSample", .smoothed = velkhorn::engine::smoothGrindDrop,
                                    .from = 0.0, .to = 12.0, .every = 2, .voices = 3, .detuneCents = 20.0 },
                       MovingCase { .name = "sixVoicesSpreadEverySample", .smoothed = velkhorn::engine::smoothUniSpread,
                                    .from = 0.0, .to = 1.0, .voices = 6, .detuneCents = 30.0 },
                       MovingCase { .name = "sevenVoicesDropGlidingOnAvx512", .smoothed = velkhorn::engine::smoothGrindDrop,
                                    .from = 0.0, .to = 24.0, .every = 3, .renderer = GrindRenderer::lanesAvx512, .voices = 7,
                                    .detuneCents = 50.0, .firstNote = 28, .secondNote = 90, .glideMs = 20.0 },
                       MovingCase { .name = "fiveVoicesPositionOnAvx512", .smoothed = velkhorn::engine::smoothGrindPos,
                                    .from = 0.0, .to = 1.0, .renderer = GrindRenderer::lanesAvx512, .voices = 5,
                                    .detuneCents = 25.0 },
                       MovingCase { .name = "oneVoiceHighestNotesAt192k", .smoothed = velkhorn::engine::smoothGrindPos, .from = 0.0,
                                    .to = 1.0, .rate = 192000.0, .firstNote = 127, .secondNote = 118, .glideMs = 5.0 },
                       MovingCase { .name = "sevenVoicesHighestNotesAt192k", .voices = 7, .detuneCents = 50.0, .rate = 192000.0,
                                    .firstNote = 127, .secondNote = 120 },
                       // The sub's sines wait for the run's end; its triangle keeps its mip level.
                       MovingCase { .name = "sineSubOctaveDownGliding", .subDivider = 2, .legatoSlideMs = 150.0 },
                       MovingCase { .name = "sineSubOctaveDownGlidingOnAvx2", .renderer = GrindRenderer::lanesAvx2, .subDivider = 2,
                                    .legatoSlideMs = 150.0 },
                       MovingCase { .name = "sineSubDriveEverySampleOnAvx2", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.0, .to = 1.2, .renderer = GrindRenderer::lanesAvx2 },
                       MovingCase { .name = "sineSubDriveEveryThirdSampleOnSse2", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.0, .to = 1.2, .every = 3, .renderer = GrindRenderer::lanesSse2 },
                       MovingCase { .name = "triangleSubHeld", .subWave = 1 },
                       MovingCase { .name = "triangleSubOctaveDownGliding", .subWave = 1, .subDivider = 2, .legatoSlideMs = 150.0 },
                       MovingCase { .name = "triangleSubDriveEverySample", .smoothed = velkhorn::engine::smoothSubDrive,
                                    .from = 0.0, .to = 1.2, .subWave = 1 },
                       MovingCase { .name = "sevenVoicesTriangleSubGliding", .voices = 7, .subWave = 1, .legatoSlideMs = 150.0 }),
    velkhorn::test::caseName);

class SubSaturatorRun : public ::testing::TestWithParam<GrindRenderer>
{
};

/** The sub saturator's steps queued over a run and taken at once are its steps one by one, bit
    for bit: through a gain moving between steps, a clear (and a gain set while cleared), steps
    below the midpoint's 1e-6, inputs deep in the curve, a run of one and a run of 64. */
TEST_P (SubSaturatorRun, TakenAtOnceAreTheStepsOneByOne)
{
    using velkhorn::engine::LogCoshSaturator;
    using velkhorn::engine::SaturatorRun;
    const auto& kernels = velkhorn::engine::engineKernelsFor (GetParam());

    enum class Before { nothing, gain, clear, clearThenGain };
    struct Step
    {
        double input;
        Before before = Before::nothing;
        double gain = 0.0;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 160; ++i)
    {
        // A slow sine whose peaks step by less than 1e-6, louder at times than the curve's knee.
        Step step { (i % 50 < 25 ? 0.9 : 3.0) * std::sin (0.0004 * i * i + 1.2) };
        if (i == 7 || i == 8 || i == 70)
            step = { step.input, Before::gain, 0.2 + 0.1 * i / 8.0 };
        else if (i == 40)
            step = { step.input, Before::clear };
        else if (i == 100)
            step = { step.input, Before::clearThenGain, 1.5 };
        steps.push_back (step);
    }
    for (int i = 20; i < 24; ++i)
        steps[(size_t) i].input = 0.5 + 1.0e-8 * i; // steps far below the midpoint's threshold

    const auto prepare = [] (LogCoshSaturator& s, const Step& step, SaturatorRun* run)
    {
        if (step.before == Before::clear || step.before == Before::clearThenGain)
        {
            s.clear();
            if (run != nullptr)
                run->settled();
        }
        if (step.gain > 0.0)
        {
            s.setGain (step.gain);
            if (run != nullptr)
                run->settled();
        }
    };

    for (const int length : { 1, 13, 64 })
    {
        LogCoshSaturator single, queued;
        single.setGain (0.395);
        queued.setGain (0.395);
        SaturatorRun run;
        int midpoints = 0;
        for (size_t start = 0; start < steps.size(); start += (size_t) length)
        {
            std::vector<double> expected;
            for (size_t i = start; i < std::min (steps.size(), start + (size_t) length); ++i)
            {
                prepare (single, steps[i], nullptr);
                prepare (queued, steps[i], &run);
                midpoints += std::abs (steps[i].input - single.previousInput) < 1.0e-6 ? 1 : 0;
                expected.push_back (kernels.saturate (single, steps[i].input));
                run.queue (queued, steps[i].input, (int) (i - start));
            }
            kernels.stepSaturatorRun (queued, run);
            ASSERT_EQ (run.count, (int) expected.size());
            for (int j = 0; j < run.count; ++j)
            {
                ASSERT_EQ (run.slot[j], j);
                ASSERT_EQ (run.output[j], expected[(size_t) j]) << "run of " << length << ", step " << start + (size_t) j;
            }
            run.count = 0;
            run.pending = false;
            ASSERT_EQ (queued.previousInput, single.previousInput);
            ASSERT_EQ (queued.previousAntiderivative, single.previousAntiderivative) << "run of " << length;
        }
        EXPECT_GT (midpoints, 2) << "some steps take the midpoint";
    }
}

/** The sub triangle's reads queued over a run and taken at once are KeptMipLevel's reads one by
    one, bit for bit: phases at both ends of the cycle (whose taps wrap) and between, mip levels
    whole and fractional up to the silent top level, runs of one, of 13 (lanes past the run)
    and of 64; the ends of the cycle every fourth read (every register of four or eight holds
    one) or every ninth (many registers hold none, their taps read straight on). */
TEST_P (SubSaturatorRun, QueuedTableReadsAreTheReadsOneByOne)
{
    using velkhorn::engine::KeptMipLevel;
    using velkhorn::engine::LogCoshSaturator;
    using velkhorn::engine::SaturatorRun;
    const auto& kernels = velkhorn::engine::engineKernelsFor (GetParam());
    std::vector<float> table;
    velkhorn::engine::buildSubTable (table);

    struct Read
    {
        double phase, hz;
    };
    const double edges[] { 0.0, 0.4 / 2048.0, 1.5 / 2048.0, 2045.5 / 2048.0, 2046.5 / 2048.0, 2047.9 / 2048.0,
                           std::nextafter (1.0, 0.0) };
    // From a whole level 0 (and below it) up through fractions to the clamped top, level 10.
    const double frequencies[] { 5.0, 23.4375, 31.0, 95.0, 187.5, 1100.0, 6000.0, 12000.0, 20000.0 };
    struct Pass
    {
        size_t edgeEvery;
        int length;
    };
    const Pass passes[] { { 4, 1 }, { 4, 13 }, { 4, 64 }, { 9, 1 }, { 9, 13 }, { 9, 64 } };
    for (const auto [edgeEvery, length] : passes)
    {
        std::vector<Read> reads;
        for (size_t i = 0; i < 160; ++i)
        {
            const double phase = i % edgeEvery == 0 ? edges[(i / edgeEvery) % std::size (edges)]
                                                    : std::fmod (0.137 * (double) i * (double) i, 1.0);
            reads.push_back ({ phase, frequencies[(i / 3) % std::size (frequencies)] });
        }
        LogCoshSaturator saturator;
        saturator.setGain (0.9);
        SaturatorRun run;
        KeptMipLevel single, queued;
        for (size_t start = 0; start < reads.size(); start += (size_t) length)
        {
            std::vector<double> expected;
            for (size_t i = start; i < std::min (reads.size(), start + (size_t) length); ++i)
            {
                const auto& r = reads[i];
                expected.push_back (single.read (table.data(), 1, 0, 0, 0.0, r.phase, r.hz, 48000.0));
                if (r.hz != queued.frequencyHz)
                {
                    queued.frequencyHz = r.hz;
                    queued.sampleRate = 48000.0;
                    queued.level = velkhorn::engine::mipLevelFor (r.hz, 48000.0);
                }
                run.queueTableRead (saturator, table.data(), r.phase, queued.level, (int) (i - start));
            }
            ASSERT_TRUE (run.tableReadsWaiting());
            kernels.stepSaturatorRun (saturator, run);
            ASSERT_FALSE (run.sinesWaiting());
            for (int j = 0; j < run.count; ++j)
                ASSERT_EQ (run.input[j], expected[(size_t) j])
                    << "ends every " << edgeEvery << ", run of " << length << ", read " << start + (size_t) j;
            ASSERT_EQ (saturator.previousInput, expected.back());
            run.restart();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, SubSaturatorRun,
                          ::testing::ValuesIn (velkhorn::test::runnableLaneRenderers()),
                          kernelName);
} // namespace

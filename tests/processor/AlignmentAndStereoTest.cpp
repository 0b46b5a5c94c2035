// Both paths meet in time: a note-on at sample k starts the sub and the grind
// path at output sample k + 72. And the stereo image: a single grind voice
// plays mono, the chorus and the widener add a side signal the way they should.
#include "ProcessorRig.h"
#include "processor/engine/post/DelayLine.h"
#include "support/SignalAnalysis.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace velkhorn::test;
using velkhorn::test::firstAbove;

namespace
{

struct AlignmentCase
{
    const char* name;
    double sampleRate;
    long noteAt;
    int blockSize;
    int note;
};

class PathAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P (PathAlignment, SubAndGrindStartAtNoteOnPlus72)
{
    const auto& c = GetParam();
    ProcessorRig rig (c.sampleRate);
    rig.set ("softClipOn", 0.0f);
    rig.set ("ampAttack", 0.0f); // full level from the first sample

    auto out = rig.render (c.noteAt + 2000, c.blockSize, { noteOn (c.noteAt, c.note) });
    const long expected = c.noteAt + PluginProcessor::latencySamples;

    // Nothing of either path before the aligned start; both there at it.
    const long subStart = firstAbove (out.subLeft(), 0.0);
    const long grindStart = std::min (firstAbove (out.grindLeft(), 0.0), firstAbove (out.grindRight(), 0.0));
    EXPECT_EQ (subStart, expected);
    EXPECT_EQ (grindStart, expected);
    EXPECT_EQ (firstAbove (out.mainLeft(), 0.0), expected);

    // The grind voices' own output is delayed by exactly the same 72 samples:
    // its energy builds up around the start (the half-band filters' impulse
    // response is centred on the latency), not a block later or earlier.
    const auto energyBefore = velkhorn::test::rms (out.grindLeft(), (size_t) expected, (size_t) expected + 24);
    const auto energyAfter = velkhorn::test::rms (out.grindLeft(), (size_t) expected + 24, (size_t) expected + 200);
    EXPECT_GT (energyBefore, 0.0);
    EXPECT_GT (energyAfter, energyBefore * 0.5);
}

INSTANTIATE_TEST_SUITE_P (Table, PathAlignment, ::testing::Values (
    AlignmentCase { "midBlock48k", 48000.0, 100, 512, 45 },
    AlignmentCase { "blockStart48k", 48000.0, 512, 512, 33 },
    AlignmentCase { "lastSampleOfBlock", 48000.0, 511, 512, 40 },
    AlignmentCase { "tinyBlocks", 48000.0, 1000, 7, 52 },
    AlignmentCase { "singleSamples44k1", 44100.0, 333, 1, 28 },
    AlignmentCase { "at96k", 96000.0, 4000, 256, 60 },
    AlignmentCase { "at192k", 192000.0, 20000, 4096, 36 }), velkhorn::test::caseName);

TEST (PathAlignment, SubAndGrindPhasesStayLocked)
{
    // With one voice the grind path reads the main phase the sub follows: two
    // notes of the same pitch from silence give identical outputs.
    ProcessorRig rig (48000.0);
    auto out = rig.render (60000, 512, { noteOn (1000, 45), noteOff (10000, 45), noteOn (40000, 45) });
    for (int i = 0; i < 4000; ++i)
        ASSERT_NEAR (out.mainLeft()[(size_t) (1072 + i)], out.mainLeft()[(size_t) (40072 + i)], 1e-6) << i;
}

//==============================================================================
struct StereoMeasure
{
    double mid = 0.0;
    double side = 0.0;
};

/** Mid and side levels of the grind stem over the held part of a note. */
StereoMeasure measureStereo (Render& out, size_t from, size_t to)
{
    std::vector<double> mid, side;
    for (size_t i = from; i < to; ++i)
    {
        mid.push_back (0.5 * (out.grindLeft()[i] + out.grindRight()[i]));
        side.push_back (0.5 * (out.grindLeft()[i] - out.grindRight()[i]));
    }
    return { velkhorn::test::rms (mid), velkhorn::test::rms (side) };
}

Render playHeld (const std::function<void (ProcessorRig&)>& configure, bool stems = true)
{
    ProcessorRig rig (48000.0, stems);
    rig.set ("uniVoices", 1.0f);
    rig.set ("softClipOn", 0.0f); // the stems as the chain leaves them, before the ceiling
    configure (rig);
    return rig.render (48000, 512, { noteOn (0, 40) });
}

TEST (Stereo, OneVoiceWithChorusAndWidenerOffIsMono)
{
    auto out = playHeld ([] (ProcessorRig& rig) {
        rig.set ("chorusOn", 0.0f);
        rig.set ("haasMs", 0.0f);
    });
    EXPECT_GT (velkhorn::test::rms (out.mainLeft(), 4800), 0.01);
    EXPECT_EQ (out.mainLeft(), out.mainRight());
    EXPECT_EQ (out.grindLeft(), out.grindRight());
}

TEST (Stereo, MonoChorusKeepsAMonoSourceMono)
{
    auto dry = playHeld ([] (ProcessorRig& rig) { rig.set ("chorusOn", 0.0f); });
    auto wet = playHeld ([] (ProcessorRig& rig) {
        rig.set ("chorusOn", 1.0f);
        rig.set ("chorusStereo", 0.0f);
        rig.set ("chorusMix", 80.0f);
        rig.set ("chorusDepth", 100.0f);
    });
    EXPECT_EQ (wet.grindLeft(), wet.grindRight());
    // The mid is the chorused signal: it differs from the dry one.
    double difference = 0.0;
    for (size_t i = 9600; i < 48000; ++i)
        difference = std::max (difference, std::abs (wet.grindLeft()[i] - dry.grindLeft()[i]));
    EXPECT_GT (difference, 0.01);
}

TEST (Stereo, StereoChorusSwingsTheChannelsApartAroundTwelveMilliseconds)
{
    const float mixPercent = 50.0f, rateHz = 1.0f;
    auto dry = playHeld ([] (ProcessorRig& rig) { rig.set ("chorusOn", 0.0f); });
    auto wet = playHeld ([&] (ProcessorRig& rig) {
        rig.set ("chorusOn", 1.0f);
        rig.set ("chorusStereo", 1.0f);
        rig.set ("chorusMix", mixPercent);
        rig.set ("chorusDepth", 100.0f);
        rig.set ("chorusRate", rateHz);
    });
    const auto d = measureStereo (dry, 9600, 48000);
    const auto w = measureStereo (wet, 9600, 48000);
    EXPECT_EQ (d.side, 0.0);
    EXPECT_GT (w.side, 0.05 * w.mid);

    // Rebuild the chorus from the dry (mono) grind signal x: the left takes
    // taps at 12 ms + 6 ms sin and + 6 ms cos of the phase, the right at the
    // mirrored 12 ms - 6 ms sin and - 6 ms cos; each channel is dry + (wet - dry) x mix.
    // The phase has turned once per sample since preparation.
    const double rate = 48000.0, base = 0.012 * rate, swing = 0.006 * rate, mix = mixPercent * 0.01;
    std::vector<double> line;
    int position = 0;
    velkhorn::engine::sizeDelayLine (line, position, 0.05, rate);
    double worst = 0.0;
    for (size_t i = 0; i < 48000; ++i)
    {
        const double x = dry.grindLeft()[i];
        velkhorn::engine::writeDelayLine (line, position, x);
        if (i < 9600)
            continue;
        const double phase = std::fmod ((double) (i + 1) * rateHz / rate, 1.0);
        const double dSin = base + swing * std::sin (2.0 * std::numbers::pi * phase);
        const double dCos = base + swing * std::cos (2.0 * std::numbers::pi * phase);
        const auto tap = [&] (double delay) { return velkhorn::engine::readDelayLine (line, position, delay); };
        const double wetLeft = 0.5 * (tap (dSin) + tap (dCos));
        const double wetRight = 0.5 * (tap (2.0 * base - dSin) + tap (2.0 * base - dCos));
        worst = std::max ({ worst, std::abs (wet.grindLeft()[i] - (x + (wetLeft - x) * mix)),
                            std::abs (wet.grindRight()[i] - (x + (wetRight - x) * mix)) });
    }
    EXPECT_LT (worst, 1e-5);
}

TEST (Stereo, WidenerDelaysOnlyTheRightChannel)
{
    auto dry = playHeld ([] (ProcessorRig& rig) { rig.set ("haasMs", 0.0f); });
    auto wide = playHeld ([] (ProcessorRig& rig) {
        rig.set ("haasMs", 10.0f);
        rig.set ("haasLevel", 100.0f);
    });
    // Held note, envelope at sustain: right = left of 10 ms (480 samples) earlier.
    for (size_t i = 9600; i < 48000; ++i)
    {
        ASSERT_NEAR (wide.grindRight()[i], wide.grindLeft()[i - 480], 1e-6) << i;
        ASSERT_EQ (wide.grindLeft()[i], dry.grindLeft()[i]) << i;
    }
    const auto w = measureStereo (wide, 9600, 48000);
    EXPECT_GT (w.side, 0.05 * w.mid);
}

TEST (Stereo, WidenerBlendMixesTheDelayIn)
{
    auto wide = playHeld ([] (ProcessorRig& rig) {
        rig.set ("haasMs", 5.0f);
        rig.set ("haasLevel", 50.0f);
    });
    for (size_t i = 9600; i < 48000; ++i)
        ASSERT_NEAR (wide.grindRight()[i], 0.5 * (wide.grindLeft()[i] + wide.grindLeft()[i - 240]), 1e-6) << i;
}
} // namespace

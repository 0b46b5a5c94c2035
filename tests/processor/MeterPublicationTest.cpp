// What the processor hands the meter thread: the main output for analysis,
// the scope signals, the played note with its fundamental and the cutoff, the
// peak and the sample rate. The feed's thread is stopped where a test drives
// the analysis itself, one hop per 512-sample block.
#include "support/BassLine.h"
#include "ProcessorRig.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using velkhorn::test::noteOff;
using velkhorn::test::noteOn;
using velkhorn::test::ProcessorRig;
using velkhorn::test::TimedMidi;

namespace
{
constexpr int hop = MeterFeed::hopSize;

/** Sixteenth notes of a one-bar bass figure at 120 bpm, each held for 80 %. */
std::vector<TimedMidi> bassFigure (double rate, double seconds)
{
    using namespace velkhorn::test;
    const double sixteenth = rate * bassLineStepSeconds;
    std::vector<TimedMidi> events;
    for (int step = 0; step * sixteenth < seconds * rate; ++step)
    {
        const int note = bassLineNotes[step % bassLineSteps];
        events.push_back (noteOn ((long) (step * sixteenth), note));
        events.push_back (noteOff ((long) ((step + 0.8) * sixteenth), note));
    }
    return events;
}

MeterSnapshot snapshotOf (PluginProcessor& processor)
{
    MeterSnapshot s;
    processor.getMeterFeed().copySnapshot (s);
    return s;
}

/** Renders in 512-sample blocks and analyses each block as one hop right
    after it; returns the momentary loudness after every hop. */
std::vector<float> renderAndAnalyse (ProcessorRig& rig, long length, const std::vector<TimedMidi>& events,
                                     velkhorn::test::Render& out)
{
    auto& feed = rig.processor->getMeterFeed();
    std::vector<float> momentary;
    const auto drain = [&]
    {
        while (feed.analyseNextHop())
            momentary.push_back (feed.getMomentaryLufs());
    };
    out = rig.render (length, hop, events, [&] (long, int) { drain(); });
    drain();
    return momentary;
}

class BassLineLoudness : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (BassLineLoudness, MatchesTheReferenceMeterWithinATenthOfALoudnessUnit)
{
    const double rate = GetParam();
    ProcessorRig rig (rate);
    rig.processor->getMeterFeed().stopThread (2000);

    const long length = (long) (6.0 * rate) / hop * hop;
    velkhorn::test::Render out;
    const auto momentary = renderAndAnalyse (rig, length, bassFigure (rate, 6.0), out);
    ASSERT_EQ ((long) momentary.size(), length / hop);

    auto* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M);
    ASSERT_NE (reference, nullptr);
    std::vector<float> interleaved (2 * hop);
    const int firstFullWindow = (int) std::ceil (0.4 * rate / hop);
    double largestDifference = 0.0;
    double loudest = -200.0;

    for (std::size_t h = 0; h < momentary.size(); ++h)
    {
        for (int i = 0; i < hop; ++i)
        {
            interleaved[(size_t) (2 * i)] = (float) out.mainLeft()[h * hop + (size_t) i];
            interleaved[(size_t) (2 * i + 1)] = (float) out.mainRight()[h * hop + (size_t) i];
        }
        ebur128_add_frames_float (reference, interleaved.data(), (size_t) hop);

        double lufs = 0.0;
        ebur128_loudness_momentary (reference, &lufs);
        if ((int) h >= firstFullWindow && lufs > -70.0)
        {
            largestDifference = std::max (largestDifference, std::abs (momentary[h] - lufs));
            loudest = std::max (loudest, lufs);
        }
    }
    ebur128_destroy (&reference);

    // The line must really sound for the comparison to mean anything.
    EXPECT_GT (loudest, -30.0);
    EXPECT_LT (largestDifference, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Rates, BassLineLoudness, ::testing::Values (44100.0, 48000.0, 96000.0),
    [] (const auto& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });

TEST (MeterPublication, PlayedNoteCutoffAndPeakReachTheMeters)
{
    ProcessorRig rig;
    auto& feed = rig.processor->getMeterFeed();
    feed.stopThread (2000);

    velkhorn::test::Render out;
    renderAndAnalyse (rig, 8 * hop, { noteOn (0, 45) }, out);
    auto s = snapshotOf (*rig.processor);
    EXPECT_EQ (s.heldNote, 45);
    EXPECT_NEAR (s.fundamentalHz, 110.0f, 0.01f);
    EXPECT_TRUE (std::isfinite (s.cutoffHz));
    EXPECT_GT (s.cutoffHz, 0.0f);
    ASSERT_EQ (s.noteCount, 1);
    EXPECT_EQ (s.noteLoudness[0].note, 45);
    EXPECT_GT (s.noteLoudness[0].lufs, -40.0f);

    // The peak is the largest magnitude of the main pair over every block.
    double largest = 0.0;
    for (std::size_t i = 0; i < out.mainLeft().size(); ++i)
        largest = std::max ({ largest, std::abs (out.mainLeft()[i]), std::abs (out.mainRight()[i]) });
    EXPECT_GT (largest, 0.01);
    EXPECT_EQ (feed.takePeak(), (float) largest);
    EXPECT_EQ (feed.takePeak(), 0.0f);

    // The scope signals arrive too: the sub trace carries the note.
    const float subPeak = *std::max_element (s.scopeSub.begin(), s.scopeSub.end());
    EXPECT_GT (subPeak, 0.01f);

    // Released: no held note, and the note's row stays listed.
    renderAndAnalyse (rig, 4 * hop, { noteOff (0, 45) }, out);
    s = snapshotOf (*rig.processor);
    EXPECT_EQ (s.heldNote, -1);
    EXPECT_EQ (s.noteCount, 1);
}

TEST (MeterPublication, ANewSampleRateReachesTheAnalysis)
{
    ProcessorRig rig;
    rig.processor->getMeterFeed().stopThread (2000);

    velkhorn::test::Render out;
    renderAndAnalyse (rig, 16 * hop, { noteOn (0, 40), noteOff (4 * hop, 40), noteOn (6 * hop, 43), noteOff (10 * hop, 43) }, out);
    ASSERT_EQ (snapshotOf (*rig.processor).noteCount, 2);

    // Re-prepared at the same rate: the analysis carries on.
    rig.processor->prepareToPlay (48000.0, hop);
    renderAndAnalyse (rig, hop, {}, out);
    EXPECT_EQ (snapshotOf (*rig.processor).noteCount, 2);

    // At a new rate the analysis starts afresh: the per-note list empties.
    rig.processor->prepareToPlay (44100.0, hop);
    renderAndAnalyse (rig, hop, {}, out);
    EXPECT_EQ (snapshotOf (*rig.processor).noteCount, 0);
}

TEST (MeterPublication, TheMeterThreadFollowsAPlayingProcessor)
{
    // The thread runs as in a host: the processor feeds it block by block and
    // it publishes on its own; the test only waits for it.
    ProcessorRig rig;
    velkhorn::test::Render out = rig.render (48000, 256, { noteOn (0, 52) });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (snapshotOf (*rig.processor).heldNote != 52 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto s = snapshotOf (*rig.processor);
    EXPECT_EQ (s.heldNote, 52);
    EXPECT_GT (rig.processor->getMeterFeed().getMomentaryLufs(), -60.0f);
}

// The shipped engine sounds as the literal reference does (tests/reference: the voices one at a
// time, the post chain's literal filters): over the benchmark's bass line,
// every bus of the lanes' render (the kernels of every instruction set this processor runs,
// which the shipped engine's choice is one of) stays within -100 dB of the reference's render, relative to its level (RMS of the
// difference over RMS of the scalar render). Cases: every parameter at its default, the
// benchmark's heavy setting, every factory preset (selected as a host program change does), a
// table of settings that reach every shaper curve, the resonance, drive and bias extremes (full
// resonance at the lowest and the highest cutoff), the
// grind drop, unison counts that change mid-phrase, glides across the mip levels, the highest
// notes and other rates.
#include "support/BassLine.h"
#include "support/ReferenceSettings.h"
#include "ProcessorTestSupport.h"
#include "parameters/FactoryPresets.h"
#include "processor/engine/grind/GrindLanes.h"
#include "reference/ReferenceEngine.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using velkhorn::engine::GrindRenderer;
using velkhorn::test::setPlain;

constexpr int blockSize = 512;

using Settings = velkhorn::test::ParameterSettings;
using velkhorn::test::applyDefaultsAnd;
using velkhorn::test::heavySettings;

/** Six channels (Output, Grind, Sub stereo pairs) of the phrase. `duringPhrase` may change
    parameters before a block, as automation would. */
std::vector<std::vector<double>> renderPhrase (std::unique_ptr<PluginProcessor> processor, double sampleRate, double seconds,
                                               int factoryProgram, const Settings& settings,
                                               const std::function<void (PluginProcessor&, int)>& duringPhrase,
                                               int transpose)
{
    juce::AudioProcessor::BusesLayout layout;
    for (int bus = 0; bus < 3; ++bus)
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    if (factoryProgram >= 0)
        processor->setCurrentProgram (factoryProgram);
    else
        applyDefaultsAnd (*processor, settings);
    velkhorn::test::prepare (*processor, sampleRate, blockSize);

    std::vector<std::vector<double>> out (6);
    juce::AudioBuffer<float> buffer (6, blockSize);
    const int blocks = (int) (seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        if (duringPhrase)
            duringPhrase (*processor, b);
        juce::MidiBuffer midi;
        for (const auto event : velkhorn::test::bassLineBlock (b, blockSize, sampleRate))
        {
            auto message = event.getMessage();
            if (message.isNoteOnOrOff())
                message.setNoteNumber (std::min (127, message.getNoteNumber() + transpose));
            midi.addEvent (message, event.samplePosition);
        }
        processor->processBlock (buffer, midi);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < blockSize; ++i)
                out[(size_t) c].push_back ((double) buffer.getSample (c, i));
    }
    return out;
}

/** 20 log10 (RMS (lanes - scalar) / RMS (scalar)); -400 for an exact match. */
double relativeDifferenceDb (const std::vector<double>& scalar, const std::vector<double>& lanes)
{
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < scalar.size(); ++i)
    {
        difference += (lanes[i] - scalar[i]) * (lanes[i] - scalar[i]);
        level += scalar[i] * scalar[i];
    }
    if (difference == 0.0)
        return -400.0;
    return 10.0 * std::log10 (difference / level);
}

struct ParityCase
{
    std::string name;
    Settings settings;
    double sampleRate = 48000.0;
    /** Automation before block b, for cases that move a setting mid-phrase. */
    std::function<void (PluginProcessor&, int)> duringPhrase {};
    /** A factory preset by program number instead of `settings`; -1 for none. */
    int factoryProgram = -1;
    /** Semitones added to the phrase's notes (up to 127). */
    int transpose = 0;
};

std::vector<ParityCase> parityCases()
{
    std::vector<ParityCase> cases;
    cases.push_back ({ "defaults", {} });
    cases.push_back ({ "heavy", heavySettings() });
    cases.push_back ({ "heavyAt96k", heavySettings(), 96000.0 });
    cases.push_back ({ "heavyAt44k", heavySettings(), 44100.0 });
    cases.push_back ({ "clipSevenVoices", { { "shapeFlavor", 0.0f }, { "uniVoices", 7.0f }, { "shapeDrive", 30.0f } } });
    cases.push_back ({ "sineFoldBiased", { { "shapeFlavor", 2.0f }, { "uniVoices", 5.0f }, { "shapeDrive", 36.0f }, { "shapeBias", -60.0f } } });
    cases.push_back ({ "linearFoldDriven", { { "shapeFlavor", 3.0f }, { "uniVoices", 3.0f }, { "shapeDrive", 36.0f }, { "fltDrive", 24.0f } } });
    cases.push_back ({ "cubicHalfMix", { { "shapeFlavor", 4.0f }, { "uniVoices", 6.0f }, { "shapeMix", 50.0f }, { "shapeBias", 45.0f } } });
    cases.push_back ({ "selfOscillating", { { "res", 100.0f }, { "uniVoices", 4.0f }, { "cutoffSemis", 12.0f }, { "envToCut", 0.0f } } });
    // The resonant section's solve at its edges: full resonance (negative damping) with the
    // lowest cutoff at the highest rate (the smallest g), with the highest cutoff and the drive
    // at its top, and driven across a full register of voices.
    cases.push_back ({ "fullResonanceLowestCutoffAt192k",
                       { { "res", 100.0f }, { "cutoffSemis", -12.0f }, { "keytrack", 0.0f }, { "envToCut", 0.0f }, { "uniVoices", 1.0f } },
                       192000.0 });
    cases.push_back ({ "fullResonanceHighestCutoffDriven",
                       { { "res", 100.0f }, { "cutoffSemis", 60.0f }, { "envToCut", 0.0f }, { "fltDrive", 24.0f }, { "uniVoices", 1.0f } } });
    cases.push_back ({ "fullResonanceDrivenSevenVoices", { { "res", 100.0f }, { "fltDrive", 24.0f }, { "uniVoices", 7.0f }, { "cutoffSemis", 36.0f } } });
    cases.push_back ({ "resonanceSweptByLfo", { { "res", 90.0f }, { "uniVoices", 2.0f }, { "lfoSync", 0.0f }, { "lfoRate", 3.0f }, { "lfoToRes", 40.0f }, { "lfoToCut", 24.0f } } });
    cases.push_back ({ "octaveDropWideDetune", { { "grindDrop", 24.0f }, { "grindDropMs", 200.0f }, { "uniVoices", 7.0f }, { "uniDetune", 50.0f } } });
    cases.push_back ({ "tanhDryNoDrive", { { "shapeDrive", 0.0f }, { "fltDrive", 0.0f }, { "uniVoices", 1.0f } } });
    cases.push_back ({ "framesMorphedByWheelAndLfo", { { "grindPos", 50.0f }, { "uniVoices", 7.0f }, { "lfoToPos", 50.0f }, { "envToPos", -30.0f } } });

    // The table reads: detuned voices, each at its own mip level, through a moving frame morph;
    // a glide across mip levels; the highest notes at 192 kHz, where the reads take the top levels.
    cases.push_back ({ "detunedVoicesPositionMoving",
                       { { "uniVoices", 7.0f }, { "uniDetune", 50.0f }, { "grindPos", 40.0f }, { "lfoSync", 0.0f },
                         { "lfoRate", 5.0f }, { "lfoToPos", 60.0f } } });
    cases.push_back ({ "glideAcrossMipLevels",
                       { { "uniVoices", 7.0f }, { "uniDetune", 30.0f }, { "glideTime", 40.0f }, { "glideLegato", 0.0f } },
                       48000.0, {}, -1, 24 });
    cases.push_back ({ "oneVoiceGlideAcrossMipLevels",
                       { { "uniVoices", 1.0f }, { "glideTime", 40.0f }, { "glideLegato", 0.0f }, { "lfoToPos", 40.0f } },
                       48000.0, {}, -1, 24 });
    cases.push_back ({ "highestNotesAt192k", { { "uniVoices", 7.0f }, { "uniDetune", 50.0f } }, 192000.0, {}, -1, 79 });
    cases.push_back ({ "oneVoiceHighestNotesAt192k", { { "uniVoices", 1.0f }, { "grindPos", 60.0f } }, 192000.0, {}, -1, 79 });

    // The unison count changes between blocks: voices leave (and stand still) and come back.
    cases.push_back ({ "voiceCountMovingMidPhrase", { { "uniVoices", 7.0f }, { "res", 60.0f } }, 48000.0,
                       [] (PluginProcessor& p, int block)
                       {
                           static constexpr float counts[] { 7.0f, 3.0f, 5.0f, 1.0f, 6.0f, 2.0f, 4.0f, 7.0f };
                           if (block % 9 == 0)
                               setPlain (p, "uniVoices", counts[(block / 9) % 8]);
                       } });
    // Curve, bias, drive and mix automated while notes sound.
    cases.push_back ({ "shaperAutomated", { { "uniVoices", 4.0f } }, 48000.0,
                       [] (PluginProcessor& p, int block)
                       {
                           setPlain (p, "shapeFlavor", (float) ((block / 5) % 5));
                           setPlain (p, "shapeBias", (float) ((block % 7) * 30 - 90));
                           setPlain (p, "shapeDrive", (float) ((block % 11) * 3));
                           setPlain (p, "shapeMix", (float) ((block % 3) * 50));
                           setPlain (p, "fltDrive", (float) ((block % 13) * 2));
                       } });

    // The factory bank as a host selects it, by program number.
    for (int program = 0; program < velkhorn::parameters::factoryPresetCount; ++program)
    {
        ParityCase c;
        c.name = "program" + std::to_string (program) + "_";
        for (const auto character : velkhorn::parameters::factoryPresets()[(size_t) program].name)
            if (juce::CharacterFunctions::isLetterOrDigit (character))
                c.name += (char) character;
        c.factoryProgram = program;
        cases.push_back (c);
    }
    return cases;
}

struct ParityRun
{
    ParityCase parity;
    GrindRenderer renderer;
};

void PrintTo (const ParityRun& run, std::ostream* os)
{
    *os << run.parity.name;
}

class GrindLanesParity : public ::testing::TestWithParam<ParityRun> {};

TEST_P (GrindLanesParity, StaysBelowMinus100dBOfTheReference)
{
    const TemporaryHome home;
    const auto& run = GetParam();
    const double seconds = 2.0; // one bar of the figure
    const auto scalar = renderPhrase (velkhorn::reference::makeReferenceProcessor(), run.parity.sampleRate, seconds,
                                      run.parity.factoryProgram, run.parity.settings, run.parity.duringPhrase,
                                      run.parity.transpose);
    const auto lanes = renderPhrase (std::make_unique<PluginProcessor> (run.renderer), run.parity.sampleRate, seconds,
                                     run.parity.factoryProgram, run.parity.settings, run.parity.duringPhrase,
                                     run.parity.transpose);

    static const char* const busNames[] { "Output L", "Output R", "Grind L", "Grind R", "Sub L", "Sub R" };
    for (int c = 0; c < 6; ++c)
    {
        double level = 0.0;
        for (double x : scalar[(size_t) c])
            level += x * x;
        if (c < 4)
        {
            ASSERT_GT (level, 0.0) << busNames[c] << " is silent: the case measures nothing";
        }
        const double db = level > 0.0 ? relativeDifferenceDb (scalar[(size_t) c], lanes[(size_t) c])
                                      : (scalar[(size_t) c] == lanes[(size_t) c] ? -400.0 : 0.0);
        EXPECT_LT (db, -100.0) << busNames[c];
        RecordProperty (std::string ("differenceDb_") + std::to_string (c), std::to_string (db));
    }
}

std::vector<ParityRun> parityRuns()
{
    // Every instruction set's kernels that this processor runs; within each, the unison counts
    // of the cases reach every form (one voice, a register of two, four or eight).
    std::vector<ParityRun> runs;
    for (const auto& c : parityCases())
        for (const auto renderer : velkhorn::test::runnableLaneRenderers())
            runs.push_back ({ c, renderer });
    return runs;
}

INSTANTIATE_TEST_SUITE_P (Table, GrindLanesParity, ::testing::ValuesIn (parityRuns()),
                          [] (const auto& testInfo)
                          {
                              const auto renderer = testInfo.param.renderer;
                              return std::string (testInfo.param.parity.name)
                                   + (renderer == GrindRenderer::lanesSse2   ? "_sse2"
                                      : renderer == GrindRenderer::lanesAvx2 ? "_avx2"
                                                                             : "_avx512");
                          });
} // namespace

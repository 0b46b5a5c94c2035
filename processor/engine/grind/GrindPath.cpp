// The grind path: one to seven detuned unison voices reading the band-limited wavetable (with the
// grind drop raising their pitch at the note start), each through its own driven four-pole filter
// and waveshaper at four times the sample rate, panned into a stereo pair. The voices run only
// while the amp envelope or its delayed copy sounds and clear their states once when silent.
// At a note start restartUnisonPhases puts voices 1-6 at 0.618, 0.236, 0.854, 0.472, 0.09 and
// 0.708 (the fractional parts of 0.618 k) when more than one voice plays, else at 0, with their
// cycle counts at 0; voice 0 follows the main phase.
//
// The voices are rendered by the lanes (GrindLanes.cpp) or, in an engine that the tests and
// benchmarks gave a reference renderer, by that; the two give the same sound.
#include "processor/engine/EngineStages.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/grind/ReferenceRenderer.h"
#include "processor/engine/SynthEngine.h"


namespace velkhorn::engine
{

// ---- Preparation (processing stopped; the sub table allocates once) ----------------------------

namespace
{
bool onLanes (const SynthEngine& engine) noexcept
{
    return engine.reference == nullptr;
}
} // namespace

void prepareGrindPath (SynthEngine& engine)
{
    engine.wavetableReader.sampleRate = engine.sampleRate;
    buildSubTable (engine.subTable);
    for (auto& voice : engine.voices)
        voice.prepare (engine.sampleRate);
    prepareGrindLanes (engine.grindLanes, engine.voices, engine.sampleRate, engineKernelsFor (engine.grindRenderer));
    if (engine.reference != nullptr)
        engine.reference->prepare (engine.sampleRate);
}

void SynthEngine::updateUnison() noexcept
{
    unisonGain = layoutUnison (voices, unisonCount, unisonDetuneCents, unisonSpread);
}

// ---- Audio thread -------------------------------------------------------------------------------

void resetGrindPath (SynthEngine& engine) noexcept
{
    for (auto& voice : engine.voices)
    {
        voice.clearProcessing();
        voice.phase = 0.0;
        voice.cycles = 0;
        voice.dropPhase = 0.0;
    }
    clearGrindLanes (engine.grindLanes);
    if (engine.reference != nullptr)
        engine.reference->clear();
}

void restartUnisonPhases (SynthEngine& engine) noexcept
{
    for (int k = 1; k < maxUnisonVoices; ++k)
    {
        auto& voice = engine.voices[(size_t) k];
        voice.phase = engine.unisonCount > 1 ? unisonStartPhases[(size_t) (k - 1)] : 0.0;
        voice.cycles = 0;
    }
}

void setGrindBlockSettings (SynthEngine& engine, ShaperCurve shaperCurve) noexcept
{
    if (onLanes (engine))
        setLaneShaperCurve (engine.grindLanes, shaperCurve);
    else
        engine.reference->setShaperCurve (shaperCurve);
}

void applyGrindSmoothing (SynthEngine& engine, double filterDriveGain, double shaperBias, double shaperMix) noexcept
{
    if (onLanes (engine))
    {
        setLaneFilterDrive (engine.grindLanes, filterDriveGain);
        setLaneShaperBias (engine.grindLanes, shaperBias);
        setLaneShaperMix (engine.grindLanes, shaperMix);
        return;
    }
    engine.reference->setSmoothing (filterDriveGain, shaperBias, shaperMix);
}

void applyGrindModulation (SynthEngine& engine, double resonance, double shaperDriveDb) noexcept
{
    // The filters' resonance coefficients follow only a change.
    const bool resonanceMoved = resonance != engine.lastResonance;
    engine.lastResonance = resonance;
    if (onLanes (engine))
    {
        modulateGrindLanes (engine.grindLanes, resonanceMoved, resonance, shaperDriveDb);
        return;
    }
    engine.reference->setModulation (resonanceMoved, resonance, shaperDriveDb);
}

void storeGrindVoiceState (SynthEngine& engine) noexcept
{
    if (onLanes (engine))
        storeGrindLanes (engine.grindLanes, engine.voices);
}

namespace
{
/** The grind drop of this sample, then whether the voices sound: while the amp envelope and its
    delayed copy are silent they clear their states once (after `beforeClearing`) and rest. */
template <class BeforeClearing>
bool advanceDropAndGate (SynthEngine& engine, double& dropRatio, BeforeClearing&& beforeClearing) noexcept
{
    dropRatio = advanceGrindDrop (engine.voices, engine.dropEnvelope, engine.dropPhase, engine.dropSemitones,
                                  engine.dropCoefficient, engine.fundamentalHz, engine.sampleRate);

    // The delayed envelope is the one read at the previous sample: the voices' own latency
    // means their last 72 samples still sound after the amp envelope itself has gone idle.
    if (engine.ampEnvelope.isIdle() && ! (engine.delayedAmpEnvelope > 0.0))
    {
        if (! engine.grindCleared)
        {
            beforeClearing();
            clearVoiceProcessing (engine.voices);
            clearGrindLanes (engine.grindLanes);
            if (engine.reference != nullptr)
                engine.reference->clear();
            engine.grindCleared = true;
        }
        return false;
    }
    engine.grindCleared = false;
    return true;
}
} // namespace

namespace
{
/** queueGrindVoices where a drop runs or the amp envelope rests. */
[[gnu::noinline]] int queueDroppingOrGatedVoices (SynthEngine& engine, GrindRun& run) noexcept
{
    double dropRatio = 1.0;
    if (! advanceDropAndGate (engine, dropRatio, [&] { renderGrindRun (engine.grindLanes, run); }))
        return -1;
    return queueGrindLanes (engine.grindLanes, run, engine.voices, engine.unisonCount, engine.wavetableReader,
                            engine.mainPhase, engine.fundamentalHz, dropRatio, engine.cutoffHz);
}
} // namespace

int queueGrindVoices (SynthEngine& engine, GrindRun& run) noexcept
{
    // Most samples: no drop runs (its ratio is 1) and the amp envelope sounds, so the voices do.
    if (! (engine.dropSemitones > 0.0 && engine.dropEnvelope > 0.0) && ! engine.ampEnvelope.isIdle())
    {
        engine.grindCleared = false;
        return queueGrindLanes (engine.grindLanes, run, engine.voices, engine.unisonCount, engine.wavetableReader,
                                engine.mainPhase, engine.fundamentalHz, 1.0, engine.cutoffHz);
    }
    return queueDroppingOrGatedVoices (engine, run);
}

StereoSample renderGrindVoices (SynthEngine& engine) noexcept
{
    double dropRatio = 1.0;
    if (! advanceDropAndGate (engine, dropRatio, [] {}))
        return {};

    const auto pair = onLanes (engine)
                          ? renderGrindLanes (engine.grindLanes, engine.voices, engine.unisonCount, engine.wavetableReader,
                                              engine.mainPhase, engine.fundamentalHz, dropRatio, engine.cutoffHz)
                          : engine.reference->render (engine.voices, engine.unisonCount, engine.wavetableReader,
                                                      engine.mainPhase, engine.fundamentalHz, dropRatio, engine.cutoffHz);
    return { pair.left, pair.right };
}

} // namespace velkhorn::engine

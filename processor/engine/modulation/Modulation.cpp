// Pitch and modulation: the glided pitch with bend, f0 and the main oscillator phase that voice 0
// and the sub share; the LFO and the 3 x 4 matrix from LFO, Env and Wheel onto wavetable position,
// cutoff, resonance and drive, with the offsets the editor's rings show.
#include "processor/engine/EngineStages.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/modulation/ModulationMatrix.h"
#include "processor/engine/SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{

void prepareModulation (SynthEngine& engine)
{
    engine.lfo.prepare (engine.sampleRate);
}

void setLfoBlockSettings (SynthEngine& engine, double rateHz, LfoShape shape) noexcept
{
    engine.lfo.setRate (rateHz);
    engine.lfo.setShape (shape);
}

void restartLfo (SynthEngine& engine) noexcept
{
    engine.lfo.restart();
}

void rephaseLfo (SynthEngine& engine, double phase) noexcept
{
    engine.lfo.setPhase (phase);
}

namespace
{
/** One glide step of the played note; a note that is no number lands on the target (or on 69). */
double glidedNote (double current, double target, double coefficient) noexcept
{
    const double note = glideStep (current, target, coefficient);
    if (! std::isfinite (note))
        return std::isfinite (target) ? target : 69.0;
    return note;
}
} // namespace

void renderPitch (SynthEngine& engine) noexcept
{
    engine.currentNote = glidedNote (engine.currentNote, engine.targetNote, engine.glideCoefficient);

    const double pitch = engine.pitch();
    if (! (pitch == engine.fundamentalPitch && engine.fundamentalHz == engine.fundamentalPitchHz))
    {
        engine.fundamentalHz = engine.shippedForms() ? quickNoteToHz (pitch) : noteToHz (pitch);
        engine.fundamentalPitch = pitch;
        engine.fundamentalPitchHz = engine.fundamentalHz;
        // The rate changes only in prepare, which sets the increment for it.
        engine.mainIncrement = engine.oscillatorRate > 0.0 ? engine.fundamentalHz / engine.oscillatorRate : 0.0;
    }

    engine.advanceMainPhase();
}

void renderModulation (SynthEngine& engine, double envelope, double wheel) noexcept
{
    ModulationSources sources;
    sources.lfo = engine.lfo.advance();
    sources.envelope = envelope;
    sources.wheel = wheel;

    ModulationBases bases;
    bases.cutoffSemis = engine.cutoffBaseSemis;
    bases.keytrack = engine.keytrackAmount;
    bases.resonance = engine.resonance;
    bases.position = engine.positionBase;
    bases.driveDb = engine.shaperDriveDb;

    engine.cutoffHzOfNote.quick = engine.shippedForms();
    const auto result = applyModulation (engine.modulationDepths.data(), bases, sources, engine.pitch(), engine.sampleRate,
                                         engine.cutoffHzOfNote);

    engine.cutoffHz = result.cutoffHz;
    engine.wavetableReader.position = result.position;

    applyGrindModulation (engine, result.resonance, result.driveDb);

    for (size_t i = 0; i < 4; ++i)
        engine.modulationOffsets[i] = result.offsets[i];
}

void startModulationRun (SynthEngine& engine, const SmoothedValues* smoothed, int count) noexcept
{
    auto& run = engine.modulationRun;
    run.count = std::clamp (count, 0, ModulationRun::capacity);
    run.next = 0;
    engine.modulationRunValues = smoothed;
}

namespace
{
/** Every sample's inputs, at the run's first sample (its smoothed values applied and its pitch
    rendered): the sources advanced through the run, the glide and bend as renderPitch will take
    them, and the bases and depths as applySmoothedValues will set them (each sample's own
    values, or while they are held the first's, which stay). */
void fillModulationRun (SynthEngine& engine) noexcept
{
    auto& run = engine.modulationRun;
    const auto* smoothed = engine.modulationRunValues;
    run.held = smoothed == nullptr;
    const auto setBases = [&run] (int j, double cutoffSemis, double keytrack, double resonance, double position,
                                  double driveDb, const double* depths)
    {
        for (int k = 0; k < modulationDepthCount; ++k)
            run.in[k][j] = depths[k];
        run.in[ModulationRun::cutoffSemisRow][j] = cutoffSemis;
        run.in[ModulationRun::keytrackRow][j] = keytrack;
        run.in[ModulationRun::resonanceRow][j] = resonance;
        run.in[ModulationRun::positionRow][j] = position;
        run.in[ModulationRun::driveRow][j] = driveDb;
    };
    const auto& lanes = engine.grindLanes.settings;
    run.cutoffBaseRate = engine.voices[0].filterBaseRate;
    run.prewarpScale = lanes.prewarpScale;
    setBases (0, engine.cutoffBaseSemis, engine.keytrackAmount, engine.resonance, engine.positionBase,
              engine.shaperDriveDb, engine.modulationDepths.data());

    const int count = run.count;
    if (smoothed != nullptr)
        for (int j = 1; j < count; ++j)
        {
            const auto& s = smoothed[j];
            setBases (j, s[smoothCutoffSemis], s[smoothKeytrack], s[smoothRes], s[smoothGrindPos], s[smoothShapeDrive],
                      s.data() + smoothLfoToPos);
        }

    // A note on its target, and a wheel on its own, stay there: each step gives the target again.
    double note = engine.currentNote;
    const double bend = engine.bendSemitones;
    double* const pitches = run.in[ModulationRun::pitchRow];
    if (count > 0)
        pitches[0] = note + bend;
    if (note == engine.targetNote && std::isfinite (note))
    {
        const double settled = engine.targetNote + bend;
        for (int j = 1; j < count; ++j)
            pitches[j] = settled;
    }
    else
        for (int j = 1; j < count; ++j)
        {
            note = glidedNote (note, engine.targetNote, engine.glideCoefficient);
            pitches[j] = note + bend;
        }

    double* const wheels = run.in[ModulationRun::wheelRow];
    if (engine.wheel.current == engine.wheel.target)
    {
        const double settled = engine.wheel.target;
        for (int j = 0; j < count; ++j)
            wheels[j] = settled;
        if (count > 0)
            engine.wheel.current = settled;
    }
    else
        for (int j = 0; j < count; ++j)
            wheels[j] = engine.wheel.next();

    engine.modEnvelope.advanceInto (run.in[ModulationRun::envelopeRow], count);
    engine.lfo.advanceInto (run.in[ModulationRun::lfoRow], count);
}

} // namespace

[[gnu::noinline]] void startRunTargets (SynthEngine& engine) noexcept
{
    auto& run = engine.modulationRun;
    fillModulationRun (engine);
    engine.grindLanes.kernels->modulateRun (run, engine.sampleRate);
    // The voices' queueing takes each sample's cutoff terms from the run (found at the lanes'
    // filter rate, which only preparation moves, and which forgets them).
    engine.grindLanes.settings.termsRun = &run;
    // What the last sample leaves for the editor and for the samples after the run.
    for (size_t i = 0; i < 4; ++i)
        engine.modulationOffsets[i] = run.lastOffsets[i];
    engine.cutoffHzOfNote.quick = true;
    engine.cutoffHzOfNote (run.lastCutoffNote);
}

} // namespace velkhorn::engine

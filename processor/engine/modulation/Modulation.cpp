// Pitch and modulation: the glided pitch with bend, f0 and the main oscillator phase that voice 0
// and the sub share; the LFO and the 3 x 4 matrix from LFO, Env and Wheel onto wavetable position,
// cutoff, resonance and drive, with the offsets the editor's rings show.
#include "processor/engine/EngineStages.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/modulation/ModulationMatrix.h"
#include "processor/engine/SynthEngine.h"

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

void renderPitch (SynthEngine& engine) noexcept
{
    engine.currentNote = glideStep (engine.currentNote, engine.targetNote, engine.glideCoefficient);
    if (! std::isfinite (engine.currentNote))
        engine.currentNote = std::isfinite (engine.targetNote) ? engine.targetNote : 69.0;

    const double pitch = engine.pitch();
    if (! (pitch == engine.fundamentalPitch && engine.fundamentalHz == engine.fundamentalPitchHz))
    {
        engine.fundamentalHz = engine.shippedForms() ? quickNoteToHz (pitch) : noteToHz (pitch);
        engine.fundamentalPitch = pitch;
        engine.fundamentalPitchHz = engine.fundamentalHz;
        // The rate changes only in prepare, which sets the increment for it.
        engine.mainIncrement = engine.oscillatorRate > 0.0 ? engine.fundamentalHz / engine.oscillatorRate : 0.0;
    }

    // f0 is not clamped: a pitch far above the rate folds back through the floor.
    engine.mainPhase += engine.mainIncrement;
    if (engine.mainPhase >= 1.0 || engine.mainPhase < 0.0)
    {
        const double whole = std::floor (engine.mainPhase);
        engine.mainPhase -= whole;
        engine.mainCycles += (std::int64_t) whole;
        if (! (engine.mainPhase >= 0.0 && engine.mainPhase < 1.0))
            engine.mainPhase = 0.0;
    }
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

} // namespace velkhorn::engine

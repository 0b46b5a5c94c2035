// The sub path and the knock: a sine or band-limited triangle locked to the main phase (an octave
// down on request), softly saturated and scaled by the sub level; the knock bends its pitch down
// from up to an octave above at the note start and gives the burst level that mixes a little of
// the grind path into the sub.
#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/EngineStages.h"
#include "processor/engine/modulation/Lfo.h"
#include "processor/engine/SynthEngine.h"
#include "processor/engine/grind/WavetableReader.h"
#include "processor/engine/kernels/EngineKernels.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
namespace
{
// Transients below this are over: they land on exactly 0.
constexpr double knockFloor = 0.0001;

/** The table's read at a phase inside the cycle and a fractional mip level, as KeptMipLevel::read
    gives it: the level below, moved toward the one above by the fraction. */
double subTableRead (const float* table, double phase, double mipLevel) noexcept
{
    const int level = (int) mipLevel;
    const double t = mipLevel - (double) level;
    double y = lagrangeTableRead (table, 1, level, 0, 0, 0.0, phase);
    if (t > 0.0)
    {
        const double y2 = lagrangeTableRead (table, 1, std::min (level, 9) + 1, 0, 0, 0.0, phase);
        y = y + (y2 - y) * t;
    }
    return y;
}

/** The sines (or table reads) waiting in the sub's run read one by one, where the saturator's
    previous input is needed before the run's end. */
void readWaitingSubSines (SynthEngine& engine) noexcept
{
    auto& run = engine.subRun;
    if (run.table != nullptr)
        for (int j = run.sinesFrom; j < run.count; ++j)
            run.input[j] = subTableRead (run.table, run.phase[j], run.mipLevel[j]);
    else
        for (int j = run.sinesFrom; j < run.count; ++j)
            run.input[j] = formulas::sineOfCycle<ScalarMaths> (run.phase[j]);
    run.sinesRead (engine.subSaturator);
}
} // namespace

void applySubSmoothing (SynthEngine& engine, double subDrive) noexcept
{
    // 0.2 at 0 % to 1.5 at 100 %; the normalisation 1 / tanh(g) keeps an input of 1 at 1.
    const double drive = subDrive > 0.0 ? subDrive : 0.0;
    const double gain = drive > 1.0 ? 1.5 : 0.2 + 1.3 * drive;
    if (gain != engine.subSaturator.gain)
    {
        // The new gain's antiderivative starts from the saturator's previous input.
        if (engine.subRun.sinesWaiting())
            readWaitingSubSines (engine);
        if (engine.shippedForms())
            engine.subSaturator.setGain (gain);
        else
            engine.subSaturator.setGain<LibraryMaths> (gain);
        engine.subRun.settled();
    }
}

double renderKnock (SynthEngine& engine) noexcept
{
    const double amount = engine.knockAmount;
    if (! (amount > 0.0))
        return 0.0;

    // With the pitch envelope over, the ratio is exactly 2^0 = 1.
    const double bend = amount * engine.knockPitchEnvelope;
    const double ratio = bend == 0.0 ? 1.0 : std::exp2 (bend);
    const double subHz = engine.fundamentalHz / (double) engine.subDivider;
    const double step = engine.sampleRate > 0.0 ? (ratio - 1.0) * subHz / engine.sampleRate : 0.0;
    engine.knockPhase = wrapPhase (engine.knockPhase + step);

    engine.knockPitchEnvelope *= engine.knockPitchDecay;
    if (engine.knockPitchEnvelope < knockFloor)
        engine.knockPitchEnvelope = 0.0;

    if (engine.knockAttack)
    {
        engine.knockLevel += (1.0 - engine.knockLevel) * engine.knockAttackCoefficient;
        if (engine.knockLevel > 0.999)
        {
            engine.knockLevel = 1.0;
            engine.knockAttack = false;
        }
    }
    else
    {
        engine.knockLevel *= engine.knockLevelDecay;
        if (engine.knockLevel < knockFloor)
            engine.knockLevel = 0.0;
    }

    return engine.knockLevel * amount;
}

double renderSubOscillator (SynthEngine& engine, int runSlot) noexcept
{
    const bool sounding = ! engine.subEnvelope.isIdle() || engine.delayedSubEnvelope > 0.0;
    if (! sounding)
    {
        if (! engine.subCleared)
        {
            engine.subSaturator.clear();
            engine.subRun.settled();
            engine.subCleared = true;
        }
        return 0.0;
    }
    engine.subCleared = false;

    const double phase = engine.subOscillatorPhase();

    // In a run the sine waits for the run's end as well, read there with the run's others.
    if (runSlot >= 0 && engine.subWave == 0)
    {
        // (A table is set only while its reads wait.)
        if (engine.subRun.table != nullptr)
            readWaitingSubSines (engine);
        engine.subRun.queueSine (engine.subSaturator, phase, runSlot);
        return engine.subGain;
    }

    double wave = 0.0;
    if (engine.subWave == 0)
    {
        wave = engine.shippedForms() ? formulas::sineOfCycle<ScalarMaths> (phase) : std::sin (formulas::cycleAngle (phase));
    }
    else if (engine.subTable.size() >= SynthEngine::subTableSize)
    {
        const double subHz = engine.fundamentalHz / (double) engine.subDivider;
        // In a run the table waits for the run's end too, at the mip level its frequency keeps.
        auto& kept = engine.subLevel;
        const double rate = engine.subSampleRate;
        // (A frequency and rate it keeps were read at: they read now.)
        const bool keeps = subHz == kept.frequencyHz && rate == kept.sampleRate;
        if (runSlot >= 0 && (keeps || (std::isfinite (subHz) && subHz > 0.0 && rate > 0.0)))
        {
            if (! keeps)
            {
                kept.frequencyHz = subHz;
                kept.sampleRate = rate;
                kept.level = mipLevelFor (subHz, rate);
            }
            if (engine.subRun.sinesWaiting() && ! engine.subRun.tableReadsWaiting())
                readWaitingSubSines (engine);
            engine.subRun.queueTableRead (engine.subSaturator, engine.subTable.data(), phase, kept.level, runSlot);
            return engine.subGain;
        }
        wave = engine.subLevel.read (engine.subTable.data(), 1, 0, 0, 0.0, phase, subHz, engine.subSampleRate);
    }

    // In a run the saturator's step waits for the run's end (finishSubRun); the ring slot holds
    // the level until then.
    if (runSlot >= 0)
    {
        if (engine.subRun.sinesWaiting())
            readWaitingSubSines (engine);
        engine.subRun.queue (engine.subSaturator, wave, runSlot);
        return engine.subGain;
    }

    const double saturated = engine.shippedForms() ? engine.grindLanes.kernels->saturate (engine.subSaturator, wave)
                                                   : engine.subSaturator.process<LibraryMaths> (wave);
    return saturated * engine.subGain;
}

void finishSubRun (SynthEngine& engine) noexcept
{
    auto& run = engine.subRun;
    if (run.count == 0)
        return;
    engine.grindLanes.kernels->stepSaturatorRun (engine.subSaturator, run);
    // Each slot holds its step's level: the product is the one renderSubOscillator returns.
    auto& slots = engine.latencyRings.rings[(size_t) SynthEngine::ringSub];
    for (int j = 0; j < run.count; ++j)
        slots[(size_t) run.slot[j]] = run.output[j] * slots[(size_t) run.slot[j]];
    run.restart();
}

} // namespace velkhorn::engine

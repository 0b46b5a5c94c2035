/*
 * Converts a parameter snapshot into the values the smoothers work towards, and hands them over by
 * index. Preparation and later updates share one conversion, so their units always agree.
 * Preparation jumps straight to the values, while an update only moves the targets.
 */
#include "processor/engine/SmoothedParameters.h"

namespace velkhorn::engine
{

// Percentages become fractions, so 50 turns into 0.5; the rest keep their own unit and are just
// widened to double.
SmoothedValues smootherTargets (const ParameterSnapshot& p) noexcept
{
    const auto percent = [] (float v) { return (double) v * 0.01; };
    const auto plain = [] (float v) { return (double) v; };

    SmoothedValues t {};
    // Entries are placed by index constant, so the order of these lines is free, but a new
    // smoother needs its own line here or its target never follows the parameter.
    t[smoothCutoffSemis] = plain (p.cutoffSemis);
    t[smoothKeytrack] = percent (p.keytrack);
    t[smoothRes] = percent (p.res);
    t[smoothFltDrive] = plain (p.fltDrive);
    t[smoothLfoToPos] = percent (p.lfoToPos);
    // The cutoff amounts of all three modulation sources stay in plain units, unlike their
    // position, resonance and drive amounts, which are fractions.
    t[smoothLfoToCut] = plain (p.lfoToCut);
    t[smoothLfoToRes] = percent (p.lfoToRes);
    t[smoothLfoToDrv] = percent (p.lfoToDrv);
    t[smoothEnvToPos] = percent (p.envToPos);
    t[smoothEnvToCut] = plain (p.envToCut);
    t[smoothEnvToRes] = percent (p.envToRes);
    t[smoothEnvToDrv] = percent (p.envToDrv);
    t[smoothWheelToPos] = percent (p.wheelToPos);
    t[smoothWheelToCut] = plain (p.wheelToCut);
    t[smoothWheelToRes] = percent (p.wheelToRes);
    t[smoothWheelToDrv] = percent (p.wheelToDrv);
    t[smoothShapeDrive] = plain (p.shapeDrive);
    t[smoothShapeBias] = percent (p.shapeBias);
    t[smoothShapeMix] = percent (p.shapeMix);
    t[smoothSubLevel] = plain (p.subLevel);
    t[smoothGrindLevel] = plain (p.grindLevel);
    t[smoothSubDrive] = percent (p.subDrive);
    t[smoothGrindPos] = percent (p.grindPos);
    t[smoothOutTrim] = plain (p.outTrim);
    t[smoothUniDetune] = plain (p.uniDetune);
    t[smoothUniSpread] = percent (p.uniSpread);
    t[smoothChorusDepth] = percent (p.chorusDepth);
    t[smoothChorusMix] = percent (p.chorusMix);
    t[smoothHaasMs] = plain (p.haasMs);
    t[smoothHaasLevel] = percent (p.haasLevel);
    t[smoothTiltSubDb] = plain (p.tiltSubDb);
    t[smoothTiltGrindDb] = plain (p.tiltGrindDb);
    t[smoothKnock] = percent (p.knock);
    t[smoothGrindDrop] = plain (p.grindDrop);
    return t;
}

// Snapping after the rate is set starts every smoother at its parameter value, with no sweep at
// the start of playback.
void prepareSmoothers (SmootherBank& smoothers, double sampleRate, const ParameterSnapshot& snapshot) noexcept
{
    const auto targets = smootherTargets (snapshot);
    // Smoother i takes target i, so the bank and the values must share one index order and the
    // values must be at least as long.
    for (size_t i = 0; i < smoothers.size(); ++i)
    {
        smoothers[i].prepare (sampleRate);
        smoothers[i].snapTo (targets[i]);
    }
}

// Doesn't touch the current values, so a parameter change is approached gradually instead of
// stepping.
void setSmootherTargets (SmootherBank& smoothers, const ParameterSnapshot& snapshot) noexcept
{
    const auto targets = smootherTargets (snapshot);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setTarget (targets[i]);
}

} // namespace velkhorn::engine

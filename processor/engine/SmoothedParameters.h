#pragma once

#include "processor/engine/blocks/ParameterSmoother.h"
#include "processor/engine/RawParameterSet.h"

#include <array>

namespace velkhorn::engine
{

/** The 34 parameters whose changes would click, smoothed per sample, in stepping order. */
enum SmoothedParameter : int
{
    smoothCutoffSemis, smoothKeytrack, smoothRes, smoothFltDrive,
    smoothLfoToPos, smoothLfoToCut, smoothLfoToRes, smoothLfoToDrv,
    smoothEnvToPos, smoothEnvToCut, smoothEnvToRes, smoothEnvToDrv,
    smoothWheelToPos, smoothWheelToCut, smoothWheelToRes, smoothWheelToDrv,
    smoothShapeDrive, smoothShapeBias, smoothShapeMix,
    smoothSubLevel, smoothGrindLevel, smoothSubDrive, smoothGrindPos, smoothOutTrim,
    smoothUniDetune, smoothUniSpread, smoothChorusDepth, smoothChorusMix,
    smoothHaasMs, smoothHaasLevel, smoothTiltSubDb, smoothTiltGrindDb,
    smoothKnock, smoothGrindDrop,
    smoothedParameterCount
};

static_assert (smoothedParameterCount == 34);

using SmootherBank = std::array<ParameterSmoother, smoothedParameterCount>;
/** The smoothed values of one sample, scaled as the engine uses them (percentages as fractions). */
using SmoothedValues = std::array<double, smoothedParameterCount>;

/** The targets of the 34 smoothers for this block: percentages x 0.01, everything else as it is. */
SmoothedValues smootherTargets (const ParameterSnapshot& snapshot) noexcept;

/** prepareToPlay at a new rate: every smoother prepared for 20 ms and snapped to its target. */
void prepareSmoothers (SmootherBank& smoothers, double sampleRate, const ParameterSnapshot& snapshot) noexcept;

/** Block start: every smoother gets its target. */
void setSmootherTargets (SmootherBank& smoothers, const ParameterSnapshot& snapshot) noexcept;

/** True when every smoother sits on its target: each further step then gives the target again,
    so one step stands for all the block's samples. */
inline bool smoothersSettled (const SmootherBank& smoothers) noexcept
{
    for (const auto& smoother : smoothers)
        if (! (smoother.current == smoother.target))
            return false;
    return true;
}

/** One sample: every smoother steps once, in table order. */
inline void stepSmoothers (SmootherBank& smoothers, SmoothedValues& values) noexcept
{
    for (size_t i = 0; i < smoothers.size(); ++i)
        values[i] = smoothers[i].next();
}

} // namespace velkhorn::engine

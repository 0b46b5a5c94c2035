#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>
#include <numbers>

namespace velkhorn::engine
{

/** One-pole smoother toward a step target.

    current += (target - current) * c per sample, c = 1 - exp(-1 / (T / ln 10 * fs)), so that
    90 % of a step is covered after T (20 ms unless prepared otherwise). Once the remaining
    distance is no more than 1e-6 * max(|target|, 1) the value lands exactly on the target and
    stays bit-identical. A rate of 0 or below gives c = 1 (no smoothing). Audio-thread safe:
    no allocation, no lock. */
struct ParameterSmoother
{
    double sampleRate = 48000.0;
    double timeMs = 20.0;
    double coefficient = 1.0;
    double current = 0.0;
    double target = 0.0;

    /** One-pole coefficient covering 90 % of a step in timeMs at the given rate. */
    static double coefficientFor (double rate, double milliseconds) noexcept
    {
        if (! (rate > 0.0) || ! (milliseconds > 0.0))
            return 1.0;
        const double secondsPerDecade = milliseconds * 0.001 / std::numbers::ln10;
        return 1.0 - std::exp (-1.0 / (secondsPerDecade * rate));
    }

    /** Prepares for a rate with the given time to 90 % (20 ms by default); keeps the values. */
    void prepare (double rate, double milliseconds = 20.0) noexcept
    {
        sampleRate = rate;
        timeMs = milliseconds;
        coefficient = coefficientFor (rate, milliseconds);
    }

    void snapTo (double value) noexcept
    {
        current = value;
        target = value;
    }

    void setTarget (double value) noexcept { target = value; }

    double next() noexcept
    {
        current = formulas::smootherStep<ScalarMaths> (current, target, coefficient);
        return current;
    }
};

} // namespace velkhorn::engine

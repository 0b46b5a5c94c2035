#include "processor/engine/modulation/Lfo.h"

#include "processor/engine/blocks/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
namespace
{
// A square's edges are smoothed as the parameters are, covering 90 % of a jump in 4 ms.
constexpr double edgeMilliseconds = 4.0;

// Cycle length of each division in quarter notes, longest first.
constexpr double quarterNotes[Lfo::divisionCount] {
    16.0, 8.0, 6.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0,
    0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0
};

// The same lengths as seconds x beats per minute (60 x quarter notes), so that
// a synced rate is one exact division of the tempo.
constexpr double secondsTimesBpm[Lfo::divisionCount] {
    960.0, 480.0, 360.0, 240.0, 180.0, 160.0, 120.0, 90.0, 80.0, 60.0,
    45.0, 40.0, 30.0, 22.5, 20.0, 15.0, 11.25, 10.0, 7.5, 5.0
};

int clampDivision (int division) noexcept
{
    return std::clamp (division, 0, Lfo::divisionCount - 1);
}
} // namespace

void Lfo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    edgeSmoothing = ParameterSmoother::coefficientFor (sampleRate, edgeMilliseconds);
    setRate (rateHz);
    restart();
}

void Lfo::setRate (double hz) noexcept
{
    rateHz = std::isfinite (hz) ? std::max (hz, 0.0) : 0.0;
    increment = sampleRate > 0.0 ? rateHz / sampleRate : 0.0;
}

LfoShape lfoShapeForChoice (float choice) noexcept
{
    const int index = (int) choice;
    return index >= 1 && index <= 3 ? static_cast<LfoShape> (index) : LfoShape::triangle;
}

void Lfo::restart() noexcept
{
    phase = 0.0;
    value = shape == square ? 1.0 : 0.0;
}

void Lfo::setPhase (double newPhase) noexcept
{
    phase = wrapPhase (newPhase);
    value = shapeValue (shape, phase);
}

double Lfo::divisionQuarterNotes (int division) noexcept
{
    return quarterNotes[clampDivision (division)];
}

double Lfo::syncedRateHz (double bpm, int division) noexcept
{
    if (! std::isfinite (bpm))
        return 0.0;
    return std::max (bpm, 0.0) / secondsTimesBpm[clampDivision (division)];
}

double Lfo::transportPhase (bool synced, double ppqPosition, int division,
                            double freeRateHz, double seconds) noexcept
{
    if (synced)
        return wrapPhase (wrapPhase (ppqPosition / divisionQuarterNotes (division)));
    return wrapPhase (freeRateHz * seconds);
}

} // namespace velkhorn::engine

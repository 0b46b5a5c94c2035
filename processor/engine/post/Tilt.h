#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>

namespace velkhorn::engine
{

/** The power of two of the tilt's gain (tiltGain), for a double or a register. */
template <class T>
[[gnu::always_inline]] inline T tiltOctaves (T note, T pivotNote, T dbPerOctave) noexcept
{
    return ((note - pivotNote) * dbPerOctave / T (12.0)) / T (6.020599913279624);
}

/** Level tilt that follows the sounding pitch: the slope in dB per octave times
    the octaves between the note and the pivot note, as a linear gain
    2^((note - pivot) / 12 x dBPerOctave / 6.0206). 0 dB at the pivot. With `quick` the power
    takes quickExp2 (the same gain up to rounding). */
inline double tiltGain (double note, double pivotNote, double dbPerOctave, bool quick = false) noexcept
{
    const double octaves = tiltOctaves (note, pivotNote, dbPerOctave);
    return quick ? quickExp2 (octaves) : std::exp2 (octaves);
}

} // namespace velkhorn::engine

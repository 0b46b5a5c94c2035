#pragma once

#include <cmath>

namespace velkhorn::engine
{

/** Level tilt that follows the sounding pitch: the slope in dB per octave times
    the octaves between the note and the pivot note, as a linear gain
    2^((note - pivot) / 12 x dBPerOctave / 6.0206). 0 dB at the pivot. */
inline double tiltGain (double note, double pivotNote, double dbPerOctave) noexcept
{
    return std::exp2 (((note - pivotNote) * dbPerOctave / 12.0) / 6.020599913279624);
}

} // namespace velkhorn::engine

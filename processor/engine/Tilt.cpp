/*
 * Turns a note's distance from a pivot into linear gain.
 */
#include "Tilt.h"

#include <cmath>

namespace velkhorn::engine
{

double tiltGain (double note, double pivotNote, double dbPerOctave) noexcept
{
    // Dividing by 20 log10(2) makes decibels an exponent of two; 12 semitones at -6.02 dB give
    // 0.5.
    return std::exp2 (((note - pivotNote) * dbPerOctave / 12.0) / 6.020599913279624);
}

} // namespace velkhorn::engine

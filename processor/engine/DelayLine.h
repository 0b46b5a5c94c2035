#pragma once

#include <cstddef>
#include <vector>

namespace velkhorn::engine
{

/** Fractional-delay access to the circular lines of the chorus and the widener.
    A line of N samples is written at its write position, which then advances
    modulo N. A read at a delay of d samples (clamped to [2, N - 4], so it never
    leaves the line) returns the fifth-order Lagrange interpolation through the
    six samples around (newest position - d): exact at whole delays, smooth
    for a swept delay. Audio thread; no allocation. */
inline void writeDelayLine (std::vector<double>& line, int& writePosition, double x) noexcept
{
    const int length = (int) line.size();
    if (length == 0)
        return;

    if (writePosition < 0 || writePosition >= length)
        writePosition = 0;
    line[(std::size_t) writePosition] = x;
    writePosition = writePosition + 1 < length ? writePosition + 1 : 0;
}

/** Reads d samples behind the newest sample; an empty line reads 0. */
double readDelayLine (const std::vector<double>& line, int writePosition, double delaySamples) noexcept;

/** The same six-point read for a write position in 0..N-1 with fewer operations: the folding
    without a division, the weights from shared products and by reciprocal factors. It differs
    from readDelayLine by rounding only (a few units in the last place of the weights). */
double readDelayLineQuick (const std::vector<double>& line, int writePosition, double delaySamples) noexcept;

/** Zero-fills a line and puts its write position back to 0. */
void clearDelayLine (std::vector<double>& line, int& writePosition) noexcept;

/** Preparation side: a line of int(seconds x sampleRate) + 8 samples (8 when the
    product is below 1), zero-filled. Allocates. */
void sizeDelayLine (std::vector<double>& line, int& writePosition, double seconds, double sampleRate);

} // namespace velkhorn::engine

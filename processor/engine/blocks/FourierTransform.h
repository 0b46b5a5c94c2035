#pragma once

#include <complex>
#include <vector>

namespace velkhorn::engine
{
/** In-place radix-2 discrete Fourier transform in double precision.

    Forward: X[k] = sum_n x[n] exp(-2 pi i k n / N); inverse: the same with
    exp(+2 pi i k n / N) and no 1/N scaling (the caller divides). N must be a
    power of two; any other size leaves the data untouched and returns false.
    Used to build the band-limited tables before any audio runs, so it favours
    exactness (twiddles from sin/cos of each angle, not a recurrence) over speed. */
bool fourierTransform (std::vector<std::complex<double>>& data, bool inverse);
} // namespace velkhorn::engine

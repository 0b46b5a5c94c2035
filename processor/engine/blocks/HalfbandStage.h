#pragma once

#include "processor/engine/blocks/HalfbandFir.h"

#include <array>

namespace velkhorn::engine
{
/** One factor-2 stage of the oversampler: a polyphase interpolator (one input
    sample in, the even and the odd output out) and the matching decimator, both
    on the same half-band FIR. Each direction delays by 24 samples of its lower
    rate (interpolation: x[n - 24] and the half-sample point x[n - 23.5];
    decimation: the centre tap 24 calls back). Rings are written at a
    backwards-moving index, so tap j reads the sample j steps ago without a
    branch beyond the wrap. Audio thread; no allocation. */
struct HalfbandStage
{
    struct Pair
    {
        double even;
        double odd;
    };

    HalfbandFir fir;
    std::array<double, 48> upRing {};
    int upIndex = 0;
    std::array<double, 25> evenRing {};
    int evenIndex = 0;
    std::array<double, 49> oddRing {};
    int oddIndex = 0;

    Pair interpolate (double x) noexcept
    {
        upIndex = upIndex == 0 ? 47 : upIndex - 1;
        upRing[(std::size_t) upIndex] = x;

        double sum = 0.0;
        for (int j = 0; j < 48; ++j)
        {
            int slot = upIndex + j;
            slot = slot >= 48 ? slot - 48 : slot;
            sum += fir.taps[(std::size_t) j] * upRing[(std::size_t) slot];
        }
        const int centre = upIndex + 24 >= 48 ? upIndex + 24 - 48 : upIndex + 24;
        return { upRing[(std::size_t) centre], 2.0 * sum };
    }

    double decimate (double even, double odd) noexcept
    {
        evenIndex = evenIndex == 0 ? 24 : evenIndex - 1;
        evenRing[(std::size_t) evenIndex] = even;
        oddIndex = oddIndex == 0 ? 48 : oddIndex - 1;
        oddRing[(std::size_t) oddIndex] = odd;

        double sum = 0.0;
        for (int j = 0; j < 48; ++j)
        {
            int slot = oddIndex + 1 + j;
            slot = slot >= 49 ? slot - 49 : slot;
            sum += fir.taps[(std::size_t) j] * oddRing[(std::size_t) slot];
        }
        const int centre = evenIndex + 24 >= 25 ? evenIndex + 24 - 25 : evenIndex + 24;
        return 0.5 * evenRing[(std::size_t) centre] + sum;
    }

    /** Rings and indices back to 0 (the taps stay). */
    void clear() noexcept
    {
        upRing.fill (0.0);
        evenRing.fill (0.0);
        oddRing.fill (0.0);
        upIndex = evenIndex = oddIndex = 0;
    }
};
} // namespace velkhorn::engine

#pragma once

#include <array>

namespace velkhorn::engine
{
/** The linear-phase half-band low-pass of both oversampling stages: a
    Kaiser-windowed (beta 10) sinc of 95 taps, of which only the centre (0.5)
    and the 48 odd offsets -47 .. +47 are non-zero. taps[j] holds offset
    2j - 47. The design is scaled so that the odd taps sum to 0.5: unity gain at
    0 Hz, exactly 0.5 at a quarter of the higher rate, flat within 1e-5 up to
    0.4 of the higher rate's Nyquist and at least 100 dB down from 0.6 of it. */
struct HalfbandFir
{
    static constexpr int tapCount = 48;
    static constexpr int centreOffset = 24; // delay of the centre tap, in input samples of the interpolator

    std::array<double, tapCount> taps {};

    /** Fills the taps (the design does not depend on the sample rate). */
    void design() noexcept;
};
} // namespace velkhorn::engine

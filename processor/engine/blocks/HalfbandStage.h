#pragma once

#include "processor/engine/blocks/HalfbandFir.h"

#include <array>

namespace velkhorn::engine
{
/** The record of one factor-2 stage of a voice's oversampler: the half-band FIR
    and the rings of its interpolator (input history) and decimator (processed
    even and odd samples), each written at a backwards-moving index so that the
    value j calls ago sits j slots on. The lanes keep every live voice's rings
    in their own layout (GrindLanes.h); a voice that stops sounding in unison is
    parked here and taken back from here. */
struct HalfbandStage
{
    HalfbandFir fir;
    std::array<double, 48> upRing {};
    int upIndex = 0;
    std::array<double, 25> evenRing {};
    int evenIndex = 0;
    std::array<double, 49> oddRing {};
    int oddIndex = 0;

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

#pragma once

#include "processor/engine/blocks/HalfbandStage.h"
#include "processor/engine/grind/Shaper.h"
#include "processor/engine/grind/VoiceFilter.h"

namespace velkhorn::engine
{
/** The record of a grind voice's four-times oversampled filter and shaper: the
    outer and inner half-band stages, the filter and the shaper. The chain
    delays by exactly 24 + 12 + 12 + 24 = 72 base-rate samples, the latency the
    processor reports. The lanes render it (GrindLanes.h); the record holds a
    voice parked outside the unison count. */
struct Oversampler
{
    static constexpr int latencySamples = 72;

    HalfbandStage outer;
    HalfbandStage inner;
    VoiceFilter filter;
    Shaper shaper;

    /** Designs both stages and prepares the filter for base rate fs; clears
        every ring and state. */
    void prepare (double baseRate) noexcept
    {
        outer.fir.design();
        outer.clear();
        inner.fir.design();
        filter.prepare (baseRate);
        inner.clear();
        shaper.clear();
    }

    /** Every ring, filter state and shaper memory back to its freshly reset value. */
    void clear() noexcept
    {
        outer.clear();
        inner.clear();
        filter.clear();
        shaper.clear();
    }
};
} // namespace velkhorn::engine

#pragma once

#include "processor/engine/blocks/HalfbandStage.h"
#include "processor/engine/grind/Shaper.h"
#include "processor/engine/grind/VoiceFilter.h"

namespace velkhorn::engine
{
/** Runs a grind voice's filter and shaper at four times the base rate: the
    outer half-band stage makes two samples of one, the inner stage two of each
    of those, filter and shaper see the four in time order, and both stages
    decimate back. The chain delays by exactly 24 + 12 + 12 + 24 = 72 base-rate
    samples, the latency the processor reports. Audio thread; no allocation. */
struct Oversampler
{
    static constexpr int latencySamples = 72;

    HalfbandStage outer;
    HalfbandStage inner;
    VoiceFilter filter;
    Shaper shaper;

    /** One base-rate sample through filter and shaper at 4x. */
    double process (double x) noexcept
    {
        return processWith (x, [this] (double s) { return shaper.tick (filter.tick (s)); });
    }

    /** One 2x-rate sample through the inner stage and filter and shaper. */
    double processInner (double x) noexcept
    {
        return processInnerWith (x, [this] (double s) { return shaper.tick (filter.tick (s)); });
    }

    /** The same chain around any per-sample stage at the 4x rate (the
        oversampler's own measurements put a pass-through here). */
    template <typename Stage>
    double processWith (double x, Stage&& stage) noexcept
    {
        const auto up = outer.interpolate (x);
        const double even = processInnerWith (up.even, stage);
        const double odd = processInnerWith (up.odd, stage);
        return outer.decimate (even, odd);
    }

    template <typename Stage>
    double processInnerWith (double x, Stage&& stage) noexcept
    {
        const auto up = inner.interpolate (x);
        const double even = stage (up.even);
        const double odd = stage (up.odd);
        return inner.decimate (even, odd);
    }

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

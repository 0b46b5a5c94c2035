#pragma once

#include <array>
#include <cstddef>

namespace velkhorn::engine
{

/** Fixed delay of exactly 72 samples: read() returns the value written 72 writes earlier.

    The grind voices' half-band stages delay the grind path by 72 base-rate samples; the sub
    sample, both amplitude envelopes and the knock value pass through one ring each so that
    everything meets again at the output. Each ring is written once per sample, then read. */
struct LatencyRing
{
    static constexpr int delaySamples = 72;
    static constexpr int slotCount = delaySamples + 1;

    std::array<double, slotCount> slots {};
    int index = 0;

    /** The slot that the next write fills. */
    int nextSlot() const noexcept { return index == 0 ? slotCount - 1 : index - 1; }

    void write (double x) noexcept
    {
        index = nextSlot();
        slots[(std::size_t) index] = x;
    }

    /** The slot that the next write fills, written 72 writes ago. */
    double read() const noexcept { return slots[(std::size_t) nextSlot()]; }

    void clear() noexcept
    {
        slots.fill (0.0);
        index = 0;
    }
};

} // namespace velkhorn::engine

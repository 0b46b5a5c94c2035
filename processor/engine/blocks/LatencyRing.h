#pragma once

#include <array>
#include <cstddef>

namespace velkhorn::engine
{

/** Fixed delays of exactly 72 samples, `Count` rings that move together on one index: each
    sample advance() once, then each ring's put() and delayed(), which returns the value put 72
    samples earlier.

    The grind voices' half-band stages delay the grind path by 72 base-rate samples; the sub
    sample, both amplitude envelopes and the knock value pass through one ring each so that
    everything meets again at the output. */
template <int Count>
struct LatencyRings
{
    static constexpr int delaySamples = 72;
    static constexpr int slotCount = delaySamples + 1;
    using Slots = std::array<double, slotCount>;

    std::array<Slots, Count> rings {};
    /** The slot this sample's puts fill. */
    int index = 0;

    /** The slot that the next sample's puts fill, put 72 samples ago. */
    int nextSlot() const noexcept { return index == 0 ? slotCount - 1 : index - 1; }
    void advance() noexcept { index = nextSlot(); }
    void put (int ring, double x) noexcept { rings[(std::size_t) ring][(std::size_t) index] = x; }
    double delayed (int ring) const noexcept { return rings[(std::size_t) ring][(std::size_t) nextSlot()]; }

    void clear() noexcept
    {
        for (auto& ring : rings)
            ring.fill (0.0);
        index = 0;
    }

    /** Clears one ring of the set; the others and the shared index stay as they are. */
    void clearRing (int ring) noexcept { rings[(std::size_t) ring].fill (0.0); }
};

} // namespace velkhorn::engine

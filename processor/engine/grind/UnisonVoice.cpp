/*
 * Spreads the voices in pairs around voice 0 and rewrites all seven on each call, whatever the
 * count, leaving phases and filter states alone.
 */
#include "processor/engine/grind/UnisonVoice.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
double layoutUnison (UnisonVoices& voices, int count, double detuneCents, double spread) noexcept
{
    static constexpr int slots[maxUnisonVoices] { 0, -1, 1, -2, 2, -3, 3 };
    const int n = std::clamp (count, 1, maxUnisonVoices);

    for (int k = 0; k < maxUnisonVoices; ++k)
    {
        double offset = 0.0;
        // With n = 5 the divisor is 2: voices 1 to 4 get -0.5, 0.5, -1, 1, and unused voice 5
        // (-1.5) is clamped to -1.
        if (n >= 2 && k > 0)
            offset = std::clamp ((double) slots[k] / (double) (n / 2), -1.0, 1.0);

        auto& voice = voices[(std::size_t) k];
        voice.detuneRatio = std::pow (2.0, detuneCents * offset / 1200.0);
        const double pan = std::clamp (offset * spread, -1.0, 1.0);
        // The squared gains sum to 1 at any pan; centre gives 0.7071 on each side.
        voice.gainLeft = std::sqrt ((1.0 - pan) / 2.0);
        voice.gainRight = std::sqrt ((1.0 + pan) / 2.0);
    }
    return 1.0 / std::sqrt ((double) n);
}
} // namespace velkhorn::engine

/*
 * Sets up, re-gains and resets the saturator so that its stored antiderivative belongs to the
 * curve in force, which process() relies on when it takes differences.
 */
#include "processor/engine/blocks/LogCoshSaturator.h"

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>
#include <numbers>

namespace velkhorn::engine
{

LogCoshSaturator::LogCoshSaturator (int fixedScaleFlag) noexcept
    : fixedScale (fixedScaleFlag),
      normalisation (fixedScaleFlag != 0 ? 1.0 : 1.3130352854993315),
      scale (normalisation / gain)
{
}

template <class M>
void LogCoshSaturator::setGain (double g) noexcept
{
    gain = runningGain (g);
    normalisation = fixedScale == 0 ? normalisationOf (gain) : 1.0;
    scale = normalisation / gain;
    // Must come last: F reads the new gain and scale.
    previousAntiderivative = antiderivative<M> (previousInput);
}

template void LogCoshSaturator::setGain<ScalarMaths> (double) noexcept;
template void LogCoshSaturator::setGain<LibraryMaths> (double) noexcept;

void LogCoshSaturator::clear() noexcept
{
    previousInput = 0.0;
    // F(0) is 0 at any gain: ln ((1 + 1) / 2) + 0.
    previousAntiderivative = 0.0;
}

} // namespace velkhorn::engine

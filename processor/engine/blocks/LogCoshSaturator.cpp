#include "processor/engine/blocks/LogCoshSaturator.h"

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>
#include <numbers>

namespace velkhorn::engine
{

namespace
{
// The callers never pass gains near 0; the floor only keeps F(u) free of a division by zero.
constexpr double smallestGain = 1.0e-9;
} // namespace

LogCoshSaturator::LogCoshSaturator (int fixedScaleFlag) noexcept
    : fixedScale (fixedScaleFlag),
      normalisation (fixedScaleFlag != 0 ? 1.0 : 1.3130352854993315),
      scale (normalisation / gain)
{
}

template <class M>
void LogCoshSaturator::setGain (double g) noexcept
{
    gain = std::abs (g) < smallestGain ? (g < 0.0 ? -smallestGain : smallestGain) : g;
    normalisation = fixedScale == 0 ? 1.0 / std::tanh (gain) : 1.0;
    scale = normalisation / gain;
    previousAntiderivative = antiderivative<M> (previousInput);
}

template void LogCoshSaturator::setGain<ScalarMaths> (double) noexcept;
template void LogCoshSaturator::setGain<LibraryMaths> (double) noexcept;

void LogCoshSaturator::clear() noexcept
{
    previousInput = 0.0;
    previousAntiderivative = 0.0;
}

} // namespace velkhorn::engine

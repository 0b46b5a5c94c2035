#include "processor/engine/blocks/LogCoshSaturator.h"

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>
#include <numbers>

namespace velkhorn::engine
{

namespace
{
constexpr double midpointThreshold = 1.0e-6;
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
double LogCoshSaturator::antiderivative (double u) const noexcept
{
    return formulas::logCoshIntegral<M> (u, gain, scale);
}

template <class M>
void LogCoshSaturator::setGain (double g) noexcept
{
    gain = std::abs (g) < smallestGain ? (g < 0.0 ? -smallestGain : smallestGain) : g;
    normalisation = fixedScale == 0 ? 1.0 / std::tanh (gain) : 1.0;
    scale = normalisation / gain;
    previousAntiderivative = antiderivative<M> (previousInput);
}

template <class M>
double LogCoshSaturator::process (double u) noexcept
{
    const double fu = antiderivative<M> (u);
    const double step = u - previousInput;
    const double y = std::abs (step) >= midpointThreshold
                         ? (fu - previousAntiderivative) / step
                         : normalisation * std::tanh (gain * (previousInput + u) * 0.5);
    previousInput = u;
    previousAntiderivative = fu;
    return y;
}

template double LogCoshSaturator::antiderivative<ScalarMaths> (double) const noexcept;
template double LogCoshSaturator::antiderivative<LibraryMaths> (double) const noexcept;
template void LogCoshSaturator::setGain<ScalarMaths> (double) noexcept;
template void LogCoshSaturator::setGain<LibraryMaths> (double) noexcept;
template double LogCoshSaturator::process<ScalarMaths> (double) noexcept;
template double LogCoshSaturator::process<LibraryMaths> (double) noexcept;

void LogCoshSaturator::clear() noexcept
{
    previousInput = 0.0;
    previousAntiderivative = 0.0;
}

} // namespace velkhorn::engine

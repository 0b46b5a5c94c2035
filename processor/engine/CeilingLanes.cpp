#include "CeilingLanes.h"

#include <xsimd/xsimd.hpp>

namespace velkhorn::engine
{

CeilingLanes::Step CeilingLanes::available() noexcept
{
    static const Step step = xsimd::available_architectures().fma3_avx2 ? stepCeilingLanesAvx2 : nullptr;
    return step;
}

} // namespace velkhorn::engine

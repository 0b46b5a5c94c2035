#include "CeilingLanes.h"

#include <xsimd/xsimd.hpp>

namespace velkhorn::engine
{

namespace
{
// Looked up once at load time, so the audio thread only ever reads it.
const CeilingLanes::Step detected = xsimd::available_architectures().fma3_avx2 ? stepCeilingLanesAvx2 : nullptr;
} // namespace

CeilingLanes::Step CeilingLanes::available() noexcept
{
    return detected;
}

} // namespace velkhorn::engine

#include "processor/engine/post/CeilingLanes.h"

#include "processor/engine/kernels/CpuFeatures.h"

namespace velkhorn::engine
{

namespace
{
// Looked up once at load time, so the audio thread only ever reads it.
const CeilingLanes::Step detected = cpuRunsAvx2Fma() ? stepCeilingLanesAvx2 : nullptr;
} // namespace

CeilingLanes::Step CeilingLanes::available() noexcept
{
    return detected;
}

} // namespace velkhorn::engine

// Built with -mavx512f (tests/CMakeLists.txt); entered only where the processor and system run it.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelTestAvx512
// GCC 12 flags its own AVX-512 intrinsic headers (results started from an undefined register).
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wuninitialized"
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "engine/LaneMathsCompare.h"

namespace velkhorn::test
{
LaneMathsMismatch laneMathsMismatchesAvx512 (LaneFunction function, const std::vector<double>& inputs)
{
    return engine::laneKernelTestAvx512::compareLaneMaths<xsimd::avx512f, xsimd::fma3<xsimd::avx2>> (function, inputs);
}
} // namespace velkhorn::test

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
std::vector<double> logTermAvx512 (const std::vector<double>& inputs)
{
    return engine::laneKernelTestAvx512::laneLogTerms<xsimd::avx512f> (inputs);
}
} // namespace velkhorn::test

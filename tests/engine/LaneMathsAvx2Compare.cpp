// Built with -mavx2 -mfma (tests/CMakeLists.txt); entered only on processors that have both.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelTestAvx2
#include "engine/LaneMathsCompare.h"

namespace velkhorn::test
{
std::vector<double> logTermAvx2 (const std::vector<double>& inputs)
{
    return engine::laneKernelTestAvx2::laneLogTerms<xsimd::fma3<xsimd::avx2>> (inputs);
}
} // namespace velkhorn::test

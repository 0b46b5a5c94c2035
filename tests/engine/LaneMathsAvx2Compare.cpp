// Built with -mavx2 -mfma (tests/CMakeLists.txt); entered only on processors that have both.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelTestAvx2
#include "engine/LaneMathsCompare.h"

namespace velkhorn::test
{
LaneMathsMismatch laneMathsMismatchesAvx2 (LaneFunction function, const std::vector<double>& inputs)
{
    return engine::laneKernelTestAvx2::compareLaneMaths<xsimd::fma3<xsimd::avx2>> (function, inputs);
}
} // namespace velkhorn::test

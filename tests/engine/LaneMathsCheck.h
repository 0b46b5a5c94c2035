#pragma once

#include <vector>

namespace velkhorn::test
{
enum class LaneFunction
{
    exp,
    log1p
};

struct LaneMathsMismatch
{
    int count = 0;
    double firstInput = 0.0;
    double ours = 0.0;
    double theirs = 0.0;
};

/** Lanes whose exp or log1p differs from xsimd's in any bit, on SSE2. */
LaneMathsMismatch laneMathsMismatchesSse2 (LaneFunction function, const std::vector<double>& inputs);
/** The same with AVX2 and FMA; call only where the processor has both. */
LaneMathsMismatch laneMathsMismatchesAvx2 (LaneFunction function, const std::vector<double>& inputs);
/** The same with AVX-512 F, against xsimd's AVX2+FMA forms; call only where the processor
    and the system run it. */
LaneMathsMismatch laneMathsMismatchesAvx512 (LaneFunction function, const std::vector<double>& inputs);
} // namespace velkhorn::test

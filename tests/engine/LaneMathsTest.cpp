// The grind lanes compute exp and log1p themselves, with the integer steps done
// by exponent-field identities; over every range the shaper and the drive feed
// them, and at the special values, the results must be xsimd's to the bit.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelTestSse2
#include "engine/LaneMathsCompare.h"
#include "processor/engine/kernels/CpuFeatures.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velkhorn::test
{
LaneMathsMismatch laneMathsMismatchesSse2 (LaneFunction function, const std::vector<double>& inputs)
{
    return engine::laneKernelTestSse2::compareLaneMaths<xsimd::sse2> (function, inputs);
}
} // namespace velkhorn::test

namespace
{
using velkhorn::test::LaneFunction;

struct Range
{
    const char* name;
    LaneFunction function;
    double from, to;
    bool logarithmic;
};

constexpr double inf = std::numeric_limits<double>::infinity();

const Range ranges[] = {
    { "exp_drive_and_shaper", LaneFunction::exp, -60.0, 0.0, false },
    { "exp_near_zero", LaneFunction::exp, -1.0e-3, 1.0e-3, false },
    { "exp_whole_range", LaneFunction::exp, -760.0, 760.0, false },
    { "exp_tiny_magnitudes", LaneFunction::exp, 1.0e-300, 1.0e-3, true },
    { "log1p_of_exp_results", LaneFunction::log1p, 0.0, 1.0, false },
    { "log1p_small", LaneFunction::log1p, 1.0e-310, 1.0e-4, true },
    { "log1p_large", LaneFunction::log1p, 1.0, 1.0e300, true },
    { "log1p_below_zero", LaneFunction::log1p, -1.5, 0.0, false },
};

std::vector<double> samplesOf (const Range& r)
{
    constexpr int count = 200003;
    std::vector<double> x;
    x.reserve (count + 16);
    for (int i = 0; i < count; ++i)
    {
        const double t = (double) i / (double) (count - 1);
        x.push_back (r.logarithmic ? r.from * std::pow (r.to / r.from, t) : r.from + (r.to - r.from) * t);
    }
    for (const double special : { 0.0, -0.0, 1.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), -708.3964185322641, -708.39641853226,
                                  709.782712893384, 709.78271289338, -745.2, 2.0, 1.8284271247461903, 1.8284271247461898 })
        x.push_back (special);
    if (! r.logarithmic)
        for (double v = std::ceil (r.from); v <= r.to && x.size() < (size_t) count + 2000; v += 1.0)
            x.push_back (v);
    return x;
}

class LaneMaths : public ::testing::TestWithParam<Range>
{
};

TEST_P (LaneMaths, MatchXsimdToTheBit)
{
    const auto inputs = samplesOf (GetParam());
    const auto check = [&] (const velkhorn::test::LaneMathsMismatch& m, const char* set)
    {
        EXPECT_EQ (m.count, 0) << set << ": first at x = " << m.firstInput << ", ours " << m.ours << ", xsimd " << m.theirs;
    };
    check (velkhorn::test::laneMathsMismatchesSse2 (GetParam().function, inputs), "sse2");
    if (velkhorn::engine::cpuRunsAvx2Fma())
        check (velkhorn::test::laneMathsMismatchesAvx2 (GetParam().function, inputs), "avx2+fma");
    if (velkhorn::engine::cpuRunsAvx512f())
        check (velkhorn::test::laneMathsMismatchesAvx512 (GetParam().function, inputs), "avx512");
}

INSTANTIATE_TEST_SUITE_P (Ranges, LaneMaths, ::testing::ValuesIn (ranges), velkhorn::test::caseName);
} // namespace

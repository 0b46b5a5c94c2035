// The log-cosh antiderivative's own form of ln ((1 + e^-a) / 2), on a double and on every
// register width: within a few units in the last place of the exact value over every range
// the saturators, the drive and the shaper feed it, at the boundaries of its reductions and
// at the extremes. The antialiased curves divide differences of it by steps down to 1e-6,
// so a loose form would show there long before it showed in the value itself.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelTestSse2
#include "engine/LaneMathsCompare.h"
#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/kernels/CpuFeatures.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace velkhorn::test
{
std::vector<double> logTermSse2 (const std::vector<double>& inputs)
{
    return engine::laneKernelTestSse2::laneLogTerms<xsimd::sse2> (inputs);
}
} // namespace velkhorn::test

namespace
{
struct Range
{
    const char* name;
    double from, to;
    bool logarithmic;
};

constexpr double inf = std::numeric_limits<double>::infinity();

const Range ranges[] = {
    { "drive_and_shaper", 0.0, 70.0, false },
    { "one_reduction_step", 0.0, 1.2, false },
    { "small", 1.0e-300, 1.0e-2, true },
    { "beyond_the_clamp", 60.0, 1.0e300, true },
};

/** ln ((1 + e^-a) / 2) in long double: by its series (ln cosh z - z, z = a / 2) where the
    closed form would cancel, else from the closed form. */
long double exactLogTerm (double a)
{
    if (a == inf)
        return -std::numbers::ln2_v<long double>;
    const long double x = a;
    if (x < 0.01L)
    {
        const long double z = x / 2.0L, z2 = z * z;
        return -z + z2 * (0.5L + z2 * (-1.0L / 12.0L + z2 * (1.0L / 45.0L - z2 * 17.0L / 2520.0L)));
    }
    return std::log1p (std::exp (-x)) - std::numbers::ln2_v<long double>;
}

std::vector<double> samplesOf (const Range& r)
{
    constexpr int count = 100003;
    std::vector<double> x;
    x.reserve (count + 400);
    for (int i = 0; i < count; ++i)
    {
        const double t = (double) i / (double) (count - 1);
        x.push_back (r.logarithmic ? r.from * std::pow (r.to / r.from, t) : r.from + (r.to - r.from) * t);
    }
    // The reductions' edges: where e^-a crosses sqrt 2 - 1, where the whole k steps ((k + 1/2) ln 2),
    // and the clamp.
    std::vector<double> edges { 0.0, std::numeric_limits<double>::denorm_min(), 0.88137358701954302, 64.0, inf };
    for (int k = 0; k < 100; ++k)
        edges.push_back ((k + 0.5) * std::numbers::ln2);
    for (double e : edges)
    {
        double below = e, above = e;
        for (int i = 0; i < 3; ++i)
        {
            x.push_back (below);
            x.push_back (above);
            below = std::nextafter (below, 0.0);
            above = std::nextafter (above, inf);
        }
    }
    return x;
}

struct Worst
{
    double ulps = 0.0, input = 0.0, value = 0.0;
};

Worst worstOf (const std::vector<double>& inputs, const std::vector<double>& values)
{
    Worst w;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const long double exact = exactLogTerm (inputs[i]);
        const double magnitude = std::abs ((double) exact);
        const double ulp = magnitude > 0.0 ? std::nextafter (magnitude, inf) - magnitude : std::numeric_limits<double>::denorm_min();
        const double ulps = (double) (std::abs ((long double) values[i] - exact) / ulp);
        if (! (ulps <= w.ulps))
            w = { ulps, inputs[i], values[i] };
    }
    return w;
}

class LogCoshTerm : public ::testing::TestWithParam<Range>
{
};

TEST_P (LogCoshTerm, StaysWithinAFewUnitsInTheLastPlace)
{
    constexpr double allowedUlps = 4.0; // the worst today about 2.4, where y = e^-a is about 0.65
    const auto inputs = samplesOf (GetParam());
    const auto check = [&] (const std::vector<double>& values, const char* set)
    {
        const Worst w = worstOf (inputs, values);
        EXPECT_LE (w.ulps, allowedUlps) << set << ": at a = " << w.input << " gives " << w.value << ", exact "
                                        << (double) exactLogTerm (w.input);
    };
    std::vector<double> scalar;
    for (double a : inputs)
        scalar.push_back (velkhorn::engine::formulas::logHalfOnePlusExpNegative<velkhorn::engine::ScalarMaths> (a));
    check (scalar, "double");
    check (velkhorn::test::logTermSse2 (inputs), "sse2");
    if (velkhorn::engine::cpuRunsAvx2Fma())
        check (velkhorn::test::logTermAvx2 (inputs), "avx2+fma");
    if (velkhorn::engine::cpuRunsAvx512f())
        check (velkhorn::test::logTermAvx512 (inputs), "avx512");
}

INSTANTIATE_TEST_SUITE_P (Ranges, LogCoshTerm, ::testing::ValuesIn (ranges), velkhorn::test::caseName);
} // namespace

// The several-voice lane kernels render each voice in its own lane, whatever the others do: for
// every kernel this processor runs (the SSE2 one always), every voice count from two to a full
// row of eight and every shaper curve, each live lane's output is, bit for bit, what the same
// voice gives in a full row, and the lanes past the count, fed nothing, give exactly 0. Each
// voice is also what the one-voice kernel gives it alone, but for rounding (its half-band sums
// add their taps in another order). The voices hold still in turns (every step 0, where the
// drive and the shaper take their midpoints) while others move, some from the first sample; the
// drive's gain and then the shaper's drive change mid-way (each memory's antiderivative taken
// again under the new setting).
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/Shaper.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace velkhorn::engine;

constexpr double rate = 48000.0;
constexpr int lanes = GrindLaneState::laneCount;
constexpr int samples = 1500;
constexpr int driveChangeAt = 700;
constexpr int shaperChangeAt = 1100;

struct VoicesCase
{
    std::string name;
    InstructionSet set;
    int count;
    ShaperCurve curve;
};

void PrintTo (const VoicesCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Voice k's input at sample n: a sine of its own pitch and level, held at its latest value for
    a stretch of its own length (voice 0 from the start, voice 5 at 0). */
double voiceInput (int k, int n)
{
    const int period = 90 + 37 * k;
    const int held = period / 3;
    const int position = (n + 11 * k) % period;
    const int from = position < held ? n - position - 1 : n;
    if (from < 0)
        return k == 5 ? 0.0 : 0.25 * (k - 3.5);
    return (0.3 + 0.1 * k) * std::sin (2.0 * std::numbers::pi * (0.002 + 0.0013 * k) * from + k);
}

/** Each sample's outputs of all eight lanes, with the first `count` lanes live, lane l playing
    voice first + l. */
std::vector<std::array<double, lanes>> renderVoices (const VoicesCase& c, int count, int first = 0)
{
    const auto& kernels = engineKernels (c.set);
    UnisonVoices voices {};
    for (auto& v : voices)
        v.prepare (rate);
    GrindLanes grind {};
    prepareGrindLanes (grind, voices, rate, kernels);
    setLaneFilterDrive (grind, 2.5);
    setLaneFilterResonance (grind, 0.6);
    setLaneShaperCurve (grind, c.curve);
    setLaneShaperDriveDecibels (grind, 12.0);
    setLaneShaperBias (grind, 0.2);
    setLaneShaperMix (grind, 0.75);

    const auto render = kernels.renderVoices[count];
    std::vector<std::array<double, lanes>> out ((std::size_t) samples);
    for (int n = 0; n < samples; ++n)
    {
        if (n == driveChangeAt)
            setLaneFilterDrive (grind, 1.25);
        if (n == shaperChangeAt)
            setLaneShaperDriveDecibels (grind, 9.0);
        alignas (64) double input[lanes] {};
        alignas (64) double output[lanes] {};
        for (int k = 0; k < count; ++k)
            input[k] = voiceInput (first + k, n);
        render (grind.state, grind.settings.constants, grind.settings.controls, input, output, count);
        for (int k = 0; k < lanes; ++k)
            out[(std::size_t) n][(std::size_t) k] = output[k];
    }
    return out;
}

class GrindLaneVoices : public ::testing::TestWithParam<VoicesCase> {};

TEST_P (GrindLaneVoices, RenderEachVoiceAsAFullRowDoes)
{
    const auto& c = GetParam();
    const auto row = renderVoices (c, lanes);
    const auto voices = renderVoices (c, c.count);
    int mismatches = 0;
    for (int n = 0; n < samples; ++n)
        for (int k = 0; k < lanes; ++k)
        {
            const double got = voices[(std::size_t) n][(std::size_t) k];
            const double want = k < c.count ? row[(std::size_t) n][(std::size_t) k] : 0.0;
            if (std::bit_cast<std::uint64_t> (got) != std::bit_cast<std::uint64_t> (want) && mismatches++ < 5)
                ADD_FAILURE() << "sample " << n << ", lane " << k << ": " << got << " against " << want;
        }
    EXPECT_EQ (mismatches, 0);

    // The case measures something: every live voice sounds, after the drive's change too; and
    // each is the one-voice kernel's render of it, within 1e-9 of its peak.
    for (int k = 0; k < c.count; ++k)
    {
        const auto alone = renderVoices (c, 1, k);
        double level = 0.0, peak = 0.0, difference = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            const double x = row[(std::size_t) n][(std::size_t) k];
            level += n >= driveChangeAt ? x * x : 0.0;
            peak = std::max (peak, std::abs (x));
            difference = std::max (difference, std::abs (alone[(std::size_t) n][0] - x));
        }
        EXPECT_GT (level, 1.0e-6) << "lane " << k;
        EXPECT_LE (difference, 1.0e-9 * peak) << "lane " << k;
    }
}

std::vector<VoicesCase> voicesCases()
{
    std::vector<VoicesCase> cases;
    struct Set
    {
        const char* name;
        InstructionSet set;
    };
    for (const auto& [setName, set] : { Set { "sse2", InstructionSet::sse2 }, Set { "avx2", InstructionSet::avx2 },
                                        Set { "avx512", InstructionSet::avx512 } })
    {
        if (! runsOnThisProcessor (set))
            continue;
        for (int count = 2; count < lanes; ++count)
            for (const auto curve : { ShaperCurve::clip, ShaperCurve::tanh, ShaperCurve::sineFold,
                                      ShaperCurve::linearFold, ShaperCurve::cubic })
                cases.push_back ({ std::string (setName) + " " + std::to_string (count) + " voices curve "
                                       + std::to_string (static_cast<int> (curve)),
                                   set, count, curve });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Kernels, GrindLaneVoices, ::testing::ValuesIn (voicesCases()),
                          [] (const auto& testCase) { return velkhorn::test::readableName (testCase.param.name); });
} // namespace

// The lanes take the voice filter's cutoff terms that a modulation run found for its samples from
// the run itself: those of its current sample (the last to take its targets), and only where they
// are for the lanes' limited cutoff and resonant damping, at the lanes' own filter rate. Anything
// else (another sample's terms, another damping, a run not yet started, no run, terms found
// before the filter rate moved) is worked out from the cutoff, as if no run had found it.
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/modulation/ModulationRun.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using namespace velkhorn::engine;

namespace
{
struct TermsCase
{
    std::string name;
    /** Where the planted terms sit, from the run's current sample (next - 1). */
    int plantedFrom = 0;
    /** How many samples of the run have taken their targets. */
    int next = 5;
    bool dampingMatches = true;
    bool withRun = true;
    /** The lanes prepared at another rate after the run found its terms. */
    bool rateMovedAfter = false;
    bool taken = true;
};

std::ostream& operator<< (std::ostream& os, const TermsCase& c)
{
    return os << c.name;
}

class LaneCutoffTerms : public ::testing::TestWithParam<TermsCase>
{
};

TEST_P (LaneCutoffTerms, AreTheRunsCurrentSamplesOrWorkedOut)
{
    const auto& c = GetParam();
    UnisonVoices voices {};
    for (auto& v : voices)
        v.prepare (48000.0);
    GrindLanes lanes {};
    prepareGrindLanes (lanes, voices, 48000.0, shippedEngineKernels());
    setLaneFilterResonance (lanes, 0.4);

    // Terms no prewarp gives, planted for a cutoff the lanes are about to move to.
    constexpr double cutoff = 1234.5;
    const auto run = std::make_unique<ModulationRun>();
    const int planted = c.next - 1 + c.plantedFrom;
    for (int i = 0; i < ModulationRun::padded; ++i)
    {
        run->limitedHz[i] = i == planted ? cutoff : 99.0;
        run->damping[i] = lanes.settings.controls.resonantDamping + (c.dampingMatches ? 0.0 : 0.125);
        run->g[i] = 0.25;
        run->resonantNormaliser[i] = 3.0;
        run->butterworthNormaliser[i] = 5.0;
    }
    run->next = c.next;
    if (c.withRun)
        lanes.settings.termsRun = run.get();
    if (c.rateMovedAfter)
    {
        for (auto& v : voices)
            v.prepare (96000.0);
        prepareGrindLanes (lanes, voices, 96000.0, shippedEngineKernels());
        setLaneFilterResonance (lanes, 0.4);
        for (int i = 0; i < ModulationRun::padded; ++i)
            run->damping[i] = lanes.settings.controls.resonantDamping;
    }

    auto workedOut = lanes.settings;
    workedOut.cutoffHz = cutoff;
    prewarpLaneCutoff (workedOut);

    auto& settings = lanes.settings;
    settings.cutoffHz = cutoff;
    updateLaneCutoff (settings);
    const auto& got = settings.controls;
    if (c.taken)
    {
        EXPECT_EQ (got.g, 0.25);
        EXPECT_EQ (got.resonantNormaliser, 3.0);
        EXPECT_EQ (got.butterworthNormaliser, 5.0);
    }
    else
    {
        ASSERT_NE (workedOut.controls.g, 0.25);
        EXPECT_EQ (got.g, workedOut.controls.g);
        EXPECT_EQ (got.resonantNormaliser, workedOut.controls.resonantNormaliser);
        EXPECT_EQ (got.butterworthNormaliser, workedOut.controls.butterworthNormaliser);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, LaneCutoffTerms,
    ::testing::Values (TermsCase { .name = "theCurrentSamples" },
                       TermsCase { .name = "theCurrentSamplesAtTheRunsEnd", .next = ModulationRun::capacity },
                       TermsCase { .name = "theRunsFirstSample", .next = 1 },
                       TermsCase { .name = "notTheNextSamples", .plantedFrom = 1, .taken = false },
                       TermsCase { .name = "notTheSampleBefores", .plantedFrom = -1, .taken = false },
                       TermsCase { .name = "notForAnotherDamping", .dampingMatches = false, .taken = false },
                       TermsCase { .name = "noneBeforeTheRunsFirstSample", .plantedFrom = 1, .next = 0, .taken = false },
                       TermsCase { .name = "noneWithoutARun", .withRun = false, .taken = false },
                       TermsCase { .name = "noneFoundBeforeTheRateMoved", .rateMovedAfter = true, .taken = false }),
    velkhorn::test::caseName);
} // namespace

// The engine's kernels for every x86-64 processor: SSE2, two doubles a register.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelSse2
// GCC, left to itself, keeps some of the one-voice kernel's half-band sums out of line here.
#define VELKHORN_LANE_KERNEL_INLINE_SUMS
#include "processor/engine/kernels/GrindLaneKernel.h"
#include "processor/engine/kernels/EngineKernels.h"

namespace velkhorn::engine::kernels
{
using Arch = xsimd::sse2;

// The unnamed last int stands where renderVoicesAvx512 takes its voice count, which keeps the two
// signatures alike. It is ignored here: one voice is rendered whatever is passed.
void renderOneVoiceSse2 (GrindLaneState& s, const GrindLaneConstants& fixed, GrindLaneControls& c,
                         const double* input, double* output, int) noexcept
{
    laneKernelSse2::SingleVoice<Arch>::renderAnyCurve (s, fixed, c, input, output);
}

// The int returned is the kernel's own, handed back unchanged, and progress and context go through
// untouched.
int renderOneVoiceRunSse2 (GrindLaneState& s, const GrindLaneConstants& fixed, GrindLaneControls* controls,
                           const GrindLaneState::Row* input, GrindLaneState::Row* output, int samples,
                           RunProgress progress, void* context) noexcept
{
    return laneKernelSse2::SingleVoice<Arch>::renderRunAnyCurve (s, fixed, controls, input, output, samples, progress, context);
}

// No count is passed, so the caller's two arrays must be as long as the kernel expects. The values
// are worked on in place.
void stepCeilingsSse2 (LogCoshSaturator* saturators, double* values) noexcept
{
    laneKernelSse2::stepCeilings<Arch> (saturators, values);
}

void stepCeilingRunSse2 (LogCoshSaturator* saturators, double* values, int stride, int samples) noexcept
{
    laneKernelSse2::stepCeilingRun<Arch> (saturators, values, stride, samples);
}

void stepSaturatorRunSse2 (LogCoshSaturator& saturator, SaturatorRun& run) noexcept
{
    laneKernelSse2::stepSaturatorRun<Arch> (saturator, run);
}

double saturateSse2 (LogCoshSaturator& saturator, double u) noexcept
{
    // No Arch is given here, unlike the other calls, so the namespace alone tells this saturate
    // from the AVX2 file's.
    return laneKernelSse2::saturate (saturator, u);
}

void stepSectionPairSse2 (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                          SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept
{
    // Two sections fill a register of two doubles exactly, where the AVX2 form leaves two of its
    // four lanes over.
    laneKernelSse2::stepSectionPair<Arch> (first, second, firstInput, secondInput, firstOutputs, secondOutputs);
}

// left and right are references, so the caller's own samples are overwritten.
void stepCleanupSse2 (SvfSection* sections, bool notch, double& left, double& right) noexcept
{
    laneKernelSse2::stepCleanup<Arch> (sections, notch, left, right);
}

// The high-pass and notch coefficients come as plain arguments here, where
// stepCleanupOverlappedSse2 is given places in a run of them instead.
void stepCleanupPairsSse2 (CleanupLanes& cleanup, bool notch, double highPassG, double highPassH, double notchG,
                          double notchH, double& left, double& right) noexcept
{
    laneKernelSse2::stepCleanupPairs<Arch> (cleanup, notch, highPassG, highPassH, notchG, notchH, left, right);
}

// left and right come by value and run is const, so whatever this step produces can only be left
// in cleanup; the caller's samples stay as they were, unlike in stepCleanupPairsSse2.
void stepCleanupOverlappedSse2 (CleanupLanes& cleanup, const PostRunCoefficients& run, int highPassAt, int notchAt,
                                double left, double right) noexcept
{
    laneKernelSse2::stepCleanupOverlapped<Arch> (cleanup, run, highPassAt, notchAt, left, right);
}

// As with the ceilings, the number of taps is not passed: taps and reads must both have the length
// the kernel works on.
void readDelayTapsSse2 (const DelayTap* taps, double* reads) noexcept
{
    laneKernelSse2::readDelayTaps<Arch> (taps, reads);
}

void sweepSinesSse2 (const double* phases, double* sines, double* cosines, int count) noexcept
{
    laneKernelSse2::sweepSines<Arch> (phases, sines, cosines, count);
}

void readDelayRunSse2 (const double* samples, int length, int first, const double* delays, int count,
                       double* reads) noexcept
{
    laneKernelSse2::readDelayRun<Arch> (samples, length, first, delays, count, reads);
}

void computePostRunCoefficientsSse2 (PostRunCoefficients& run, int from, int to) noexcept
{
    laneKernelSse2::computePostRunCoefficients<Arch> (run, from, to);
}

void modulateRunSse2 (ModulationRun& run, double sampleRate) noexcept
{
    laneKernelSse2::modulateRun<Arch> (run, sampleRate);
}
} // namespace velkhorn::engine::kernels

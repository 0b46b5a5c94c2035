// The engine's kernels for processors with AVX2 and FMA: four doubles a register.
// This file and its several-voice kernels (a file a count, from GrindLaneVoices.cpp.in) alone
// are compiled with -mavx2 -mfma (see processor/engine/CMakeLists.txt), and are only entered
// through the AVX2 and AVX-512 tables, after the processor and the system have been seen to
// support both. Products and sums are fused where the
// kernels ask for it (their fma), never by contraction.
#define VELKHORN_LANE_KERNEL_NAMESPACE laneKernelAvx2
#include "processor/engine/kernels/GrindLaneKernel.h"
#include "processor/engine/kernels/EngineKernels.h"

#if ! defined(__AVX2__) || ! defined(__FMA__)
    #error "this file must be compiled with -mavx2 -mfma"
#endif

namespace velkhorn::engine::kernels
{
using Arch = xsimd::fma3<xsimd::avx2>;

void renderOneVoiceAvx2 (GrindLaneState& s, const GrindLaneConstants& fixed, GrindLaneControls& c,
                         const double* input, double* output, int) noexcept
{
    laneKernelAvx2::SingleVoice<Arch>::renderAnyCurve (s, fixed, c, input, output);
}

int renderOneVoiceRunAvx2 (GrindLaneState& s, const GrindLaneConstants& fixed, GrindLaneControls* controls,
                           const GrindLaneState::Row* input, GrindLaneState::Row* output, int samples,
                           RunProgress progress, void* context) noexcept
{
    return laneKernelAvx2::SingleVoice<Arch>::renderRunAnyCurve (s, fixed, controls, input, output, samples, progress, context);
}

void stepCeilingsAvx2 (LogCoshSaturator* saturators, double* values) noexcept
{
    laneKernelAvx2::stepCeilings<Arch> (saturators, values);
}

void stepCeilingRunAvx2 (LogCoshSaturator* saturators, double* values, int stride, int samples) noexcept
{
    laneKernelAvx2::stepCeilingRun<Arch> (saturators, values, stride, samples);
}

void stepSaturatorRunAvx2 (LogCoshSaturator& saturator, SaturatorRun& run) noexcept
{
    laneKernelAvx2::stepSaturatorRun<Arch> (saturator, run);
}

double saturateAvx2 (LogCoshSaturator& saturator, double u) noexcept
{
    return laneKernelAvx2::saturate (saturator, u);
}

void stepSectionPairAvx2 (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                          SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept
{
    // Two lanes of a register of four: the same latency as a register of two, with FMA.
    laneKernelAvx2::stepSectionPair<Arch> (first, second, firstInput, secondInput, firstOutputs, secondOutputs);
}

void stepCleanupAvx2 (SvfSection* sections, bool notch, double& left, double& right) noexcept
{
    laneKernelAvx2::stepCleanup<Arch> (sections, notch, left, right);
}

void stepCleanupPairsAvx2 (CleanupLanes& cleanup, bool notch, double highPassG, double highPassH, double notchG,
                          double notchH, double& left, double& right) noexcept
{
    laneKernelAvx2::stepCleanupPairs<Arch> (cleanup, notch, highPassG, highPassH, notchG, notchH, left, right);
}

void stepCleanupOverlappedAvx2 (CleanupLanes& cleanup, const PostRunCoefficients& run, int highPassAt, int notchAt,
                                double left, double right) noexcept
{
    laneKernelAvx2::stepCleanupOverlapped<Arch> (cleanup, run, highPassAt, notchAt, left, right);
}

void readDelayTapsAvx2 (const DelayTap* taps, double* reads) noexcept
{
    laneKernelAvx2::readDelayTaps<Arch> (taps, reads);
}

void sweepSinesAvx2 (const double* phases, double* sines, double* cosines, int count) noexcept
{
    laneKernelAvx2::sweepSines<Arch> (phases, sines, cosines, count);
}

void readDelayRunAvx2 (const double* samples, int length, int first, const double* delays, int count,
                       double* reads) noexcept
{
    laneKernelAvx2::readDelayRun<Arch> (samples, length, first, delays, count, reads);
}

void computePostRunCoefficientsAvx2 (PostRunCoefficients& run, int from, int to) noexcept
{
    laneKernelAvx2::computePostRunCoefficients<Arch> (run, from, to);
}

void modulateRunAvx2 (ModulationRun& run, double sampleRate) noexcept
{
    laneKernelAvx2::modulateRun<Arch> (run, sampleRate);
}
} // namespace velkhorn::engine::kernels

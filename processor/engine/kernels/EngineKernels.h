#pragma once

// The engine's SIMD kernels, one table per instruction set, and the one place
// that picks among them: the instruction sets this processor and its system
// run are found once, when the program loads, and every engine takes its
// table from here (EngineKernels.cpp). Each table's functions are built in the
// kernel files of their instruction set (generated from GrindLaneKernel.cpp.in
// and GrindLaneVoices.cpp.in, and GrindLaneKernelAvx512.cpp), and are only
// ever entered from a table that this processor runs.

#include "processor/engine/blocks/LogCoshSaturator.h"
#include "processor/engine/blocks/SaturatorRun.h"
#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/post/CleanupLanes.h"
#include "processor/engine/post/PostRunCoefficients.h"

#include <type_traits>

namespace velkhorn::engine
{
struct DelayTap;
struct GrindLaneState;
struct GrindLaneConstants;
struct GrindLaneControls;
struct GrindTableRead;
struct GrindVoiceReads;
struct ModulationRun;

enum class InstructionSet
{
    sse2,  // every x86-64 processor: two doubles a register
    avx2,  // AVX2 with FMA: four
    avx512 // AVX-512 F: eight
};

constexpr int instructionSetCount = 3;

/** One base-rate sample of voices 0 .. voices - 1 on the lanes: input[k] is voice k's
    oscillator sample, output[k] its filtered and shaped result, 72 samples late (every
    lane of the 8 written, 0 past the count). */
using RenderVoices = void (*) (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls&, const double* input,
                               double* output, int voices) noexcept;
/** Told that sample q of a run has its output, and every sample before it (some of them
    perhaps not told of themselves), while the next sample's ticks are still under way; returns
    false where it cleared the lanes (which ends the run). */
using RunProgress = bool (*) (void* context, int q) noexcept;
/** One voice (lane 0) over a run of base-rate samples: sample q from input[q][0] at
    controls[q] into output[q] (every lane written, 0 past lane 0), as that many RenderVoices
    calls give it; every sample's shaper curve is that of controls[0]. progress (or null) is
    told of samples in turn, at least of the last. Returns the samples rendered: all, or fewer
    where progress ended the run. */
using RenderVoiceRun = int (*) (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls* controls,
                                const double (*input)[8], double (*output)[8], int samples, RunProgress progress,
                                void* context) noexcept;
/** The wavetable reads of voices 0 .. count - 1 into output[k] (every lane of the 8 written,
    0 past the count), as WavetableReader::read gives them. */
using ReadVoices = void (*) (const GrindTableRead&, const GrindVoiceReads&, double* output, int count) noexcept;
/** The five ceilings (main left, main right, grind left, grind right, sub) stepped at once:
    values[k] is replaced by saturators[k]'s output, and their states advance. */
using StepCeilings = void (*) (LogCoshSaturator* saturators, double* values) noexcept;
/** The most samples a StepCeilingRun call takes. */
constexpr int ceilingRunCapacity = 64;
/** The five ceilings each stepped across a run of samples, as that many StepCeilings calls give
    it: ceiling k of sample i is values[i * stride + k] (0 <= i < samples <= ceilingRunCapacity),
    replaced by its output clamped to -1..1; the saturators are left at the last sample. */
using StepCeilingRun = void (*) (LogCoshSaturator* saturators, double* values, int stride, int samples) noexcept;
/** One saturator stepped (LogCoshSaturator::process), fused where the instruction set can. */
using Saturate = double (*) (LogCoshSaturator& saturator, double u) noexcept;
/** The steps queued in `run` taken at once into run.output, as that many Saturate calls give
    them (SaturatorRun). */
using StepSaturatorRun = void (*) (LogCoshSaturator& saturator, SaturatorRun& run) noexcept;
/** Two cleanup sections (a stereo pair) one sample each, side by side in one register. */
using StepSectionPair = void (*) (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                                  SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept;
/** The cleanup filter one sample on the stereo pair left, right (replaced by its output): the
    high-pass pair sections[0], sections[1], then with `notch` the notch pair sections[2],
    sections[3] on its outputs, whose high-pass plus low-pass is the output; the same as those
    StepSectionPair calls. */
using StepCleanup = void (*) (SvfSection* sections, bool notch, double& left, double& right) noexcept;
/** The cleanup filter one sample on the stereo pair left, right (replaced by its output), on the
    pairs' states in `cleanup`: the high-pass pair on g highPassG and h highPassH, then with
    `notch` the notch pair on notchG and notchH; the same as StepCleanup on sections with those
    coefficients. */
using StepCleanupPairs = void (*) (CleanupLanes& cleanup, bool notch, double highPassG, double highPassH,
                                   double notchG, double notchH, double& left, double& right) noexcept;
/** The cleanup filter's two pairs a sample apart, side by side, on their states in `cleanup`:
    the high-pass pair (lanes 0 and 1) one step on left, right (its high-pass outputs into
    cleanup.held), and the notch pair (lanes 2 and 3) one step on cleanup.held, the high-pass
    outputs of the sample before (the notch's high-pass plus low-pass into cleanup.notched); the same as a
    StepSectionPair call on each pair of Newton sections with the high-pass coefficients of the
    run's sample highPassAt and the notch coefficients of its sample notchAt, which the kernel
    takes from `run`. */
using StepCleanupOverlapped = void (*) (CleanupLanes& cleanup, const PostRunCoefficients& run, int highPassAt,
                                        int notchAt, double left, double right) noexcept;

/** The chorus's four quick delay reads side by side, taps[j] into reads[j]: the same numbers as
    readDelayLineQuick gives (post/DelayLine.h). */
using ReadDelayTaps = void (*) (const DelayTap* taps, double* reads) noexcept;

/** The cleanup's and the tilt's coefficients of a run's samples from .. to - 1 from their inputs
    (PostRunCoefficients), as the scalar quick forms give them. */
using ComputePostRunCoefficients = void (*) (PostRunCoefficients& run, int from, int to) noexcept;

/** Every sample's targets of a run's modulation (ModulationRun), several samples a
    register, exactly as applyModulation gives them one by one. */
using ModulateRun = void (*) (ModulationRun& run, double sampleRate) noexcept;

/** sin and cos of 2 pi phase for `count` phases (a multiple of 8) side by side, each the chorus's
    quick sweep's number for that phase (post/Chorus.cpp). */
using SweepSines = void (*) (const double* phases, double* sines, double* cosines, int count) noexcept;

/** `count` quick reads (a multiple of 8) of one line of `length` samples (16 or more), read k
    with the line written next at `first` + k (folded once into it) and delays[k] behind its
    newest sample, each readDelayLineQuick's number. */
using ReadDelayRun = void (*) (const double* samples, int length, int first, const double* delays, int count,
                               double* reads) noexcept;

struct EngineKernels
{
    InstructionSet instructionSet;
    const char* name;
    /** By voice count 1..8 (entry 0 unused): the form that suits that many voices on this
        instruction set (one voice with its four ticks side by side; a register of two, four
        or eight voices). The engine plays up to seven; eight fill every lane. */
    RenderVoices renderVoices[9];
    RenderVoiceRun renderOneVoiceRun;
    ReadVoices readVoices;
    StepCeilings stepCeilings;
    StepCeilingRun stepCeilingRun;
    Saturate saturate;
    StepSaturatorRun stepSaturatorRun;
    StepSectionPair stepSectionPair;
    StepCleanup stepCleanup;
    StepCleanupPairs stepCleanupPairs;
    StepCleanupOverlapped stepCleanupOverlapped;
    ReadDelayTaps readDelayTaps;
    ComputePostRunCoefficients computePostRunCoefficients;
    ModulateRun modulateRun;
    SweepSines sweepSines;
    ReadDelayRun readDelayRun;
};

/** Whether this processor and its system run the instruction set (found once, at load time). */
bool runsOnThisProcessor (InstructionSet set) noexcept;

/** The widest instruction set this processor runs. */
InstructionSet widestInstructionSet() noexcept;

/** The kernels of `set`, or of the widest set below it that this processor runs. */
const EngineKernels& engineKernels (InstructionSet set) noexcept;

/** The kernels the engine ships with on this processor. */
inline const EngineKernels& shippedEngineKernels() noexcept
{
    return engineKernels (widestInstructionSet());
}

// ---- The kernel files' entry points (called only through the tables) ----------------------------

namespace kernels
{
void renderOneVoiceSse2 (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls&, const double*, double*, int) noexcept;
void renderOneVoiceAvx2 (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls&, const double*, double*, int) noexcept;
int renderOneVoiceRunSse2 (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls*, const double (*)[8], double (*)[8],
                           int, RunProgress, void*) noexcept;
int renderOneVoiceRunAvx2 (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls*, const double (*)[8], double (*)[8],
                           int, RunProgress, void*) noexcept;
void renderVoicesAvx512 (GrindLaneState&, const GrindLaneConstants&, GrindLaneControls&, const double*, double*, int) noexcept;
// The SSE2 and AVX2 several-voice kernels, one for each count of 2 .. 8 voices: each is built in a
// file of its own (from GrindLaneVoices.cpp.in), so that they compile side by side.
std::remove_pointer_t<RenderVoices> renderVoices2Sse2, renderVoices3Sse2, renderVoices4Sse2, renderVoices5Sse2,
    renderVoices6Sse2, renderVoices7Sse2, renderVoices8Sse2;
std::remove_pointer_t<RenderVoices> renderVoices2Avx2, renderVoices3Avx2, renderVoices4Avx2, renderVoices5Avx2,
    renderVoices6Avx2, renderVoices7Avx2, renderVoices8Avx2;
void readVoicesSse2 (const GrindTableRead&, const GrindVoiceReads&, double*, int) noexcept;
void readVoicesAvx2 (const GrindTableRead&, const GrindVoiceReads&, double*, int) noexcept;
void readVoicesAvx512 (const GrindTableRead&, const GrindVoiceReads&, double*, int) noexcept;
void stepCeilingsSse2 (LogCoshSaturator*, double*) noexcept;
void stepCeilingsAvx2 (LogCoshSaturator*, double*) noexcept;
void stepCeilingsAvx512 (LogCoshSaturator*, double*) noexcept;
void stepCeilingRunSse2 (LogCoshSaturator*, double*, int, int) noexcept;
void stepCeilingRunAvx2 (LogCoshSaturator*, double*, int, int) noexcept;
void stepCeilingRunAvx512 (LogCoshSaturator*, double*, int, int) noexcept;
double saturateSse2 (LogCoshSaturator&, double) noexcept;
double saturateAvx2 (LogCoshSaturator&, double) noexcept;
void stepSaturatorRunSse2 (LogCoshSaturator&, SaturatorRun&) noexcept;
void stepSaturatorRunAvx2 (LogCoshSaturator&, SaturatorRun&) noexcept;
void stepSaturatorRunAvx512 (LogCoshSaturator&, SaturatorRun&) noexcept;
void stepSectionPairSse2 (SvfSection&, SvfSection&, double, double, SvfSection::Outputs&, SvfSection::Outputs&) noexcept;
void stepSectionPairAvx2 (SvfSection&, SvfSection&, double, double, SvfSection::Outputs&, SvfSection::Outputs&) noexcept;
void stepCleanupSse2 (SvfSection*, bool, double&, double&) noexcept;
void stepCleanupAvx2 (SvfSection*, bool, double&, double&) noexcept;
void stepCleanupPairsSse2 (CleanupLanes&, bool, double, double, double, double, double&, double&) noexcept;
void stepCleanupPairsAvx2 (CleanupLanes&, bool, double, double, double, double, double&, double&) noexcept;
void stepCleanupOverlappedSse2 (CleanupLanes&, const PostRunCoefficients&, int, int, double, double) noexcept;
void stepCleanupOverlappedAvx2 (CleanupLanes&, const PostRunCoefficients&, int, int, double, double) noexcept;
void readDelayTapsSse2 (const DelayTap*, double*) noexcept;
void readDelayTapsAvx2 (const DelayTap*, double*) noexcept;
void computePostRunCoefficientsSse2 (PostRunCoefficients&, int, int) noexcept;
void computePostRunCoefficientsAvx2 (PostRunCoefficients&, int, int) noexcept;
void computePostRunCoefficientsAvx512 (PostRunCoefficients&, int, int) noexcept;
void modulateRunSse2 (ModulationRun&, double) noexcept;
void modulateRunAvx2 (ModulationRun&, double) noexcept;
void sweepSinesSse2 (const double*, double*, double*, int) noexcept;
void readDelayRunSse2 (const double*, int, int, const double*, int, double*) noexcept;
void sweepSinesAvx2 (const double*, double*, double*, int) noexcept;
void readDelayRunAvx2 (const double*, int, int, const double*, int, double*) noexcept;
} // namespace kernels
} // namespace velkhorn::engine

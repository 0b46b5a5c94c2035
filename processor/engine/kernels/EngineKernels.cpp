#include "processor/engine/kernels/EngineKernels.h"

#include "processor/engine/kernels/CpuFeatures.h"

namespace velkhorn::engine
{
namespace
{
using namespace kernels;

// The SSE2 voices: one voice with its ticks in two registers of two, then two voices a register.
constexpr EngineKernels sse2Kernels {
    InstructionSet::sse2, "sse2",
    { nullptr, renderOneVoiceSse2, renderVoices2Sse2, renderVoices3Sse2, renderVoices4Sse2, renderVoices5Sse2,
      renderVoices6Sse2, renderVoices7Sse2, renderVoices8Sse2 },
    renderOneVoiceRunSse2, readVoicesSse2, stepCeilingsSse2, stepCeilingRunSse2, saturateSse2, stepSaturatorRunSse2, stepSectionPairSse2, stepCleanupSse2,
    stepCleanupPairsSse2, stepCleanupOverlappedSse2, readDelayTapsSse2, computePostRunCoefficientsSse2, modulateRunSse2,
    sweepSinesSse2, readDelayRunSse2
};

// One voice with its four ticks in one register; two to four voices in one register, five to
// seven in two, interleaved.
constexpr EngineKernels avx2Kernels {
    InstructionSet::avx2, "avx2+fma",
    { nullptr, renderOneVoiceAvx2, renderVoices2Avx2, renderVoices3Avx2, renderVoices4Avx2, renderVoices5Avx2,
      renderVoices6Avx2, renderVoices7Avx2, renderVoices8Avx2 },
    renderOneVoiceRunAvx2, readVoicesAvx2, stepCeilingsAvx2, stepCeilingRunAvx2, saturateAvx2, stepSaturatorRunAvx2, stepSectionPairAvx2, stepCleanupAvx2,
    stepCleanupPairsAvx2, stepCleanupOverlappedAvx2, readDelayTapsAvx2, computePostRunCoefficientsAvx2, modulateRunAvx2,
    sweepSinesAvx2, readDelayRunAvx2
};

// Up to four voices cost half as much in an AVX2 register as in an eight-lane one, so they stay
// on the AVX2 forms (the state is laid out alike for both); five to seven fill one register. The
// chorus's four delay reads fill one AVX2 register.
constexpr EngineKernels avx512Kernels {
    InstructionSet::avx512, "avx512",
    { nullptr, renderOneVoiceAvx2, renderVoices2Avx2, renderVoices3Avx2, renderVoices4Avx2, renderVoicesAvx512,
      renderVoicesAvx512, renderVoicesAvx512, renderVoicesAvx512 },
    renderOneVoiceRunAvx2, readVoicesAvx512, stepCeilingsAvx512, stepCeilingRunAvx512, saturateAvx2, stepSaturatorRunAvx512, stepSectionPairAvx2, stepCleanupAvx2,
    stepCleanupPairsAvx2, stepCleanupOverlappedAvx2, readDelayTapsAvx2, computePostRunCoefficientsAvx512, modulateRunAvx2,
    sweepSinesAvx2, readDelayRunAvx2
};

struct Support
{
    bool avx2 = cpuRunsAvx2Fma();
    bool avx512 = cpuRunsAvx512f();
};

// Asked once, while the program loads, before any other object with static storage is built
// (some, such as test tables, ask for the kernels); the audio thread only ever reads it.
const Support support __attribute__ ((init_priority (101))) {};
} // namespace

bool runsOnThisProcessor (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::sse2: return true;
        case InstructionSet::avx2: return support.avx2;
        case InstructionSet::avx512: return support.avx512;
    }
    return false;
}

InstructionSet widestInstructionSet() noexcept
{
    return support.avx512 ? InstructionSet::avx512 : support.avx2 ? InstructionSet::avx2 : InstructionSet::sse2;
}

const EngineKernels& engineKernels (InstructionSet set) noexcept
{
    if (set == InstructionSet::avx512 && support.avx512)
        return avx512Kernels;
    if (set != InstructionSet::sse2 && support.avx2)
        return avx2Kernels;
    return sse2Kernels;
}
} // namespace velkhorn::engine

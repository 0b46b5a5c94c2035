#pragma once

// Small helpers for driving a whole processor from a test: parameters, a play head, preparation.
#include "processor/PluginProcessor.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/kernels/EngineKernels.h"
#include "support/Parameters.h"
#include "support/PlayHead.h"

#include <vector>

namespace velkhorn::test
{
/** A processor prepared like a host would: rate and block size set, then prepareToPlay. */
inline void prepare (PluginProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** The instruction set whose kernels a lanes renderer asks for (the shipped choice: SSE2). */
inline engine::InstructionSet instructionSetOf (engine::GrindRenderer renderer)
{
    using engine::GrindRenderer;
    using engine::InstructionSet;
    return renderer == GrindRenderer::lanesAvx512 ? InstructionSet::avx512
         : renderer == GrindRenderer::lanesAvx2   ? InstructionSet::avx2
                                                  : InstructionSet::sse2;
}

/** The lanes renderers of each instruction set, those whose kernels this processor runs. */
inline std::vector<engine::GrindRenderer> runnableLaneRenderers()
{
    std::vector<engine::GrindRenderer> renderers;
    for (const auto renderer : { engine::GrindRenderer::lanesSse2, engine::GrindRenderer::lanesAvx2,
                                 engine::GrindRenderer::lanesAvx512 })
        if (engine::runsOnThisProcessor (instructionSetOf (renderer)))
            renderers.push_back (renderer);
    return renderers;
}
} // namespace velkhorn::test

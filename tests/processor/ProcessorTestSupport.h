#pragma once

// Small helpers for driving a whole processor from a test: parameters, a play head, preparation.
#include "processor/PluginProcessor.h"
#include "support/Parameters.h"
#include "support/PlayHead.h"

namespace velkhorn::test
{
/** A processor prepared like a host would: rate and block size set, then prepareToPlay. */
inline void prepare (PluginProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace velkhorn::test

#pragma once

// The reference engine for the tests and benchmarks: the processor with the
// literal voices (LiteralVoices.h) and the literal post-chain filters in place
// of the shipped kernels. Everything else (modulation, sub, envelopes, the
// rest of the post chain) is the product's own code.

#include "processor/PluginProcessor.h"

#include <memory>

namespace velkhorn::reference
{
/** The literal renderer, to give to a PluginProcessor (which then owns it). */
std::unique_ptr<engine::ReferenceRenderer> makeLiteralRenderer();

/** A processor that renders with the literal renderer. */
std::unique_ptr<PluginProcessor> makeReferenceProcessor();
} // namespace velkhorn::reference

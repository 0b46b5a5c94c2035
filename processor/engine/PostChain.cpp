// The post chain: the grind pair through the cleanup high-pass (tracking a tone below the
// fundamental, or fixed) with its notch, the chorus and the Haas widener; then both paths get
// their pitch-following level tilt and delayed amplitude envelope, are summed, scaled by the
// output gain and, with the ceiling on, soft-clipped; the stems take the same gain and ceiling.
// Until this stage is filled in, every output is silent.
#include "EngineStages.h"
#include "SynthEngine.h"

namespace velkhorn::engine
{

void preparePostChain (SynthEngine&) {}

void clearPostChainFilters (SynthEngine&) noexcept {}

PostChainOutput renderPostChain (SynthEngine&, StereoSample, double, double) noexcept
{
    return {};
}

} // namespace velkhorn::engine

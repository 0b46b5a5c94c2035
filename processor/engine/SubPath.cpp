// The sub path and the knock: a sine or band-limited triangle locked to the main phase (an octave
// down on request), softly saturated and scaled by the sub level; the knock bends its pitch down
// from up to an octave above at the note start and gives the burst level that mixes a little of
// the grind path into the sub.
// Until this stage is filled in, the sub is silent and there is no knock.
#include "EngineStages.h"
#include "SynthEngine.h"

namespace velkhorn::engine
{

void applySubSmoothing (SynthEngine&, double) noexcept {}

double renderKnock (SynthEngine&) noexcept
{
    return 0.0;
}

double renderSubOscillator (SynthEngine&) noexcept
{
    return 0.0;
}

} // namespace velkhorn::engine

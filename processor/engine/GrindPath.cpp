// The grind path: one to seven detuned unison voices reading the band-limited wavetable (with the
// grind drop raising their pitch at the note start), each through its own driven four-pole filter
// and waveshaper at four times the sample rate, panned into a stereo pair. The voices run only
// while the amp envelope or its delayed copy sounds and clear their states once when silent.
// At a note start restartUnisonPhases puts voices 1-6 at 0.618, 0.236, 0.854, 0.472, 0.09 and
// 0.708 (the fractional parts of 0.618 k) when more than one voice plays, else at 0, with their
// cycle counts at 0; voice 0 follows the main phase.
// Until this stage is filled in, the pair is silent.
#include "EngineStages.h"
#include "SynthEngine.h"

#include <cmath>

namespace velkhorn::engine
{

void prepareGrindPath (SynthEngine&) {}

void resetGrindPath (SynthEngine&) noexcept {}

void restartUnisonPhases (SynthEngine&) noexcept {}

void setGrindBlockSettings (SynthEngine&, int) noexcept {}

void applyGrindSmoothing (SynthEngine&, double, double, double) noexcept {}

StereoSample renderGrindVoices (SynthEngine&) noexcept
{
    return {};
}

void SynthEngine::updateUnison() noexcept
{
    unisonGain = 1.0 / std::sqrt ((double) unisonCount);
}

} // namespace velkhorn::engine

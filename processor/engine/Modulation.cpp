// Pitch and modulation: the glided pitch with bend, f0 and the main oscillator phase that voice 0
// and the sub share; the LFO (triangle, saw, square, sine; 4 ms edge smoothing on saw and square)
// and the 3 x 4 matrix from LFO, Env and Wheel onto wavetable position, cutoff, resonance and
// drive, with the offsets the editor's rings show.
// Until this stage is filled in, the pitch stands still and nothing is modulated.
#include "EngineStages.h"
#include "SynthEngine.h"

namespace velkhorn::engine
{

void prepareModulation (SynthEngine&) {}

void setLfoBlockSettings (SynthEngine&, double, int) noexcept {}

void restartLfo (SynthEngine&) noexcept {}

void rephaseLfo (SynthEngine&, double) noexcept {}

void renderPitch (SynthEngine&) noexcept {}

void renderModulation (SynthEngine&, double, double) noexcept {}

} // namespace velkhorn::engine

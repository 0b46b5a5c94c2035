#pragma once

#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/grind/Shaper.h"
#include "processor/engine/grind/UnisonVoice.h"
#include "processor/engine/grind/WavetableReader.h"

namespace velkhorn::engine
{
/** Another renderer of the grind voices and of the post chain's filters in place of the
    shipped kernels: the literal one-voice-at-a-time reference that the tests and benchmarks
    hold the shipped engine to (tests/reference). The product itself never installs one; an
    engine with one runs every other stage as it always does. Its calls come from the engine's
    own calls (preparation on the message thread, the rest on the audio thread: no allocation,
    no lock). */
class ReferenceRenderer
{
public:
    virtual ~ReferenceRenderer() = default;

    /** For base rate fs: the voices' own designs and rates, every state cleared. */
    virtual void prepare (double baseRate) noexcept = 0;
    /** Every voice's processing state back to its freshly prepared value. */
    virtual void clear() noexcept = 0;
    /** The per-block shaper curve of all seven voices. */
    virtual void setShaperCurve (ShaperCurve curve) noexcept = 0;
    /** Per sample: the filters' input-drive gain, the shapers' bias and mix. */
    virtual void setSmoothing (double filterDriveGain, double shaperBias, double shaperMix) noexcept = 0;
    /** Per sample: the modulated resonance (when it moved) and shaper drive in dB. */
    virtual void setModulation (bool resonanceMoved, double resonance, double shaperDriveDb) noexcept = 0;
    /** One sample of voices 0 .. count - 1 (their phases, detune and pan in `voices`) as a
        pan-weighted pair before the unison gain. */
    virtual GrindPair render (UnisonVoices& voices, int count, const WavetableReader& reader, double mainPhase,
                              double fundamentalHz, double dropRatio, double cutoffHz) noexcept = 0;
    /** One sample of the cleanup filter's stereo pair of sections. */
    virtual void stepSectionPair (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                                  SvfSection::Outputs& firstOutputs, SvfSection::Outputs& secondOutputs) noexcept = 0;
};
} // namespace velkhorn::engine

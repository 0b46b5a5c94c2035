#include "processor/engine/grind/GrindVoices.h"

#include <cmath>
#include <cstdint>

namespace velkhorn::engine
{
void setShaperCurves (UnisonVoices& voices, ShaperCurve curve) noexcept
{
    for (auto& v : voices)
        v.oversampler.shaper.setCurve (curve);
}

void setShaperBias (UnisonVoices& voices, double bias) noexcept
{
    for (auto& v : voices)
        v.oversampler.shaper.setBias (bias);
}

void setShaperMix (UnisonVoices& voices, double mix) noexcept
{
    for (auto& v : voices)
        v.oversampler.shaper.setMix (mix);
}

void setShaperDrive (UnisonVoices& voices, double driveGain) noexcept
{
    for (auto& v : voices)
        v.oversampler.shaper.setDriveGain (driveGain);
}

void setFilterDrive (UnisonVoices& voices, double driveGain) noexcept
{
    for (auto& v : voices)
        v.oversampler.filter.setDriveGain (driveGain);
}

void setFilterResonance (UnisonVoices& voices, double resonance) noexcept
{
    for (auto& v : voices)
        v.oversampler.filter.setResonance (resonance);
}

double advanceGrindDrop (UnisonVoices& voices, double& dropEnvelope, double& dropPhase,
                         double dropSemitones, double dropCoefficient,
                         double fundamentalHz, double sampleRate) noexcept
{
    if (! (dropSemitones > 0.0 && dropEnvelope > 0.0))
        return 1.0;

    const double ratio = std::pow (2.0, dropSemitones * dropEnvelope / 12.0);
    const double excess = (ratio - 1.0) * fundamentalHz / sampleRate;
    dropPhase = fractionalPart (dropPhase + excess);
    for (auto& v : voices)
        v.dropPhase = fractionalPart (v.dropPhase + v.detuneRatio * excess);

    dropEnvelope *= dropCoefficient;
    if (dropEnvelope < 0.0001)
        dropEnvelope = 0.0;
    return ratio;
}

void resetDropPhases (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.dropPhase = 0.0;
}

GrindPair renderUnisonVoices (UnisonVoices& voices, int count, const WavetableReader& reader,
                              double mainPhase, double fundamentalHz, double dropRatio,
                              double cutoffHz) noexcept
{
    GrindPair pair;
    for (int k = 0; k < count && k < maxUnisonVoices; ++k)
    {
        auto& v = voices[(std::size_t) k];

        const auto [readPhase, frequency] = advanceVoiceRead (v, k, mainPhase, fundamentalHz);

        v.cutoffHz = limitVoiceCutoff (cutoffHz, v.filterBaseRate);
        v.oversampler.filter.setCutoff (v.cutoffHz, v.filterBaseRate);

        const double s = reader.read (readPhase, frequency * dropRatio);
        const double y = v.oversampler.process (s);
        pair.left += y * v.gainLeft;
        pair.right += y * v.gainRight;
    }
    return pair;
}

void clearVoiceProcessing (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.clearProcessing();
}
} // namespace velkhorn::engine

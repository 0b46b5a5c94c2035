/*
 * Renders the unison voices one after another through the literal filter and shaper chain, and
 * builds a processor that uses this renderer. Settings are pushed to the whole bank of voices,
 * while render() sets the cutoff itself before each voice is processed. Read positions and pan
 * gains come from the caller's unison records; the filter, shaper and half-band histories stay in
 * the renderer, matched to those records by index.
 */
#include "reference/ReferenceEngine.h"

#include "reference/LiteralVoices.h"

#include <array>
#include <cmath>

namespace velkhorn::reference
{
namespace
{
class LiteralRenderer final : public engine::ReferenceRenderer
{
public:
    void prepare (double baseRate) noexcept override
    {
        for (auto& o : voices)
        {
            o.filter.cutoffHz = engine::limitVoiceCutoff (o.filter.cutoffHz, baseRate);
            o.prepare (baseRate);
        }
        rate = baseRate;
    }

    void clear() noexcept override
    {
        for (auto& o : voices)
            o.clear();
    }

    void setShaperCurve (engine::ShaperCurve curve) noexcept override
    {
        for (auto& o : voices)
            o.shaper.setCurve (curve);
    }

    void setSmoothing (double filterDriveGain, double shaperBias, double shaperMix) noexcept override
    {
        for (auto& o : voices)
        {
            o.filter.setDriveGain (filterDriveGain);
            o.shaper.setBias (shaperBias);
            o.shaper.setMix (shaperMix);
        }
    }

    void setModulation (bool resonanceMoved, double resonance, double shaperDriveDb) noexcept override
    {
        // Converted once for the whole bank: 20 dB gives a gain of 10.
        const double driveGain = std::pow (10.0, shaperDriveDb / 20.0);
        for (auto& o : voices)
        {
            // setResonance() costs two pow() calls and new coefficients for each voice, so it is
            // skipped while the resonance stands still.
            if (resonanceMoved)
                o.filter.setResonance (resonance);
            o.shaper.setDriveGain (driveGain);
        }
    }

    engine::GrindPair render (engine::UnisonVoices& unison, int count, const engine::WavetableReader& reader,
                              double mainPhase, double fundamentalHz, double dropRatio, double cutoffHz) noexcept override
    {
        engine::GrindPair pair;
        // The second bound keeps k inside the voice array. Voices from count upwards are not
        // stepped and keep their old state.
        for (int k = 0; k < count && k < engine::maxUnisonVoices; ++k)
        {
            auto& v = unison[(std::size_t) k];
            auto& o = voices[(std::size_t) k];
            const auto [readPhase, frequency] = engine::advanceVoiceRead (v, k, mainPhase, fundamentalHz);

            // The limited value is written back to the unison record, so the caller's copy agrees
            // with the filter's.
            v.cutoffHz = engine::limitVoiceCutoff (cutoffHz, v.filterBaseRate);
            o.filter.setCutoff (v.cutoffHz, v.filterBaseRate);

            // dropRatio scales only the frequency handed to the reader; the phase has already been
            // advanced.
            const double s = reader.read (readPhase, frequency * dropRatio);
            const double y = o.process (s);
            // Each voice is processed once in mono and panned afterwards, so left and right differ
            // only by their gains.
            pair.left += y * v.gainLeft;
            pair.right += y * v.gainRight;
        }
        return pair;
    }

    void stepSectionPair (engine::SvfSection& first, engine::SvfSection& second, double firstInput, double secondInput,
                          engine::SvfSection::Outputs& firstOutputs, engine::SvfSection::Outputs& secondOutputs) noexcept override
    {
        // Each call also updates its section's state in place, so one call here advances both
        // filters by one sample.
        firstOutputs = processSection (first, firstInput);
        secondOutputs = processSection (second, secondInput);
    }

private:
    std::array<Oversampler, engine::maxUnisonVoices> voices {};
    double rate = 48000.0;
};
} // namespace

std::unique_ptr<engine::ReferenceRenderer> makeLiteralRenderer()
{
    return std::make_unique<LiteralRenderer>();
}

std::unique_ptr<PluginProcessor> makeReferenceProcessor()
{
    return std::make_unique<PluginProcessor> (engine::GrindRenderer::lanes, makeLiteralRenderer());
}
} // namespace velkhorn::reference

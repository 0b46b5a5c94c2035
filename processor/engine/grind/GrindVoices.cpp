/*
 * Advances the pitch drop one sample at a time and resets the voices' drop phases and processing
 * state. Each step turns the envelope into a pitch ratio, adds the extra phase to a shared
 * accumulator and, scaled by detune, to every voice's own, then decays the envelope for the next
 * sample.
 */
#include "processor/engine/grind/GrindVoices.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace velkhorn::engine
{
double stepGrindDrop (UnisonVoices& voices, double& dropEnvelope, double& dropPhase,
                      double dropSemitones, double dropCoefficient,
                      double fundamentalHz, double sampleRate) noexcept
{
    const double ratio = std::pow (2.0, dropSemitones * dropEnvelope / 12.0);
    // Only the phase beyond normal pitch: 12 semitones at envelope 1 give ratio 2, so 480 Hz at
    // 48000 Hz adds 0.01 cycle.
    const double excess = (ratio - 1.0) * fundamentalHz / sampleRate;
    dropPhase = fractionalPart (dropPhase + excess);
    // Two voices a register: where both sums lie in (0, 2^31) the whole part truncates through a
    // 32-bit integer, which gives fractionalPart's value; else each voice on its own.
    const __m128d step = _mm_set1_pd (excess);
    const __m128d zero = _mm_setzero_pd();
    const __m128d limit = _mm_set1_pd (2147483647.0);
    size_t k = 0;
    for (; k + 1 < voices.size(); k += 2)
    {
        auto& a = voices[k];
        auto& b = voices[k + 1];
        const __m128d sum = _mm_setr_pd (a.dropPhase, b.dropPhase) + _mm_setr_pd (a.detuneRatio, b.detuneRatio) * step;
        if (_mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd (sum, zero), _mm_cmplt_pd (sum, limit))) == 3)
        {
            const __m128d fraction = sum - _mm_cvtepi32_pd (_mm_cvttpd_epi32 (sum));
            _mm_storel_pd (&a.dropPhase, fraction);
            _mm_storeh_pd (&b.dropPhase, fraction);
        }
        else
        {
            a.dropPhase = fractionalPart (_mm_cvtsd_f64 (sum));
            b.dropPhase = fractionalPart (_mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum)));
        }
    }
    // Takes the voice left over when the count is odd.
    for (; k < voices.size(); ++k)
        voices[k].dropPhase = fractionalPart (voices[k].dropPhase + voices[k].detuneRatio * excess);

    dropEnvelope *= dropCoefficient;
    // Multiplying alone would linger above zero, and queueGrindVoices leaves its short path while
    // the envelope is positive.
    if (dropEnvelope < 0.0001)
        dropEnvelope = 0.0;
    return ratio;
}

// The shared dropPhase passed to stepGrindDrop is not touched here.
void resetDropPhases (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.dropPhase = 0.0;
}

void clearVoiceProcessing (UnisonVoices& voices) noexcept
{
    for (auto& v : voices)
        v.clearProcessing();
}
} // namespace velkhorn::engine

// The grind voices side by side. Each unison voice owns one lane of a SIMD register: voice k is
// lane k of an 8-lane state (lane 7 is padding), so an AVX-512 register carries all of them, an
// AVX2 register voices 0-3 or 4-7 and an SSE2 register two; with the narrower registers the kernel
// runs only those that hold a live voice and interleaves them, so the voices' serial filter chains
// overlap. The kernel table (kernels/EngineKernels.h) picks the form by the voice count: one voice
// alone runs its four ticks side by side instead, and two voices in a register of four take their
// antiderivatives two voices' two ticks a register. Everything a voice does at four times the rate
// runs in the kernels: both half-band stages (their rings shared in position by all voices and
// mirrored for contiguous reads), the input drive, the two filter sections with their Newton steps,
// and the shaper, from the formulas of blocks/EngineFormulas.h. What stays scalar is what is done
// once a sample or once per voice at the base rate: the settings shared by all voices (one cutoff
// tan, the damping law, the drive normalisation, the shaper's bias terms and pre-gain, each
// recomputed only when its value changes), the voices' phases and drop, then the pan. The
// wavetable reads run in lanes too, in kernels of their own (GrindReadKernel.h): the interpolation
// weights of all voices side by side, each voice's six taps read in one run and turned across the
// lanes.
// A run of samples (GrindRun) is read and queued first and rendered after in one go: one voice
// in one kernel call over the run, several sample by sample.
// Voices beyond the unison count stand still: their lanes are parked in the voices' own records
// and taken back, re-aligned to the shared ring positions, when the count grows again.
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/blocks/SvfSection.h"


#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>

namespace velkhorn::engine
{
namespace
{
constexpr int history = GrindLaneState::historyLength;
constexpr int evenLength = GrindLaneState::evenLength;

void zeroRows (GrindLaneState::Row* rows, int count) noexcept
{
    for (int r = 0; r < count; ++r)
        std::fill (rows[r], rows[r] + GrindLaneState::laneCount, 0.0);
}

void zeroLane (GrindLaneState::Row* rows, int count, int lane) noexcept
{
    for (int r = 0; r < count; ++r)
        rows[r][lane] = 0.0;
}

void clearStage (GrindLaneState::Stage& s) noexcept
{
    zeroRows (s.up, 2 * history);
    zeroRows (s.odd, 2 * history);
    zeroRows (s.even, evenLength);
    s.upIndex = s.oddIndex = s.evenIndex = 0;
}

// ---- Parking: a lane to and from the voice's own record -----------------------------------------

void storeStage (const GrindLaneState::Stage& s, int lane, HalfbandStage& record) noexcept
{
    // The record's rings run backwards like the lanes' do: the value j calls ago sits at
    // (index + j) mod size in both, so the slots copy straight across.
    for (int slot = 0; slot < history; ++slot)
        record.upRing[(size_t) slot] = s.up[slot][lane];
    record.upIndex = s.upIndex;
    for (int slot = 0; slot < evenLength; ++slot)
        record.evenRing[(size_t) slot] = s.even[slot][lane];
    record.evenIndex = s.evenIndex;
    // The lanes keep the 48 odd results that the next decimation reads; the record has room for
    // one more, which no later decimation reads.
    for (int j = 0; j < history; ++j)
        record.oddRing[(size_t) j] = s.odd[s.oddIndex + j][lane];
    record.oddRing[(size_t) history] = 0.0;
    record.oddIndex = 0;
}

void loadStage (GrindLaneState::Stage& s, int lane, const HalfbandStage& record) noexcept
{
    for (int j = 0; j < history; ++j)
    {
        const int slot = (s.upIndex + j) % history;
        const double v = record.upRing[(size_t) ((record.upIndex + j) % history)];
        s.up[slot][lane] = v;
        s.up[slot + history][lane] = v;
    }
    for (int j = 0; j < evenLength; ++j)
        s.even[(s.evenIndex + j) % evenLength][lane] = record.evenRing[(size_t) ((record.evenIndex + j) % evenLength)];
    const int oddSize = (int) record.oddRing.size();
    for (int j = 0; j < history; ++j)
    {
        const int slot = (s.oddIndex + j) % history;
        const double v = record.oddRing[(size_t) ((record.oddIndex + j) % oddSize)];
        s.odd[slot][lane] = v;
        s.odd[slot + history][lane] = v;
    }
}

/** The drive's antiderivative of x under the lanes' current gain, as the voices' own saturator has it. */
double laneDriveAntiderivative (const GrindLaneControls& c, double x) noexcept
{
    LogCoshSaturator drive;
    drive.gain = c.driveGain;
    drive.normalisation = c.driveNormalisation;
    drive.scale = c.driveScale;
    return drive.antiderivative (x);
}

void storeLane (const GrindLanes& lanes, int lane, UnisonVoice& voice) noexcept
{
    const auto& st = lanes.state;
    auto& o = voice.oversampler;
    storeStage (st.outer, lane, o.outer);
    storeStage (st.inner, lane, o.inner);
    o.filter.inputDrive.previousInput = st.driveInput[lane];
    const auto& c = lanes.settings.controls;
    o.filter.inputDrive.previousAntiderivative = c.driveIntegralValid ? st.driveIntegral[lane]
                                                                      : laneDriveAntiderivative (c, st.driveInput[lane]);
    o.filter.section1.state1 = st.resonantState1[lane];
    o.filter.section1.state2 = st.resonantState2[lane];
    o.filter.section2.state1 = st.butterworthState1[lane];
    o.filter.section2.state2 = st.butterworthState2[lane];
    o.shaper.previousInput = st.shaperInput[lane];
}

void zeroLaneState (GrindLaneState& st, int lane) noexcept
{
    for (auto* s : { &st.outer, &st.inner })
    {
        zeroLane (s->up, 2 * history, lane);
        zeroLane (s->odd, 2 * history, lane);
        zeroLane (s->even, evenLength, lane);
    }
    for (auto* row : { &st.driveInput, &st.driveIntegral, &st.resonantState1, &st.resonantState2,
                       &st.butterworthState1, &st.butterworthState2, &st.shaperInput, &st.shaperIntegral })
        (*row)[lane] = 0.0;
}

void loadLane (GrindLanes& lanes, int lane, const UnisonVoice& voice) noexcept
{
    auto& st = lanes.state;
    const auto& o = voice.oversampler;
    loadStage (st.outer, lane, o.outer);
    loadStage (st.inner, lane, o.inner);

    // The drive memory under the current drive gain, as the gain changes would have left it.
    st.driveInput[lane] = o.filter.inputDrive.previousInput;
    st.driveIntegral[lane] = laneDriveAntiderivative (lanes.settings.controls, o.filter.inputDrive.previousInput);
    st.resonantState1[lane] = o.filter.section1.state1;
    st.resonantState2[lane] = o.filter.section1.state2;
    st.butterworthState1[lane] = o.filter.section2.state1;
    st.butterworthState2[lane] = o.filter.section2.state2;
    st.shaperInput[lane] = o.shaper.previousInput;
    st.shaperIntegral[lane] = 0.0;
    lanes.settings.controls.shaperIntegralValid = false;
    ++lanes.settings.controlsVersion;
}

// ---- The detuned pairs' kept steps -----------------------------------------------------------------

/** Every pair's kept step forgotten: the next sample finds the paired voices' frequencies and
    increments anew. */
void forgetPairSteps (GrindLanes& lanes) noexcept
{
    lanes.stepKnown = false;
}

/** The detuned voices k and k + 1 keep the step just found for them (their records hold it, the
    increments too): the detune ratios it was found for and their frequencies, side by side. */
[[gnu::always_inline]] inline void keepPairStep (GrindLanes& lanes, int k, __m128d detuneRatio, __m128d frequencyHz) noexcept
{
    _mm_store_pd (lanes.stepRatio + (k - 1), detuneRatio);
    _mm_store_pd (lanes.stepFrequency + (k - 1), frequencyHz);
}

/** keepPairStep with the step as voices k and k + 1's records hold it. */
void keepPairStep (GrindLanes& lanes, const UnisonVoices& voices, int k) noexcept
{
    const auto& a = voices[(size_t) k];
    const auto& b = voices[(size_t) k + 1];
    keepPairStep (lanes, k, _mm_setr_pd (a.detuneRatio, b.detuneRatio), _mm_setr_pd (a.frequencyHz, b.frequencyHz));
}

/** Whether the pairs of the first `count` voices keep their steps at f0: the lanes found them
    at this f0 and for every paired voice's detune ratio, each to the bit. */
[[gnu::always_inline]] inline bool pairStepsKept (const GrindLanes& lanes, const UnisonVoices& voices, int count,
                                                  double fundamentalHz) noexcept
{
    bool kept = lanes.stepKnown && sameBits (fundamentalHz, lanes.stepFundamentalHz);
    if (kept)
    {
        __m128i same = _mm_set1_epi32 (-1);
        for (int j = 1; j + 1 < count; j += 2)
        {
            const __m128d ratio = _mm_setr_pd (voices[(size_t) j].detuneRatio, voices[(size_t) j + 1].detuneRatio);
            same = _mm_and_si128 (same, _mm_cmpeq_epi32 (_mm_castpd_si128 (ratio),
                                                         _mm_castpd_si128 (_mm_load_pd (lanes.stepRatio + (j - 1)))));
        }
        kept = _mm_movemask_epi8 (same) == 0xffff;
    }
    return kept;
}

/** Every pair of the sample's voices keeps the step it took at f0 (keepPairStep where it was found). */
inline void pairStepsTakenAt (GrindLanes& lanes, double fundamentalHz) noexcept
{
    lanes.stepFundamentalHz = fundamentalHz;
    lanes.stepKnown = true;
}

[[gnu::always_inline]] inline void followVoiceCount (GrindLanes& lanes, UnisonVoices& voices, int count) noexcept
{
    if (count != lanes.liveVoices)
    {
        takeLaneRings (lanes.state);
        lanes.state.singleRingsCurrent = false;
        forgetPairSteps (lanes);
    }
    for (int k = count; k < lanes.liveVoices; ++k)
    {
        storeLane (lanes, k, voices[(size_t) k]);
        zeroLaneState (lanes.state, k);
    }
    for (int k = lanes.liveVoices; k < count; ++k)
        loadLane (lanes, k, voices[(size_t) k]);
    lanes.liveVoices = count;
}

// ---- Shared settings ------------------------------------------------------------------------------

void updateLaneSections (GrindLaneControls& c) noexcept
{
    // Both normalisers from one division: a modulated cutoff asks for them every sample.
    const double g = c.g;
    const double resonant = sectionDenominator (g, c.resonantDamping);
    const double butterworth = sectionDenominator (g, std::numbers::sqrt2);
    const double inverse = 1.0 / (resonant * butterworth);
    c.resonantNormaliser = butterworth * inverse;
    c.butterworthNormaliser = resonant * inverse;
}

void setLaneFilterRate (GrindLaneSettings& c, double rate) noexcept
{
    c.filterRate = rate;
    c.prewarpScale = std::numbers::pi / rate;
    c.termsRun = nullptr;
}
} // namespace

void prewarpLaneCutoff (GrindLaneSettings& c) noexcept
{
    // A modulated cutoff asks for this every sample: the series where it is as exact as tan.
    c.controls.g = quickPrewarp (c.cutoffHz * c.prewarpScale);
    updateLaneSections (c.controls);
}

namespace
{
/** tableReadOf, inline where the several voices' reads keep it (written straight into the lanes'
    copy); the one-voice queue calls the function, which keeps its loop small. */
[[gnu::always_inline]] inline GrindTableRead tableReadHere (const WavetableReader& reader) noexcept
{
    GrindTableRead r;
    if (reader.bank == nullptr || reader.bank->frameCount <= 0)
        return r;
    r.samples = reader.bank->samples.data();
    r.frames = reader.bank->frameCount;
    const double position = std::isfinite (reader.position) ? std::clamp (reader.position, 0.0, 1.0) : 0.0;
    const double e = (double) (r.frames - 1) * position;
    r.frameA = (int) e;
    r.frameB = std::min (r.frames - 1, r.frameA + 1);
    r.mix = e - (double) r.frameA;
    r.sampleRate = reader.sampleRate;
    return r;
}
} // namespace

GrindTableRead tableReadOf (const WavetableReader& reader) noexcept
{
    return tableReadHere (reader);
}

// ---- Kernels ---------------------------------------------------------------------------------------

const EngineKernels& engineKernelsFor (GrindRenderer renderer) noexcept
{
    switch (renderer)
    {
        case GrindRenderer::lanesSse2: return engineKernels (InstructionSet::sse2);
        case GrindRenderer::lanesAvx2: return engineKernels (InstructionSet::avx2);
        case GrindRenderer::lanesAvx512: return engineKernels (InstructionSet::avx512);
        case GrindRenderer::lanes: break;
    }
    return shippedEngineKernels();
}

// Every count of voices the lanes hold has its kernel in each table, indexed by the count.
static_assert (std::extent_v<decltype (EngineKernels::renderVoices)> == GrindLaneState::laneCount + 1);

// ---- Preparation -----------------------------------------------------------------------------------

GrindLaneSettings laneSettingsFrom (const VoiceFilter& filter, const Shaper& shaper) noexcept
{
    GrindLaneSettings c;
    setLaneFilterRate (c, filter.sampleRate);
    c.cutoffHz = filter.cutoffHz;
    auto& m = c.controls;
    m.resonantDamping = filter.damping;
    c.constants.saturation = filter.section1.saturation;
    m.driveGain = filter.inputDrive.gain;
    m.driveNormalisation = filter.inputDrive.normalisation;
    m.driveScale = m.driveNormalisation / m.driveGain;
    updateLaneCutoff (c);

    m.curve = static_cast<int> (shaper.curve);
    c.shaperDriveGain = shaper.driveGain;
    c.shaperFlavour = shaperFlavourFactor (shaper.curve);
    m.preGain = shaper.preGain;
    m.bias = shaper.bias;
    m.biasValue = shaper.biasValue;
    m.biasIntegral = shaper.biasIntegral;
    m.mix = shaper.mix;
    c.constants.outputGain = shaper.outputGain;
    m.shaperIntegralValid = false;
    return c;
}

void prepareGrindLanes (GrindLanes& lanes, const UnisonVoices& voices, double baseRate,
                        const EngineKernels& kernels) noexcept
{
    lanes.kernels = &kernels;
    const auto& taps = voices[0].oversampler.outer.fir.taps;
    for (int j = 0; j < history / 2; ++j)
    {
        lanes.settings.constants.foldedTaps[(size_t) j] = taps[(size_t) j];
        for (auto& lane : lanes.settings.constants.foldedTapRows[j])
            lane = taps[(size_t) j];
    }

    auto& c = lanes.settings;
    setLaneFilterRate (c, 4.0 * baseRate);
    c.cutoffHz = limitVoiceCutoff (c.cutoffHz, baseRate);
    updateLaneCutoff (c);
    c.resonantNormaliserDue = false;
    forgetPairSteps (lanes);
    clearGrindLanes (lanes);
}

// ---- Audio thread ----------------------------------------------------------------------------------

void clearGrindLanes (GrindLanes& lanes) noexcept
{
    auto& st = lanes.state;
    clearStage (st.outer);
    clearStage (st.inner);
    st.singleRingsCurrent = false;
    st.laneRingsCurrent = true;
    for (auto* row : { &st.driveInput, &st.driveIntegral, &st.resonantState1, &st.resonantState2,
                       &st.butterworthState1, &st.butterworthState2, &st.shaperInput, &st.shaperIntegral })
        std::fill (*row, *row + GrindLaneState::laneCount, 0.0);
    lanes.settings.controls.shaperIntegralValid = false;
    ++lanes.settings.controlsVersion;
}

void setLaneShaperCurve (GrindLanes& lanes, ShaperCurve curve) noexcept
{
    auto& c = lanes.settings.controls;
    if (static_cast<int> (curve) == c.curve)
        return;
    c.curve = static_cast<int> (curve);
    c.biasValue = shaperCurve (curve, c.bias);
    c.biasIntegral = shaperAntiderivative (curve, c.bias);
    lanes.settings.shaperFlavour = shaperFlavourFactor (curve);
    c.preGain = lanes.settings.shaperDriveGain * lanes.settings.shaperFlavour;
    c.shaperIntegralValid = false;
    ++lanes.settings.controlsVersion;
}

void setLaneShaperBias (GrindLanes& lanes, double bias) noexcept
{
    auto& c = lanes.settings.controls;
    const double b = std::clamp (bias, -1.0, 1.0);
    if (b == c.bias)
        return;
    c.bias = b;
    c.biasValue = shaperCurve (static_cast<ShaperCurve> (c.curve), b);
    c.biasIntegral = shaperAntiderivative (static_cast<ShaperCurve> (c.curve), b);
    c.shaperIntegralValid = false;
    ++lanes.settings.controlsVersion;
}

void setLaneShaperMix (GrindLanes& lanes, double mix) noexcept
{
    // Kept to the bit (a mix of -0 is not one of +0 to the dry and wet sum).
    const double m = std::clamp (mix, 0.0, 1.0);
    auto& c = lanes.settings.controls;
    if (sameBits (m, c.mix))
        return;
    c.mix = m;
    ++lanes.settings.controlsVersion;
}

void setLaneFilterDrive (GrindLanes& lanes, double gain) noexcept
{
    // The drive is the voices' own saturator, its terms kept once for all lanes.
    const double g = LogCoshSaturator::runningGain (gain);
    auto& c = lanes.settings.controls;
    if (g == c.driveGain)
        return;
    c.driveGain = g;
    c.driveNormalisation = LogCoshSaturator::normalisationOf (g);
    c.driveScale = c.driveNormalisation / g;
    c.driveIntegralValid = false;
    ++lanes.settings.controlsVersion;
}

namespace
{
[[gnu::always_inline]] inline void shaperDriveDecibels (GrindLanes& lanes, double decibels) noexcept
{
    if (laneShaperDriveIs (lanes, decibels))
        return;
    lanes.shaperDriveKnown = true;
    lanes.shaperDriveDb = decibels;

    auto& c = lanes.settings.controls;
    // 10^(dB / 20) as one exp: a modulated drive asks for it every sample.
    lanes.settings.shaperDriveGain = std::exp (decibels * (std::numbers::ln10 / 20.0));
    const double preGain = lanes.settings.shaperDriveGain * lanes.settings.shaperFlavour;
    if (preGain != c.preGain)
    {
        c.preGain = preGain;
        c.shaperIntegralValid = false;
        ++lanes.settings.controlsVersion;
    }
}

[[gnu::always_inline]] inline void filterResonance (GrindLanes& lanes, double resonance) noexcept
{
    auto& c = lanes.settings.controls;
    c.resonantDamping = resonantDampingOf<ScalarMaths> (VoiceFilter {}, resonance,
                                                        [] (double x, double e) { return std::pow (x, e); });
    // The Butterworth section's normaliser depends on the cutoff alone. With several voices (or none
    // yet) the resonant one follows at the sample's cutoff terms, which a moving cutoff finds anew
    // anyway: the lanes leave that voice count only through readLaneInputs, which settles it. One
    // voice's queue does not look again, so it takes its normaliser here.
    if (lanes.liveVoices != 1)
    {
        lanes.settings.resonantNormaliserDue = true;
        return;
    }
    lanes.settings.resonantNormaliserDue = false;
    c.resonantNormaliser = 1.0 / sectionDenominator (c.g, c.resonantDamping);
}

} // namespace

void setLaneShaperDriveDecibels (GrindLanes& lanes, double decibels) noexcept
{
    shaperDriveDecibels (lanes, decibels);
}

void setLaneFilterResonance (GrindLanes& lanes, double resonance) noexcept
{
    filterResonance (lanes, resonance);
}

void modulateGrindLanes (GrindLanes& lanes, bool resonanceMoved, double resonance, double driveDecibels) noexcept
{
    if (resonanceMoved)
        filterResonance (lanes, resonance);
    shaperDriveDecibels (lanes, driveDecibels);
}

namespace
{

/** The reads of the detuned voices k and k + 1 side by side, as advanceVoiceRead and the read
    loop give them, two lanes of a register: where neither voice's phase wraps, and each sum of
    phase and drop phase (for a voice whose drop phase is above 0) lies where its fraction is
    what fractionalPart's truncation gives. Else false, with nothing changed. Where `stepKept`
    (pairStepsKept), the pair's frequencies are the ones kept and its increments those its
    records hold, which hold the frequencies already. */
template <bool stepKept>
[[gnu::always_inline]] inline bool readVoicePair (GrindLanes& lanes, UnisonVoices& voices, int k, double limited,
                                                  __m128d fundamentalHz, __m128d dropRatio, __m128d sharedLevel) noexcept
{
    auto& a = voices[(size_t) k];
    auto& b = voices[(size_t) k + 1];
    // Each record's increment and phase in one load (the kept step takes its increments there).
    static_assert (offsetof (UnisonVoice, phase) == offsetof (UnisonVoice, increment) + sizeof (double));
    const __m128d aStep = _mm_loadu_pd (&a.increment), bStep = _mm_loadu_pd (&b.increment);
    const __m128d phase = _mm_unpackhi_pd (aStep, bStep);
    struct
    {
        __m128d frequencyHz, increment, phase;
    } step;
    if constexpr (stepKept)
    {
        step.frequencyHz = _mm_load_pd (lanes.stepFrequency + (k - 1));
        step.increment = _mm_unpacklo_pd (aStep, bStep);
        step.phase = phase + step.increment;
    }
    else
    {
        const __m128d ratio = _mm_setr_pd (a.detuneRatio, b.detuneRatio);
        const auto found = stepDetunedVoice (fundamentalHz, ratio, _mm_setr_pd (a.sampleRate, b.sampleRate), phase);
        step = { found.frequencyHz, found.increment, found.phase };
    }
    const __m128d zero = _mm_setzero_pd();
    const __m128d wraps = _mm_or_pd (_mm_cmpge_pd (step.phase, _mm_set1_pd (1.0)), _mm_cmplt_pd (step.phase, zero));

    // The drop phase added as fractionalPart does, its whole part truncated through an integer.
    // A voice without drop (its drop phase +0, as fractionalPart and a reset leave it) reads its
    // phase: in (0, 1) that phase plus 0 less its whole part 0 is the phase itself, so both take
    // the same sum; a phase of 0 exactly does not truncate here and reads lane by lane.
    const __m128d sum = step.phase + _mm_setr_pd (a.dropPhase, b.dropPhase);
    const __m128d truncates = _mm_and_pd (_mm_cmpgt_pd (sum, zero), _mm_cmplt_pd (sum, _mm_set1_pd (2147483647.0)));
    if (_mm_movemask_pd (_mm_andnot_pd (wraps, truncates)) != 3)
        return false;
    const __m128d readPhase = sum - _mm_cvtepi32_pd (_mm_cvttpd_epi32 (sum));

    if constexpr (! stepKept)
    {
        const __m128d ratio = _mm_setr_pd (a.detuneRatio, b.detuneRatio);
        _mm_storel_pd (&a.frequencyHz, step.frequencyHz);
        _mm_storeh_pd (&b.frequencyHz, step.frequencyHz);
        _mm_storel_pd (&a.increment, step.increment);
        _mm_storeh_pd (&b.increment, step.increment);
        keepPairStep (lanes, k, ratio, step.frequencyHz);
        // Both ratios against the ones last seen at once: they move only with the unison layout.
        if (_mm_movemask_pd (_mm_cmpneq_pd (ratio, _mm_loadu_pd (lanes.detuneRatios.data() + k))) != 0)
        {
            followDetune (lanes, a, k);
            followDetune (lanes, b, k + 1);
        }
    }
    _mm_storel_pd (&a.phase, step.phase);
    _mm_storeh_pd (&b.phase, step.phase);
    a.cutoffHz = b.cutoffHz = limited;

    GrindVoiceReads& reads = lanes.reads;
    _mm_storeu_pd (reads.phase + k, readPhase);
    _mm_storeu_pd (reads.frequencyHz + k, step.frequencyHz * dropRatio);
    _mm_storeu_pd (reads.level + k, sharedLevel + _mm_loadu_pd (lanes.detuneOctaves.data() + k));
    return true;
}



/** Everything of a sample before the kernel: the voice count followed, the shared cutoff and
    mip level, each voice's phase advanced and its table read into input (one lane a voice); or,
    with a run and one voice, the read queued in the run for readQueued. Inline in its callers,
    each of which knows whether it has a run, and some the voice count (`knownCount`, else 0). */
template <int knownCount = 0>
[[gnu::always_inline]] inline void readLaneInputs (GrindLanes& lanes, UnisonVoices& voices, int count,
                                                   const WavetableReader& reader, double mainPhase,
                                                   double fundamentalHz, double dropRatio, double cutoffHz,
                                                   double* input, GrindRun* run = nullptr) noexcept
{
    if constexpr (knownCount > 0)
        count = knownCount;
    followVoiceCount (lanes, voices, count);

    // One cutoff for all voices: they share the base rate that limits it.
    auto& c = lanes.settings;
    const double limited = limitVoiceCutoff (cutoffHz, voices[0].filterBaseRate);
    if (limited != c.cutoffHz)
    {
        c.cutoffHz = limited;
        updateLaneCutoff (c);
        c.resonantNormaliserDue = false;
    }
    else
        settleResonantNormaliser (c);

    GrindTableRead& table = keptTableRead<tableReadHere> (lanes, reader);
    followSharedLevel (lanes, fundamentalHz * dropRatio, table.sampleRate);
    // Lanes past the count read phase 0 at frequency 0, which reads 0.
    GrindVoiceReads& reads = lanes.reads;
    for (int k = count; k < lanes.readLanes; ++k)
        reads.phase[k] = reads.frequencyHz[k] = reads.level[k] = 0.0;
    lanes.readLanes = count;

    const auto readVoice = [&] (int k)
    {
        auto& v = voices[(size_t) k];
        const auto [readPhase, frequency] = advanceVoiceRead (v, k, mainPhase, fundamentalHz);

        v.cutoffHz = limited;
        followDetune (lanes, v, k);
        reads.phase[k] = readPhase;
        reads.frequencyHz[k] = frequency * dropRatio;
        reads.level[k] = lanes.sharedLevel + (k > 0 ? lanes.detuneOctaves[(size_t) k] : 0.0);
    };
    readVoice (0);
    // The detuned voices two at a time, each pair lane by lane where one of them wraps.
    int k = 1;
    if (count > 2)
    {
        const __m128d pairFundamental = _mm_set1_pd (fundamentalHz), pairDrop = _mm_set1_pd (dropRatio),
                      pairLevel = _mm_set1_pd (lanes.sharedLevel);
        const auto readPairs = [&]<bool kept>() __attribute__ ((always_inline))
        {
            for (; k + 1 < count; k += 2)
                if (! readVoicePair<kept> (lanes, voices, k, limited, pairFundamental, pairDrop, pairLevel))
                {
                    readVoice (k);
                    readVoice (k + 1);
                    keepPairStep (lanes, voices, k);
                }
        };
        if (pairStepsKept (lanes, voices, count, fundamentalHz))
            readPairs.template operator()<true>();
        else
            readPairs.template operator()<false>();
        pairStepsTakenAt (lanes, fundamentalHz);
    }
    if (k < count)
        readVoice (k);
    if (run != nullptr && count == 1)
    {
        queueRead (lanes, *run, run->count - 1, table, reads.phase[0], reads.frequencyHz[0], reads.level[0]);
        return;
    }
    lanes.kernels->readVoices (table, reads, input, count);
}


/** The queued one-voice reads not yet made, into their samples' inputs: the samples that share
    a table read, eight at a time, one lane each at its own phase, frequency and mip level. */
void readQueued (GrindLanes& lanes, GrindRun& run) noexcept
{
    constexpr int width = GrindLaneState::laneCount;
    int q = run.read;
    while (q < run.count)
    {
        const int table = run.readTable[q];
        alignas (64) GrindVoiceReads reads;
        alignas (64) double output[width];
        // The samples take the run's table reads in order (their indices never fall), so eight
        // share one where the eighth takes it.
        int end = q + 1;
        if (q + width <= run.count && run.readTable[q + width - 1] == table)
            end = q + width;
        else
            while (end < run.count && end - q < width && run.readTable[end] == table)
                ++end;
        const int lanesRead = end - q;
        for (int l = 0; l < width; ++l)
        {
            const bool live = l < lanesRead;
            reads.phase[l] = live ? run.readPhase[q + l] : 0.0;
            reads.frequencyHz[l] = live ? run.readFrequency[q + l] : 0.0;
            reads.level[l] = live ? run.readLevel[q + l] : 0.0;
        }
        lanes.kernels->readVoices (run.tables[table], reads, output, lanesRead);
        // The one-voice kernel reads lane 0 of its inputs alone.
        for (int l = 0; l < lanesRead; ++l)
            run.input[q + l][0] = output[l];
        q = end;
    }
    run.read = run.count;
}

/** The voices' outputs summed at their pan gains, gain (k) giving voice k's left and right. */
template <class Gains>
GrindPair panVoices (const double* output, int count, Gains&& gain) noexcept
{
    GrindPair pair;
    for (int k = 0; k < count; ++k)
    {
        const auto [left, right] = gain (k);
        pair.left += output[k] * left;
        pair.right += output[k] * right;
    }
    return pair;
}

/** The first `count` voices' outputs summed at their pan gains, left and right side by side (each
    voice's gains lie next to each other in its record), for a count known here. */
template <int count>
[[gnu::always_inline]] inline GrindPair panLanes (const double* output, const UnisonVoices& voices) noexcept
{
    static_assert (offsetof (UnisonVoice, gainRight) == offsetof (UnisonVoice, gainLeft) + sizeof (double));
    __m128d pair = _mm_setzero_pd();
    for (int k = 0; k < count; ++k)
        pair = pair + _mm_set1_pd (output[k]) * _mm_loadu_pd (&voices[(size_t) k].gainLeft);
    return { _mm_cvtsd_f64 (pair), _mm_cvtsd_f64 (_mm_unpackhi_pd (pair, pair)) };
}
} // namespace

namespace
{
/** renderGrindLanes for `knownCount` voices (1 to 7). */
template <int knownCount>
[[gnu::always_inline]] inline GrindPair renderLanes (GrindLanes& lanes, UnisonVoices& voices, int count,
                                                     const WavetableReader& reader, double mainPhase,
                                                     double fundamentalHz, double dropRatio, double cutoffHz) noexcept
{
    count = knownCount;
    alignas (64) double input[GrindLaneState::laneCount];
    alignas (64) double output[GrindLaneState::laneCount];
    readLaneInputs<knownCount> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz, input);
    lanes.kernels->renderVoices[count] (lanes.state, lanes.settings.constants, lanes.settings.controls, input, output, count);
    switch (count)
    {
        case 1: return panLanes<1> (output, voices);
        case 2: return panLanes<2> (output, voices);
        case 3: return panLanes<3> (output, voices);
        case 4: return panLanes<4> (output, voices);
        case 5: return panLanes<5> (output, voices);
        case 6: return panLanes<6> (output, voices);
        default: return panLanes<maxUnisonVoices> (output, voices);
    }
}
} // namespace

GrindPair renderGrindLanes (GrindLanes& lanes, UnisonVoices& voices, int count, const WavetableReader& reader,
                            double mainPhase, double fundamentalHz, double dropRatio, double cutoffHz) noexcept
{
    count = std::clamp (count, 0, maxUnisonVoices);
    if (count == 0)
        return {};
    // Each count with the count known throughout: its pairs, lone voices and pan unrolled.
    switch (count)
    {
        case 1: return renderLanes<1> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        case 2: return renderLanes<2> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        case 3: return renderLanes<3> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        case 4: return renderLanes<4> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        case 5: return renderLanes<5> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        case 6: return renderLanes<6> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
        default:
            return renderLanes<maxUnisonVoices> (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio,
                                                 cutoffHz);
    }
}

namespace
{
/** queueGrindLanes for whatever queueOneVoice does not take. */
[[gnu::noinline]] int queueVoices (GrindLanes& lanes, GrindRun& run, UnisonVoices& voices, int count,
                                   const WavetableReader& reader, double mainPhase, double fundamentalHz,
                                   double dropRatio, double cutoffHz) noexcept
{
    count = std::clamp (count, 0, maxUnisonVoices);
    if (count == 0)
        return -1;
    if (run.count == GrindRun::capacity)
        return -1;
    // What is queued for another voice count (whose lanes are about to be parked or taken
    // back) is rendered before anything of this sample touches the lanes.
    if (count != run.voices)
    {
        renderGrindRun (lanes, run);
        run.voices = count;
    }

    const int q = run.count++;
    readLaneInputs (lanes, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz, run.input[q], &run);
    // The kernel sees these settings as they stand at this sample, and brings what they mark as
    // out of date up to date, as it would have had it run now.
    queueControls (lanes.settings, run, q);
    for (int k = 0; k < count; ++k)
    {
        run.gainsLeft[q][k] = voices[(size_t) k].gainLeft;
        run.gainsRight[q][k] = voices[(size_t) k].gainRight;
    }
    return q;
}
} // namespace

int queueGrindLanes (GrindLanes& lanes, GrindRun& run, UnisonVoices& voices, int count, const WavetableReader& reader,
                     double mainPhase, double fundamentalHz, double dropRatio, double cutoffHz) noexcept
{
    // Most samples of a run: one voice, alone at the sample before too, with room in the run.
    if (count == 1 && run.voices == 1 && lanes.liveVoices == 1 && lanes.readLanes == 1
        && run.count < GrindRun::capacity)
        return queueOneVoice (lanes, run, voices[0], reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
    return queueVoices (lanes, run, voices, count, reader, mainPhase, fundamentalHz, dropRatio, cutoffHz);
}

namespace
{
/** Between a run's kernel and its caller: each sample's pair as its output is written. */
struct RunRelay
{
    GrindRun& run;
    int first;
    RunProgress progress;
    void* context;
    bool stopped = false;
    int paired = 0; // the one-voice run's next slot without its pair

    /** The pair of slot's first `voices` outputs at the gains queued with it. */
    [[gnu::always_inline]] GrindPair pairOf (int slot, int voices) const noexcept
    {
        return panVoices (run.output[slot], voices, [this, slot] (int k)
                          { return std::pair { run.gainsLeft[slot][k], run.gainsRight[slot][k] }; });
    }

    /** Slot's pair from its `voices` outputs (the run's count, or one known here). */
    [[gnu::always_inline]] bool rendered (int slot, int voices) noexcept
    {
        run.pairs[slot] = pairOf (slot, voices);
        stopped = progress != nullptr && ! progress (context, slot);
        return ! stopped;
    }

    bool rendered (int slot) noexcept { return rendered (slot, run.voices); }

    /** As the one-voice kernel calls it back, one voice's pair at each sample up to q (those
        since the last call), then progress told of the last. */
    static bool relayOne (void* relay, int q) noexcept
    {
        auto& r = *static_cast<RunRelay*> (relay);
        const int last = r.first + q;
        for (; r.paired < last; ++r.paired)
            r.run.pairs[r.paired] = r.pairOf (r.paired, 1);
        r.paired = last + 1;
        return r.rendered (last, 1);
    }
};

/** The queued samples from q on, until the caller stops the run. */
[[gnu::always_inline]] inline void renderQueuedFrom (GrindLanes& lanes, GrindRun& run, RunRelay& relay, int q) noexcept
{
    const int voices = run.voices;
    if (voices == 1)
    {
        // One voice renders its run in one call, up to each change of the shaper curve.
        while (q < run.count && ! relay.stopped)
        {
            int end = q + 1;
            while (end < run.count && run.controls[end].curve == run.controls[q].curve)
                ++end;
            relay.first = q;
            relay.paired = q;
            q += lanes.kernels->renderOneVoiceRun (lanes.state, lanes.settings.constants, run.controls + q, run.input + q,
                                                   run.output + q, end - q, &RunRelay::relayOne, &relay);
        }
    }
    else
    {
        for (; q < run.count && ! relay.stopped; ++q)
        {
            lanes.kernels->renderVoices[voices] (lanes.state, lanes.settings.constants, run.controls[q], run.input[q],
                                                 run.output[q], voices);
            relay.rendered (q);
        }
    }
}

/** The caller stopped the run having cleared the lanes: the samples from the one it names (in
    run.rendered) render again from rest. */
[[gnu::noinline, gnu::cold]] void renderAgainFromRest (GrindLanes& lanes, GrindRun& run, RunRelay& relay) noexcept
{
    while (relay.stopped)
    {
        relay.stopped = false;
        renderQueuedFrom (lanes, run, relay, run.rendered);
    }
}
} // namespace

void renderGrindRun (GrindLanes& lanes, GrindRun& run, RunProgress progress, void* context) noexcept
{
    readQueued (lanes, run);
    RunRelay relay { run, 0, progress, context };
    renderQueuedFrom (lanes, run, relay, run.rendered);
    if (relay.stopped) [[unlikely]]
        renderAgainFromRest (lanes, run, relay);
    run.rendered = run.count;
}

void storeGrindLanes (GrindLanes& lanes, UnisonVoices& voices) noexcept
{
    takeLaneRings (lanes.state);
    for (int k = 0; k < lanes.liveVoices; ++k)
        storeLane (lanes, k, voices[(size_t) k]);
}
} // namespace velkhorn::engine

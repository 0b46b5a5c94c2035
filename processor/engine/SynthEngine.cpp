#include "processor/engine/SynthEngine.h"

#include "processor/engine/EngineStages.h"
#include "processor/engine/modulation/Lfo.h"
#include "processor/engine/post/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <emmintrin.h>
#include <numbers>
#include <type_traits>

namespace velkhorn::engine
{

namespace
{
using std::numbers::ln10;
constexpr double dbPerDoubling = 6.020599913279624;
// Level controls at -60 dB and below are silent: 2^-166.0964047443681 = 1e-50.
constexpr double silentGain = 1.0e-50;

double gainFromDb (double db) noexcept
{
    return std::exp2 (db / dbPerDoubling);
}

double levelGain (double db) noexcept
{
    return db > -60.0 ? gainFromDb (db) : silentGain;
}

double fraction (double x) noexcept
{
    return x - std::floor (x);
}

/** The `lfoDiv` choice as a table index (the table clamps it to 0..19). */
int divisionIndex (float value) noexcept
{
    return value >= 0.0f ? (value < 20.0f ? (int) value : 19) : 0;
}

double decayPerSample (double milliseconds, double rate) noexcept
{
    return std::exp (-ln10 / (milliseconds * 0.001 * rate));
}

/** a == b element by element (so a NaN is never equal), without a branch per element: the
    engine asks this at every sample, and the answer is almost always yes. */
bool sameValues (const SmoothedValues& a, const SmoothedValues& b) noexcept
{
    static_assert (smoothedParameterCount % 2 == 0);
    __m128d equal = _mm_cmpeq_pd (_mm_loadu_pd (a.data()), _mm_loadu_pd (b.data()));
    for (size_t i = 2; i < a.size(); i += 2)
        equal = _mm_and_pd (equal, _mm_cmpeq_pd (_mm_loadu_pd (a.data() + i), _mm_loadu_pd (b.data() + i)));
    return _mm_movemask_pd (equal) == 3;
}

/** Delay-line length for a maximum delay in seconds: whole samples plus 8 of headroom. */
size_t delayLineLength (double seconds, double rate) noexcept
{
    const double samples = seconds * rate;
    const int whole = samples >= 1.0 ? (int) samples : 0;
    return (size_t) whole + 8;
}
} // namespace

// ---- Preparation (message thread, processing stopped) ------------------------------------------

void SynthEngine::prepare (double rate)
{
    // A rate that is not a positive finite number would reach every coefficient below as a
    // division; the previous state stays instead.
    if (! std::isfinite (rate) || rate <= 0.0)
        return;

    sampleRate = rate;
    glideSampleRate = rate;
    postSampleRate = rate;
    glideCoefficient = glideCoefficientFor (glideTimeMs, rate);

    oscillatorRate = rate;
    mainIncrement = fundamentalHz / rate;
    subSampleRate = rate;

    subSaturator.clear();
    subSaturator.setGain (0.395);

    prepareGrindPath (*this);
    updateUnison();

    updateKnockCoefficients();
    dropCoefficient = decayPerSample (dropTimeMs, rate);

    for (auto* envelope : { &ampEnvelope, &subEnvelope, &modEnvelope })
    {
        envelope->sampleRate = rate;
        envelope->clear();
    }

    prepareModulation (*this);

    velocityGain.prepare (rate, 5.0);
    wheel.prepare (rate, 20.0);

    reset();

    tiltNote.prepare (rate, 20.0);
    tiltNote.snapTo (tiltPivotNote);

    cleanupSampleRate = rate;
    cleanupSmoother.prepare (rate, 20.0);
    cleanupSmoother.snapTo (cleanupHz);
    preparePostChain (*this);

    chorusSampleRate = rate;
    chorusLineLeft.assign (delayLineLength (0.05, rate), 0.0);
    chorusLineRight.assign (delayLineLength (0.05, rate), 0.0);
    chorusIndexLeft = 0;
    chorusIndexRight = 0;
    chorusPhase = 0.0;

    haasSampleRate = rate;
    haasLine.assign (delayLineLength (0.03, rate), 0.0);
    haasIndex = 0;

    for (auto& clipper : softClippers)
        clipper.clear();

    forgetAppliedSmoothed();
}

void SynthEngine::updateKnockCoefficients() noexcept
{
    knockPitchDecay = decayPerSample (knockAmount * 25.0 + 5.0, sampleRate);
    knockLevelDecay = decayPerSample (knockAmount * 17.0 + 3.0, sampleRate);
    knockAttackCoefficient = 1.0 - decayPerSample (1.0, sampleRate);
}

// ---- Reset (between blocks) --------------------------------------------------------------------

void SynthEngine::reset() noexcept
{
    subSaturator.clear();
    resetGrindPath (*this);

    ampEnvelope.clear();
    subEnvelope.clear();
    modEnvelope.clear();

    restartLfo (*this);
    mainPhase = 0.0;
    mainCycles = 0;

    latencyRings.clear();

    velocityGain.snapTo (1.0);
    heldCount = 0;
    keysDownCount = 0;

    knockPitchEnvelope = 0.0;
    knockPhase = 0.0;
    knockLevel = 0.0;
    knockAttack = false;
    dropEnvelope = 0.0;
    dropPhase = 0.0;
    delayedAmpEnvelope = 0.0;
    delayedSubEnvelope = 0.0;
    grindCleared = false;
    subCleared = false;

    forgetAppliedSmoothed();
}

void SynthEngine::resetPostChain() noexcept
{
    tiltNote.snapTo (tiltPivotNote);
    clearPostChainFilters (*this);

    std::fill (chorusLineLeft.begin(), chorusLineLeft.end(), 0.0);
    std::fill (chorusLineRight.begin(), chorusLineRight.end(), 0.0);
    std::fill (haasLine.begin(), haasLine.end(), 0.0);
    chorusIndexLeft = 0;
    chorusIndexRight = 0;
    haasIndex = 0;
    chorusPhase = 0.0;

    for (auto& clipper : softClippers)
        clipper.clear();
    postCleared = false;
}

// ---- Per block ----------------------------------------------------------------------------------

void SynthEngine::beginBlock (const ParameterSnapshot& p, double hostBpm) noexcept
{
    const auto on = [] (float v) { return v > 0.5f; };
    const auto atLeastZero = [] (float v) { return std::max ((double) v, 0.0); };
    const auto level = [] (float percent) { return std::clamp ((double) percent * 0.01, 0.0, 1.0); };

    legatoMode = p.mode >= 0.5f ? 1 : 0;
    glideTimeMs = p.glideTime;
    glideCoefficient = glideCoefficientFor (glideTimeMs, glideSampleRate);
    glideLegatoOnly = on (p.glideLegato);
    bendRangeSemitones = p.bendRange;
    velocityAmount = level (p.velocity);

    subWave = p.subWave >= 0.5f ? 1 : 0;
    subDivider = on (p.subOct) ? 2 : 1;
    subReleaseOffsetMs = atLeastZero (p.subRelOfs);

    modEnvelope.attackMs = atLeastZero (p.envAttack);
    modEnvelope.decayMs = atLeastZero (p.envDecay);
    modEnvelope.sustain = level (p.envSustain);
    modEnvelope.releaseMs = p.envRelease > 0.0f ? (double) p.envRelease : 0.0;

    for (auto* envelope : { &ampEnvelope, &subEnvelope })
    {
        envelope->attackMs = atLeastZero (p.ampAttack);
        envelope->decayMs = atLeastZero (p.ampDecay);
        envelope->sustain = level (p.ampSustain);
    }
    ampReleaseMs = p.ampRelease;
    ampEnvelope.releaseMs = p.ampRelease > 0.0f ? (double) p.ampRelease : 0.0;
    subEnvelope.releaseMs = std::max (0.0, ampReleaseMs + subReleaseOffsetMs);

    double lfoRateHz = on (p.lfoSync) ? Lfo::syncedRateHz (hostBpm, divisionIndex (p.lfoDiv)) : (double) p.lfoRate;
    if (! (lfoRateHz > 0.0))
        lfoRateHz = 0.0;
    setLfoBlockSettings (*this, lfoRateHz, lfoShapeForChoice (p.lfoShape));
    lfoNoteTrigger = p.lfoTrigger < 0.5f;

    setGrindBlockSettings (*this, shaperCurveForChoice (p.shapeFlavor));

    unisonCount = std::clamp ((int) p.uniVoices, 1, 7);
    updateUnison();

    const double dropTime = std::clamp ((double) p.grindDropMs, 1.0, 1000.0);
    if (dropTime != dropTimeMs)
    {
        dropTimeMs = dropTime;
        dropCoefficient = decayPerSample (dropTimeMs, sampleRate);
    }

    cleanupTrack = p.cleanupMode < 0.5f;
    cleanupHz = p.cleanupHz;
    chorusOn = on (p.chorusOn);
    chorusStereo = on (p.chorusStereo);
    chorusRateHz = atLeastZero (p.chorusRate);
    tiltPivotNote = p.tiltPivot;
    softClipOn = on (p.softClipOn);
}

void SynthEngine::rephaseModulators (double quarterNotes, double seconds, const ParameterSnapshot& p) noexcept
{
    if (p.lfoTrigger > 0.5f)
    {
        rephaseLfo (*this, Lfo::transportPhase (p.lfoSync > 0.5f, quarterNotes, divisionIndex (p.lfoDiv),
                                                (double) p.lfoRate, seconds));
    }
    chorusPhase = fraction (seconds * (double) p.chorusRate);
}

// ---- Per sample ---------------------------------------------------------------------------------

void SynthEngine::forgetAppliedSmoothed() noexcept
{
    appliedSmoothed.fill (std::numeric_limits<double>::quiet_NaN());
    appliedKnown = false;
}

// Every sample asks this first, and almost always finds nothing moved: kept inside advanceSample.
[[gnu::always_inline]] inline void SynthEngine::applySmoothedValues (const SmoothedValues& s, bool sameAsLastSample) noexcept
{
    // The same values as last time set everything to what it already is (unless a reset made
    // the engine forget them since).
    if ((sameAsLastSample && appliedKnown) || sameValues (s, appliedSmoothed))
        return;

    const auto moved = [this, &s] (int index) { return s[(size_t) index] != appliedSmoothed[(size_t) index]; };

    cutoffBaseSemis = s[smoothCutoffSemis];
    keytrackAmount = s[smoothKeytrack];
    resonance = s[smoothRes];
    for (int i = 0; i < 12; ++i)
        modulationDepths[(size_t) i] = s[(size_t) (smoothLfoToPos + i)];
    shaperDriveDb = s[smoothShapeDrive];
    positionBase = s[smoothGrindPos];

    if (moved (smoothFltDrive) || moved (smoothShapeBias) || moved (smoothShapeMix))
        applyGrindSmoothing (*this,
                             0.15 * gainFromDb (s[smoothFltDrive]),
                             std::clamp (s[smoothShapeBias], -1.0, 1.0),
                             std::clamp (s[smoothShapeMix], 0.0, 1.0));
    if (moved (smoothSubLevel))
        subGain = levelGain (s[smoothSubLevel]);
    if (moved (smoothGrindLevel))
        grindGain = levelGain (s[smoothGrindLevel]);
    if (moved (smoothSubDrive))
        applySubSmoothing (*this, s[smoothSubDrive]);
    if (moved (smoothOutTrim))
        outputGain = gainFromDb (s[smoothOutTrim]);

    const double detune = std::max (s[smoothUniDetune], 0.0);
    const double spread = std::clamp (s[smoothUniSpread], 0.0, 1.0);
    if (detune != unisonDetuneCents || spread != unisonSpread)
    {
        unisonDetuneCents = detune;
        unisonSpread = spread;
        updateUnison();
    }

    chorusDepth = std::clamp (s[smoothChorusDepth], 0.0, 1.0);
    chorusMix = std::clamp (s[smoothChorusMix], 0.0, 1.0);
    haasDelayMs = std::clamp (s[smoothHaasMs], 0.0, 20.0);
    haasLevel = std::clamp (s[smoothHaasLevel], 0.0, 1.0);
    tiltSubDbPerOct = s[smoothTiltSubDb];
    tiltGrindDbPerOct = s[smoothTiltGrindDb];

    const double knock = std::clamp (s[smoothKnock], 0.0, 1.0);
    if (knock != knockAmount)
    {
        knockAmount = knock;
        updateKnockCoefficients();
    }
    dropSemitones = std::max (s[smoothGrindDrop], 0.0);

    appliedSmoothed = s;
    appliedKnown = true;
    ++smoothedVersion;
}

namespace
{
/** Sample i's cutoff, limited for the voices' base rate, and its terms as the run found them. */
[[gnu::always_inline]] inline GrindLaneSettings::CutoffTerms cutoffTermsAt (const ModulationRun& run, int i) noexcept
{
    return { run.limitedHz[i], run.damping[i], run.g[i], run.resonantNormaliser[i], run.butterworthNormaliser[i] };
}
} // namespace

// renderModulation for sample i of the run (the next to take its targets), the modulation
// envelope and wheel advanced with it; the run's first sample finds every sample's targets (and
// the cutoff's terms, which the lanes read from the run). Inside advanceSample, where the
// sample's queueing reads at once what it sets; its caller's count gives the index, which the
// run's own count would give only through memory, sample after sample.
[[gnu::always_inline]] inline void SynthEngine::renderRunModulation (int i) noexcept
{
    auto& run = modulationRun;
    if (i == 0)
        startRunTargets (*this);
    run.next = i + 1;
    cutoffHz = run.cutoffHz[i];
    wavetableReader.position = run.position[i];
    // On the lanes (the only renderer that runs take) a resonance and drive as they already
    // stand change nothing.
    const double resonance = run.resonance[i], driveDb = run.driveDb[i];
    if (! (resonance == lastResonance && laneShaperDriveIs (grindLanes, driveDb)))
        applyGrindModulation (*this, resonance, driveDb);
}

// Most samples whose sub queues: a sounding sine with no table read waiting, or a sounding table
// read at the mip level its frequency keeps, with no sine waiting; queued here as
// renderSubOscillator queues them, which takes every other.
[[gnu::always_inline]] inline double SynthEngine::queueSubSample (int slot) noexcept
{
    if (subEnvelope.isIdle() && ! (delayedSubEnvelope > 0.0))
        return renderSubOscillator (*this, slot);
    if (subWave == 0)
    {
        if (subRun.table != nullptr)
            return renderSubOscillator (*this, slot);
        subCleared = false;
        subRun.queueSine (subSaturator, subOscillatorPhase(), slot);
        return subGain;
    }
    // Halving is exact as a product: an octave down takes no divide.
    const double subHz = subDivider == 2 ? fundamentalHz * 0.5 : fundamentalHz / (double) subDivider;
    if (! (subTable.size() >= subTableSize && subHz == subLevel.frequencyHz && subSampleRate == subLevel.sampleRate
           && ! (subRun.sinesWaiting() && ! subRun.tableReadsWaiting())))
        return renderSubOscillator (*this, slot);
    subCleared = false;
    subRun.queueTableRead (subSaturator, subTable.data(), subOscillatorPhase(), subLevel.level, slot);
    return subGain;
}

// Inside each of its callers (all below), each of which knows whether it has a run.
[[gnu::always_inline]] inline StereoSample SynthEngine::advanceSample (const SmoothedValues* s, bool sameAsLastSample,
                                                               GrindRun* run, SampleTail& tail, bool queueSub,
                                                               bool pitchHeld, OneVoiceChunk* chunk, int runSample) noexcept
{
    if (s != nullptr)
        applySmoothedValues (*s, sameAsLastSample);

    // Pitch (of a held one only the phase moves), then the modulation sources and targets.
    if (pitchHeld)
        advanceMainPhase();
    else
        renderPitch (*this);
    // A run's samples (one voice's, or a chunk of several voices' queuing their sub) take the
    // modulation their run found, and their voices' queueing the cutoff's terms.
    if (run != nullptr || queueSub)
        renderRunModulation (runSample);
    else
    {
        const double envelope = modEnvelope.advance();
        const double wheelValue = wheel.next();
        renderModulation (*this, envelope, wheelValue);
    }

    // Grind drop and voices, knock, sub: every ring is written once, then read. A sample of a run
    // that queues no voices keeps a silent pair; one rendered alone returns its pair.
    StereoSample grind {};
    if (run != nullptr)
    {
        // Most samples of a run: no drop runs (its ratio is 1), the amp envelope sounds, and the
        // one voice played alone at the sample before too; queued here, as queueGrindVoices
        // would. What the chunk's sample before found of that (all but the envelope) holds.
        const bool oneVoice = (chunk != nullptr && chunk->queuesOneVoice)
                              || (! (dropSemitones > 0.0 && dropEnvelope > 0.0)
                                  && queuesOneVoice (grindLanes, *run, unisonCount));
        if (oneVoice && ! ampEnvelope.isIdle())
        {
            grindCleared = false;
            const auto ahead = cutoffTermsAt (modulationRun, runSample);
            tail.grindSlot = queueOneVoice (grindLanes, *run, voices[0], wavetableReader, mainPhase, fundamentalHz, 1.0,
                                            cutoffHz, chunk != nullptr && chunk->tableSourceKept,
                                            chunk != nullptr && chunk->levelKept, &ahead);
            if (chunk != nullptr)
                *chunk = { chunk->held, true, chunk->held && pitchHeld, chunk->held };
        }
        else
        {
            // A slot's pair is taken from the run before anything reads it; a sample that
            // queued none stays silent.
            tail.grind = {};
            tail.grindSlot = queueGrindVoices (*this, *run);
            if (chunk != nullptr)
                chunk->queuesOneVoice = chunk->levelKept = false;
        }
    }
    else
    {
        tail.grindSlot = -1;
        grind = renderGrindVoices (*this);
    }

    // Every ring's slot of this sample, and the one put 72 samples ago, which it gives back.
    latencyRings.advance();
    const auto slot = (size_t) latencyRings.index;
    const auto delayedSlot = (size_t) latencyRings.nextSlot();
    auto& rings = latencyRings.rings;

    // The knock rests (at 0) while its amount is 0.
    rings[ringKnock][slot] = knockAmount > 0.0 ? renderKnock (*this) : 0.0;
    tail.delayedKnock = rings[ringKnock][delayedSlot];

    rings[ringSub][slot] = run != nullptr || queueSub ? queueSubSample ((int) slot) : renderSubOscillator (*this, -1);

    tail.grindScale = unisonGain * grindGain;

    // Amplitude envelopes: velocity applied, then delayed to meet the grind voices' latency.
    // A settled velocity gain stays where it is (next() would set it to its target again).
    const double velocity = velocityGain.current == velocityGain.target ? (velocityGain.current = velocityGain.target)
                                                                         : velocityGain.next();
    const double amp = ampEnvelope.advance() * velocity;
    const double subLevel = subEnvelope.advance() * velocity;
    rings[ringAmpEnvelope][slot] = amp;
    rings[ringSubEnvelope][slot] = subLevel;
    tail.delayedSub = rings[ringSub][delayedSlot];
    delayedAmpEnvelope = rings[ringAmpEnvelope][delayedSlot];
    delayedSubEnvelope = rings[ringSubEnvelope][delayedSlot];

    if (run != nullptr)
    {
        // A run's tails are used again run after run: the smoothed inputs are kept again only
        // where they moved since this tail kept them.
        const auto keep = [] (double& field, double& kept) { kept = field; };
        // Read all before any is kept (a kept value's store could be to any field after it).
        std::array<double, samplePostInputs> sampled;
        std::size_t k = 0;
        pairSamplePostInputs (tail.post, [&] (double& field, double&) { sampled[k++] = field; });
        k = 0;
        pairSamplePostInputs (tail.post, [&] (double&, double& kept) { kept = sampled[k++]; });
        if (tail.postSmoothedVersion != smoothedVersion)
        {
            pairSmoothedPostInputs (tail.post, keep);
            tail.postSmoothedVersion = smoothedVersion;
        }
    }

    // Last: a store through the probe's pointer could be to anything above, which would then be
    // read again from memory.
    if (ampEnvelopeProbe.values != nullptr && ampEnvelopeProbe.count < ampEnvelopeProbe.capacity)
        ampEnvelopeProbe.values[ampEnvelopeProbe.count++] = amp;
    return grind;
}

EngineFrame SynthEngine::finishSample (const SampleTail& tail, bool ceilingNow) noexcept
{
    const auto grind = tail.scaledGrind();
    return renderPostChain (*this, *this, grind, tail.knockSignal (grind), tail.delayedSub, ceilingNow);
}

EngineFrame SynthEngine::renderSample (const SmoothedValues& s, bool sameAsLastSample) noexcept
{
    SampleTail tail;
    tail.grind = advanceSample (&s, sameAsLastSample, nullptr, tail);
    return finishSample (tail, true);
}

// The three queues of a run (its samples, the sub saturator's steps, the modulation) hold the same
// number of samples, the chunks renderSamples walks.
static_assert (GrindRun::capacity == SaturatorRun::capacity && GrindRun::capacity == ModulationRun::capacity);
// A chunk's sub samples wait in their ring for the chunk's end (finishSubRun): no sample of the
// chunk reads what the chunk itself wrote.
static_assert (GrindRun::capacity < decltype (SynthEngine::latencyRings)::delaySamples);

void SynthEngine::renderSamples (const SmoothedValues* smoothed, bool held, bool firstSameAsLast, int count,
                                 EngineFrame* frames) noexcept
{
    const auto valuesAt = [&] (int i) -> const SmoothedValues& { return smoothed[held ? 0 : i]; };
    const auto sameAt = [&] (int i) { return held && (i > 0 || firstSameAsLast); };

    // The reference renders one sample at a time, as it always has.
    if (! shippedForms())
    {
        for (int i = 0; i < count; ++i)
            frames[i] = renderSample (valuesAt (i), sameAt (i));
        return;
    }

    // Both forms walk the samples in chunks of up to 64, find the chunk's modulation at its first
    // sample, and take what they queued (the sub saturator's steps, the ceilings) at each chunk's
    // end, before the next. A runaway's recovery takes the sub queue before it clears the
    // saturator and the ring, and the ceilings up to its sample before it clears them.
    auto& run = grindRun;
    for (int start = 0; start < count; start += GrindRun::capacity)
    {
        const int length = std::min (count - start, GrindRun::capacity);
        startModulationRun (*this, held ? nullptr : smoothed + start, length);
        // Held values are every sample's: applied once, at the chunk's first (nothing that
        // renders a sample forgets them), and its samples apply none.
        if (held)
            applySmoothedValues (smoothed[0], sameAt (start));
        const auto ownValues = [&] (int i) { return held ? nullptr : smoothed + start + i; };
        RunFinisher finisher { *this, frames + start, length };
        const bool pitchHeld = pitchHolds();
        if (unisonCount != 1)
        {
            // Several voices render sample by sample (their kernels' lanes already run side by
            // side, and a run would only add its bookkeeping), but for the queues.
            for (int i = 0; i < length; ++i)
            {
                // The pair straight from the voices, not through the tail's memory: read back as
                // one register, its two halves just stored would wait for both stores.
                SampleTail tail;
                const auto rendered = advanceSample (ownValues (i), false, nullptr, tail, true,
                                                     pitchHeld, nullptr, i);
                const auto before = runawayRecoveries;
                const auto grind = tail.scaledGrind (rendered);
                renderChunkPostChain (*this, frames[start + i], grind, tail.knockSignal (grind), tail.delayedSub);
                if (runawayRecoveries != before)
                    finisher.noteRecovery (i, before);
            }
            finishChunkPostChain (*this);
        }
        else
        {
            // Everything of each sample up to its grind voices' kernel, then the kernel over them
            // all, each sample's rest done as its voices are rendered (the cleanup's notch pair and
            // what follows it with the next sample's), while the kernel goes on with the next.
            run.restart();
            // Whether the values and the pitch are held stays through the chunk: a loop for each.
            const auto queueSamples = [&]<bool Held, bool PitchHeld> (std::bool_constant<Held>, std::bool_constant<PitchHeld>)
            {
                OneVoiceChunk chunk;
                chunk.held = Held;
                for (int i = 0; i < length; ++i)
                    advanceSample (Held ? nullptr : smoothed + start + i, false, &run, sampleTails[(size_t) i], false,
                                   PitchHeld, &chunk, i);
            };
            const auto asConstant = [] (bool flag, auto&& f) __attribute__ ((always_inline))
            {
                if (flag)
                    f (std::true_type {});
                else
                    f (std::false_type {});
            };
            asConstant (held, [&] (auto heldNow) __attribute__ ((always_inline))
                        { asConstant (pitchHeld, [&] (auto pitchHeldNow) { queueSamples (heldNow, pitchHeldNow); }); });
            finisher.preparePostRun (0);
            renderGrindRun (grindLanes, run, &RunFinisher::finishThrough, &finisher);
            if (! RunFinisher::finishThrough (&finisher, GrindRun::capacity)) [[unlikely]]
                finisher.renderAgainAfterRecovery();
        }
        finishSubRun (*this);
        finisher.finishRun();
    }
}

// The ceilings' inputs in each frame, side by side in the order of the five ceilings.
static_assert (std::is_standard_layout_v<EngineFrame> && sizeof (EngineFrame) % sizeof (double) == 0);
static_assert (offsetof (EngineFrame, mainRight) == offsetof (EngineFrame, mainLeft) + sizeof (double)
               && offsetof (EngineFrame, grindLeft) == offsetof (EngineFrame, mainLeft) + 2 * sizeof (double)
               && offsetof (EngineFrame, grindRight) == offsetof (EngineFrame, mainLeft) + 3 * sizeof (double)
               && offsetof (EngineFrame, sub) == offsetof (EngineFrame, mainLeft) + 4 * sizeof (double));
static_assert (GrindRun::capacity <= ceilingRunCapacity && SaturatorRun::capacity <= ceilingRunCapacity);

SynthEngine::RunFinisher::RunFinisher (SynthEngine& e, EngineFrame* f, int samples) noexcept
    : engine (e), frames (f), length (samples)
{
    if (engine.softClipOn)
        ceilings = engine.softClippers;
}

void SynthEngine::RunFinisher::noteRecovery (int i, std::uint32_t recoveriesBefore) noexcept
{
    if (engine.runawayRecoveries == recoveriesBefore)
        return;
    recoveredAt = i;
    // The recovery put the cleanup's frequency and the tilt's note back to rest: the next
    // samples' coefficients follow from there. A one-voice run's later samples went through
    // their stages up to the post chain before it: they take what it cleared.
    if (coefficientsAhead)
    {
        preparePostRun (i + 1);
        handOverAfterRecovery (i);
    }
    if (engine.softClipOn)
    {
        // The samples before went through the ceilings as they stood; the recovery cleared
        // them at this silent sample, and the next samples start from there.
        stepCeilingsUpTo (i);
        ceilings = engine.softClippers;
        ceilingFrom = i + 1;
    }
}

void SynthEngine::RunFinisher::handOverAfterRecovery (int i) noexcept
{
    // Their sub and knock were read from the rings before the clear: they read it cleared.
    for (int k = i + 1; k < length; ++k)
    {
        auto& tail = engine.sampleTails[(size_t) k];
        tail.delayedSub = 0.0;
        tail.delayedKnock = 0.0;
    }
    // What they put in the rings, before the clear too, goes back (the samples' slots count down
    // from the run's first to the ring's index at its last).
    constexpr int slotCount = decltype (engine.latencyRings)::slotCount;
    const auto& kept = engine.subAtRecovery;
    auto& rings = engine.latencyRings.rings;
    const int index = engine.latencyRings.index;
    for (int k = i + 1; k < length; ++k)
    {
        const auto slot = (size_t) ((index + length - 1 - k) % slotCount);
        rings[ringSub][slot] = kept.subSlots[slot];
        rings[ringKnock][slot] = kept.knockSlots[slot];
    }
    // Their sub steps, queued before the recovery took the queue, go on from the cleared
    // saturator (and the saturator from their last).
    const auto sampleOf = [&] (int slot) { return length - 1 - (slot - index + slotCount) % slotCount; };
    int first = 0;
    while (first < kept.run.count && sampleOf (kept.run.slot[first]) <= i)
        ++first;
    if (first == kept.run.count)
        return;
    engine.subRun.takeStepsFrom (kept.run, first);
    engine.subSaturator = kept.saturator;
}

void SynthEngine::RunFinisher::stepCeilingsUpTo (int end) noexcept
{
    if (end > ceilingFrom)
        engine.grindLanes.kernels->stepCeilingRun (ceilings.data(), &frames[ceilingFrom].mainLeft,
                                                   (int) (sizeof (EngineFrame) / sizeof (double)), end - ceilingFrom);
    ceilingFrom = end;
}

void SynthEngine::RunFinisher::finishRun() noexcept
{
    finishWaiting();
    // The pairs kept for the lines, the left in the chorus's left line, the right in its right
    // line and the widener's.
    auto& kept = engine.quietLines;
    writeDelayLineRun (engine.chorusLineLeft, engine.chorusIndexLeft, kept.left, kept.count);
    writeDelayLineRun (engine.chorusLineRight, engine.chorusIndexRight, kept.right, kept.count);
    writeDelayLineRun (engine.haasLine, engine.haasIndex, kept.right, kept.count);
    kept.on = false;
    kept.count = 0;
    if (! engine.softClipOn)
        return;
    stepCeilingsUpTo (length);
    engine.softClippers = ceilings;
}

} // namespace velkhorn::engine

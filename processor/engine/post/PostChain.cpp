// The post chain: the grind pair through the cleanup high-pass (tracking a tone below the
// fundamental, or fixed) with its notch, the chorus and the Haas widener; then both paths get
// their pitch-following level tilt and delayed amplitude envelope, are summed, scaled by the
// output gain and, with the ceiling on, soft-clipped; the stems take the same gain and ceiling.
#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/blocks/HoldInRegisters.h"
#include "processor/engine/post/Chorus.h"
#include "processor/engine/post/DelayLine.h"
#include "processor/engine/EngineStages.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/grind/ReferenceRenderer.h"
#include "processor/engine/blocks/SmootherPair.h"
#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/SynthEngine.h"
#include "processor/engine/post/Tilt.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <emmintrin.h>
#include <iterator>
#include <numbers>
#include <type_traits>
#include <utility>

namespace velkhorn::engine
{
namespace
{
constexpr double sqrt2 = 1.4142135623730951;
// A whole tone below the fundamental: 2^(-1/6).
constexpr double wholeToneDown = 0.8908987181403393;
constexpr double notchDamping = 0.5;

enum CleanupSection { highPassLeft = 0, highPassRight = 1, notchLeft = 2, notchRight = 3 };
enum Clipper { mainLeftClipper = 0, mainRightClipper = 1, grindLeftClipper = 2, grindRightClipper = 3, subClipper = 4 };

// No sound reaches this level; a sample beyond it (or not a number) means some
// state went bad, and the float bus could not even hold it.
constexpr double runawayLevel = 1.0e30;

double limitCleanup (double hz, double rate) noexcept
{
    const formulas::FrequencyRange range = formulas::frequencyRangeAt (rate);
    return formulas::clampToLow<ScalarMaths> (hz, range.lower, range.upper);
}

void setSection (SvfSection& section, double hz, double rate, double damping) noexcept
{
    section.setCoefficients (std::tan (prewarpArgument (hz, rate)), damping);
}

/** A stereo pair of sections on the same g and R: the normaliser's division once for both, and
    only when they moved (the same numbers: h follows from g and R alone). */
void followSectionPair (SvfSection& left, SvfSection& right, double g, double damping) noexcept
{
    if (g == left.coefficient && damping == left.damping && g == right.coefficient && damping == right.damping)
        return;
    left.setCoefficients (g, damping);
    right.takeCoefficientsOf (left);
}

/** tan (pi hz / rate), computed only when hz moved since the last call for the same sections;
    the quick form for the lanes renderer. */
[[gnu::always_inline]] inline double prewarped (double& lastHz, double& lastG, double hz, double rate, bool quick) noexcept
{
    if (! (hz == lastHz))
    {
        lastHz = hz;
        const double x = prewarpArgument (hz, rate);
        lastG = quick ? quickPrewarp (x) : std::tan (x);
    }
    return lastG;
}

/** The pitch the post chain follows: glided note plus bend. */
template <class Inputs>
double pitchOf (const Inputs& inputs) noexcept
{
    return inputs.currentNote + inputs.bendSemitones;
}

template <class Inputs>
ChorusSettings chorusSettingsOf (const SynthEngine& engine, const Inputs& inputs) noexcept
{
    ChorusSettings settings;
    settings.sampleRate = engine.chorusSampleRate;
    settings.rateHz = engine.chorusRateHz;
    settings.depth = inputs.chorusDepth;
    settings.mix = inputs.chorusMix;
    settings.on = engine.chorusOn;
    settings.stereo = engine.chorusStereo;
    settings.quickReads = engine.shippedForms();
    settings.kernels = engine.grindLanes.kernels;
    return settings;
}

/** The cleanup sections' states in engine.cleanupLanes, taken from the sections where they are
    not there already: from here on the chunk steps them there. */
[[gnu::always_inline]] inline CleanupLanes& takeCleanupLanes (SynthEngine& engine) noexcept
{
    if (! engine.cleanupTaken)
    {
        engine.cleanupLanes.takeFrom (engine.cleanupSections.data(), sqrt2, notchDamping);
        engine.cleanupTaken = true;
    }
    return engine.cleanupLanes;
}

/** The states taken into engine.cleanupLanes, if any, back in the sections. */
void giveCleanupLanes (SynthEngine& engine) noexcept
{
    if (! engine.cleanupTaken)
        return;
    engine.cleanupLanes.giveTo (engine.cleanupSections.data());
    engine.cleanupTaken = false;
}

void clearGrindEffects (SynthEngine& engine) noexcept
{
    for (auto& section : engine.cleanupSections)
        section.clear();
    // A chunk's states, taken from the sections, are cleared with them.
    engine.cleanupTaken = false;
    clearDelayLine (engine.chorusLineLeft, engine.chorusIndexLeft);
    clearDelayLine (engine.chorusLineRight, engine.chorusIndexRight);
    clearDelayLine (engine.haasLine, engine.haasIndex);
    engine.haasAhead.count = 0;
    engine.chorusReads.count = 0;
    // What a run kept for the lines would be cleared with them.
    engine.quietLines.count = 0;
}

/** The reference renders' ceiling, with the C library's forms: an antialiased tanh whose mean
    over the step can never leave -1..1; the clamp only removes rounding at huge inputs. */
double ceiling (LogCoshSaturator& clipper, double x) noexcept
{
    return std::clamp (clipper.process<LibraryMaths> (x), -1.0, 1.0);
}

bool runaway (double x) noexcept
{
    return ! (std::abs (x) < runawayLevel);
}

/** Everything that could hold a bad value goes back to rest, so the next
    samples (and at the latest the next note) sound again. */
void recoverFromRunaway (SynthEngine& engine) noexcept
{
    // Steps still queued are taken first: the clear below follows them, as it would one by one.
    // A run whose later samples queued theirs already takes those back after the clear.
    auto& kept = engine.subAtRecovery;
    kept.run = engine.subRun;
    kept.saturator = engine.subSaturator;
    kept.subSlots = engine.latencyRings.rings[SynthEngine::ringSub];
    kept.knockSlots = engine.latencyRings.rings[SynthEngine::ringKnock];
    finishSubRun (engine);
    clearVoiceProcessing (engine.voices);
    clearGrindLanes (engine.grindLanes);
    if (engine.reference != nullptr)
        engine.reference->clear();
    engine.subSaturator.clear();
    clearGrindEffects (engine);
    for (auto& clipper : engine.softClippers)
        clipper.clear();
    engine.cleanupSmoother.snapTo (limitCleanup (engine.cleanupHz, engine.cleanupSampleRate));
    engine.tiltNote.snapTo (engine.tiltPivotNote);
    engine.latencyRings.clearRing (SynthEngine::ringSub);
    engine.latencyRings.clearRing (SynthEngine::ringKnock);
    // The knock's own state cannot run away (a phase inside its cycle, which also moves the sub's
    // on, and levels below 1): it goes on, so the sub's phase does not jump.
    engine.postCleared = true;
    ++engine.runawayRecoveries;
}

/** The cleanup frequency one sample on in `smoother` (gliding while something sounds, jumping
    during silence), and the high-pass cutoff that follows from it. */
[[gnu::always_inline]] inline double stepCleanupSmoother (ParameterSmoother& smoother, bool track, double fixedHz,
                                                          double rate, double fundamentalHz, bool silent,
                                                          double& cutoff) noexcept
{
    const double target = limitCleanup (track ? fundamentalHz : fixedHz, rate);
    smoother.setTarget (target);
    if (silent)
        smoother.current = target;
    const double fc = smoother.next();
    cutoff = track ? limitCleanup (fc * wholeToneDown, rate) : fc;
    return fc;
}

/** The engine's cleanup frequency one sample on, and its high-pass cutoff. */
[[gnu::always_inline]] inline double stepCleanupFrequency (SynthEngine& engine, double pitch, double fundamentalHz, bool silent) noexcept
{
    engine.cleanupNote = pitch;
    return stepCleanupSmoother (engine.cleanupSmoother, engine.cleanupTrack, engine.cleanupHz, engine.cleanupSampleRate,
                                fundamentalHz, silent, engine.cleanupCutoff);
}

[[gnu::always_inline]] inline void followCleanupHighPass (SynthEngine& engine) noexcept
{
    // The frequency glides, so the sections follow it every sample they run (the tan only where
    // it moved).
    auto& cache = engine.postCoefficients;
    const double g = prewarped (cache.highPassHz, cache.highPassG, engine.cleanupCutoff, engine.cleanupSampleRate,
                                engine.shippedForms());
    followSectionPair (engine.cleanupSections[highPassLeft], engine.cleanupSections[highPassRight], g, sqrt2);
}

[[gnu::always_inline]] inline double cleanupNotchCoefficient (SynthEngine& engine, double fc) noexcept
{
    auto& cache = engine.postCoefficients;
    return prewarped (cache.notchHz, cache.notchG, fc, engine.cleanupSampleRate, engine.shippedForms());
}

/** The tilt's note one sample on: it follows the sounding pitch, and starts a note after
    silence at its value. */
[[gnu::always_inline]] inline double stepTiltNote (ParameterSmoother& tiltNote, double pitch, bool silent) noexcept
{
    tiltNote.setTarget (pitch);
    if (silent)
        tiltNote.current = pitch;
    return tiltNote.next();
}

/** Nothing of the post chain sounds (and its frequencies jump) at a sample whose grind and sub
    envelopes both rest. */
template <class Inputs>
bool silentAt (const Inputs& inputs) noexcept
{
    return ! (inputs.delayedAmpEnvelope > 0.0) && ! (inputs.delayedSubEnvelope > 0.0);
}

void followCleanupNotch (SynthEngine& engine, double g) noexcept
{
    followSectionPair (engine.cleanupSections[notchLeft], engine.cleanupSections[notchRight], g, notchDamping);
}

/** The g and h of the cleanup's pairs at one sample. */
struct CleanupCoefficients
{
    double highPassG, highPassH, notchG, notchH;
};

/** A sounding sample's cleanup filter on its grind pair (its coefficients set by `follow`), or
    at a silent one the effects' rest; the pair that goes on to the chorus. */
template <bool Chunk = false, class Inputs, class Follow>
[[gnu::always_inline]] inline StereoSample cleanGrind (SynthEngine& engine, const Inputs& inputs, StereoSample grind,
                                                       Follow&& follow) noexcept
{
    if (! (inputs.delayedAmpEnvelope > 0.0))
    {
        if (! engine.postCleared)
        {
            clearGrindEffects (engine);
            engine.postCleared = true;
        }
        const auto chorus = chorusSettingsOf (engine, inputs);
        if (chorusActive (chorus))
            advanceChorusPhase (engine.chorusPhase, chorus);
        return {};
    }

    engine.postCleared = false;
    auto& sections = engine.cleanupSections;
    if constexpr (Chunk)
    {
        // A chunk's samples step the states side by side, on the coefficients `follow` gives.
        const CleanupCoefficients c = follow();
        double left = grind.left, right = grind.right;
        engine.grindLanes.kernels->stepCleanupPairs (takeCleanupLanes (engine), engine.cleanupTrack, c.highPassG,
                                                     c.highPassH, c.notchG, c.notchH, left, right);
        // The kernel stores the two one by one: each is read back on its own, not both with one
        // load that would wait for both stores.
        VELKHORN_HOLD_IN_REGISTERS ("+x"(left), "+x"(right));
        return { left, right };
    }
    follow();

    // The shipped engine takes its kernels' forms throughout (the same sound up to rounding).
    double left = grind.left, right = grind.right;
    if (engine.shippedForms())
    {
        static_assert (highPassLeft == 0 && highPassRight == 1 && notchLeft == 2 && notchRight == 3);
        engine.grindLanes.kernels->stepCleanup (sections.data(), engine.cleanupTrack, left, right);
        return { left, right };
    }
    SvfSection::Outputs outLeft {}, outRight {};
    engine.reference->stepSectionPair (sections[highPassLeft], sections[highPassRight], left, right, outLeft, outRight);
    left = outLeft.highPass;
    right = outRight.highPass;
    if (engine.cleanupTrack)
    {
        engine.reference->stepSectionPair (sections[notchLeft], sections[notchRight], left, right, outLeft, outRight);
        left = outLeft.highPass + outLeft.lowPass;
        right = outRight.highPass + outRight.lowPass;
    }
    return { left, right };
}

/** A run's settings for its coefficients: the engine's cleanup rate, the sections' dampings, the
    tilt's pivot, and which of the three the run works out. */
void settleRun (PostRunCoefficients& run, const SynthEngine& engine, bool cleanup, bool notch, bool tilt) noexcept
{
    run.sampleRate = engine.cleanupSampleRate;
    run.highPassDamping = sqrt2;
    run.notchDamping = notchDamping;
    run.tiltPivot = engine.tiltPivotNote;
    run.cleanup = cleanup;
    run.notch = notch;
    run.tilt = tilt;
}

template <bool RunSample = false, class Inputs, class Tilts>
[[gnu::always_inline]] inline EngineFrame mixPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample cleaned,
                                                        Tilts&& tilts, double knockSignal, double delayedSub,
                                                        bool ceilingNow) noexcept;

} // namespace

void preparePostChain (SynthEngine& engine)
{
    const double rate = engine.cleanupSampleRate;
    // The high-pass's cutoff at the cleanup frequency as set (a frequency that is not a number
    // passes through).
    const formulas::FrequencyRange range = formulas::frequencyRangeAt (rate);
    engine.cleanupCutoff = engine.cleanupTrack
                               ? formulas::clampTo<ScalarMaths> (engine.cleanupHz * wholeToneDown, range.lower, range.upper)
                               : engine.cleanupHz;
    for (auto& section : engine.cleanupSections)
    {
        section.newton = true;
        section.clear();
    }
    engine.cleanupTaken = false;
    // The rate may be new: every cached coefficient is computed afresh.
    engine.postCoefficients = {};
    engine.haasAhead.count = 0;
    engine.chorusReads.count = 0;
    engine.postAhead.reset();

    setSection (engine.cleanupSections[highPassLeft], engine.cleanupCutoff, rate, sqrt2);
    setSection (engine.cleanupSections[highPassRight], engine.cleanupCutoff, rate, sqrt2);
    if (engine.cleanupTrack)
    {
        setSection (engine.cleanupSections[notchLeft], engine.cleanupHz, rate, notchDamping);
        setSection (engine.cleanupSections[notchRight], engine.cleanupHz, rate, notchDamping);
    }
}

void clearPostChainFilters (SynthEngine& engine) noexcept
{
    for (auto& section : engine.cleanupSections)
        section.clear();
    engine.cleanupTaken = false;
    // The lines are cleared with the filters: nothing read from them ahead holds.
    engine.haasAhead.count = 0;
    engine.chorusReads.count = 0;
}

namespace
{
/** The cleanup sections' coefficients for this sample's frequencies (the high-pass cutoff in the
    engine, the notch at fc), worked out where they moved. */
[[gnu::always_inline]] inline void followCleanup (SynthEngine& engine, double fc) noexcept
{
    followCleanupHighPass (engine);
    if (engine.cleanupTrack)
        followCleanupNotch (engine, cleanupNotchCoefficient (engine, fc));
}

/** The grind and sub tilt gains at the tilt's note, worked out where it or the slopes moved. */
template <class Inputs>
[[gnu::always_inline]] inline std::pair<double, double> tiltGainsAt (SynthEngine& engine, const Inputs& inputs,
                                                                    double tiltNote) noexcept
{
    auto& tilt = engine.postCoefficients;
    if (! (tiltNote == tilt.tiltNote && engine.tiltPivotNote == tilt.tiltPivot
           && inputs.tiltGrindDbPerOct == tilt.tiltGrindDb && inputs.tiltSubDbPerOct == tilt.tiltSubDb))
    {
        tilt.tiltNote = tiltNote;
        tilt.tiltPivot = engine.tiltPivotNote;
        tilt.tiltGrindDb = inputs.tiltGrindDbPerOct;
        tilt.tiltSubDb = inputs.tiltSubDbPerOct;
        tilt.grindTilt = tiltGain (tiltNote, engine.tiltPivotNote, inputs.tiltGrindDbPerOct, engine.shippedForms());
        tilt.subTilt = tiltGain (tiltNote, engine.tiltPivotNote, inputs.tiltSubDbPerOct, engine.shippedForms());
    }
    return { tilt.grindTilt, tilt.subTilt };
}
} // namespace

template <class Inputs>
EngineFrame renderPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample grind, double knockSignal,
                             double delayedSub, bool ceilingNow) noexcept
{
    const double fc = stepCleanupFrequency (engine, pitchOf (inputs), inputs.fundamentalHz, silentAt (inputs));
    const auto cleaned = cleanGrind (engine, inputs, grind, [&] { followCleanup (engine, fc); });
    return finishPostChain (engine, inputs, cleaned, knockSignal, delayedSub, ceilingNow);
}

EngineFrame renderPostChain (SynthEngine& engine, StereoSample grind, double knockSignal, double delayedSub,
                             bool ceilingNow) noexcept
{
    return renderPostChain (engine, engine, grind, knockSignal, delayedSub, ceilingNow);
}

template <class Inputs>
EngineFrame finishPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample cleaned, double knockSignal,
                             double delayedSub, bool ceilingNow) noexcept
{
    // The tilt follows the sounding pitch, and starts a note after silence at its value.
    const auto tilts = [&]
    { return tiltGainsAt (engine, inputs, stepTiltNote (engine.tiltNote, pitchOf (inputs), silentAt (inputs))); };
    return mixPostChain (engine, inputs, cleaned, tilts, knockSignal, delayedSub, ceilingNow);
}

namespace
{
/** After the cleanup filter: chorus and widener, the tilts (their gains given) and envelopes,
    the sum, the output gain, the runaway check and the ceilings. A one-voice run's sample
    (RunSample) whose run neither the chorus nor the widener reads keeps its pair for their lines
    instead, which the run writes at its end. */
template <bool RunSample, bool Chunk = false, class Inputs, class Tilts>
[[gnu::always_inline]] inline void mixPostChainInto (EngineFrame& out, SynthEngine& engine, const Inputs& inputs,
                                                     StereoSample cleaned, Tilts&& tilts, double knockSignal,
                                                     double delayedSub, bool ceilingNow) noexcept
{
    const double ampEnvelope = inputs.delayedAmpEnvelope;
    const double subEnvelope = inputs.delayedSubEnvelope;

    double left = cleaned.left, right = cleaned.right;
    // Most of a chunk's samples take their chorus pair as it was read ahead (the chunk's own
    // samples read it, and its end forgets it), where they find the lines and settings it was
    // read at.
    int chorusEntry = -1;
    if constexpr (Chunk)
        if (ampEnvelope > 0.0 && engine.shippedForms() && engine.chorusOn && inputs.chorusMix > 0.0)
            chorusEntry = engine.chorusReads.takeBeforeWrites (
                engine.chorusLineLeft.data(), engine.chorusIndexLeft, engine.chorusLineRight.data(),
                engine.chorusIndexRight, engine.chorusPhase, inputs.chorusDepth, engine.chorusRateHz,
                engine.chorusSampleRate, engine.chorusStereo);
    if (RunSample && ampEnvelope > 0.0 && engine.quietLines.on)
        engine.quietLines.keep (left, right);
    else if (chorusEntry >= 0)
    {
        chorusFromEntry (engine.chorusReads, chorusEntry, engine.chorusLineLeft, engine.chorusIndexLeft,
                         engine.chorusLineRight, engine.chorusIndexRight, engine.chorusPhase, inputs.chorusMix, left,
                         right);
        right = processWidener (engine.haasLine, engine.haasIndex, engine.haasSampleRate, inputs.haasDelayMs,
                                inputs.haasLevel, right, true, engine.grindLanes.kernels, &engine.haasAhead);
    }
    else if (ampEnvelope > 0.0)
    {
        auto chorus = chorusSettingsOf (engine, inputs);
        // A run's or a chunk's samples (whose ceilings wait for its end) take the sweep and the
        // widener's reads worked out ahead; a sample rendered alone takes its own.
        if (! ceilingNow)
            chorus.sweepAhead = &engine.chorusSweep;
        // Within a chunk nothing else writes the chorus's lines: its wet pairs are read ahead.
        if constexpr (Chunk)
            chorus.readsAhead = &engine.chorusReads;
        processChorus (engine.chorusLineLeft, engine.chorusIndexLeft, engine.chorusLineRight, engine.chorusIndexRight,
                       engine.chorusPhase, chorus, left, right);
        right = processWidener (engine.haasLine, engine.haasIndex, engine.haasSampleRate, inputs.haasDelayMs,
                                inputs.haasLevel, right, chorus.quickReads, chorus.kernels,
                                ceilingNow ? nullptr : &engine.haasAhead);
    }

    // The left and right of the grind path and the mains side by side in a register.
    const auto [grindTilt, subTilt] = tilts();
    const __m128d grind = _mm_mul_pd (_mm_mul_pd (_mm_setr_pd (left, right), _mm_set1_pd (grindTilt)),
                                      _mm_set1_pd (ampEnvelope));
    const double sub = (delayedSub + knockSignal) * subTilt * subEnvelope;

    const __m128d gain = _mm_set1_pd (inputs.outputGain);
    const __m128d mains = _mm_mul_pd (_mm_add_pd (grind, _mm_set1_pd (sub)), gain);
    const __m128d grinds = _mm_mul_pd (grind, gain);
    _mm_storeu_pd (&out.mainLeft, mains);
    _mm_storeu_pd (&out.grindLeft, grinds);
    out.sub = sub * inputs.outputGain;
    out.scopeSub = sub;
    out.scopeGrind = (_mm_cvtsd_f64 (grind) + _mm_cvtsd_f64 (_mm_unpackhi_pd (grind, grind))) * 0.5;

    // Not below the runaway level (or not a number) in any lane.
    const __m128d magnitude = _mm_set1_pd (-0.0), level = _mm_set1_pd (runawayLevel);
    const __m128d beyond = _mm_or_pd (_mm_cmpnlt_pd (_mm_andnot_pd (magnitude, mains), level),
                                      _mm_cmpnlt_pd (_mm_andnot_pd (magnitude, grinds), level));
    if (_mm_movemask_pd (beyond) != 0 || runaway (out.sub))
    {
        recoverFromRunaway (engine);
        out = {};
        return;
    }

    if (engine.softClipOn && ceilingNow)
    {
        auto& clippers = engine.softClippers;
        if (engine.shippedForms())
        {
            // The five ceilings side by side.
            static_assert (mainLeftClipper == 0 && mainRightClipper == 1 && grindLeftClipper == 2
                           && grindRightClipper == 3 && subClipper == 4);
            double values[5] { out.mainLeft, out.mainRight, out.grindLeft, out.grindRight, out.sub };
            engine.grindLanes.kernels->stepCeilings (clippers.data(), values);
            out.mainLeft = std::clamp (values[0], -1.0, 1.0);
            out.mainRight = std::clamp (values[1], -1.0, 1.0);
            out.grindLeft = std::clamp (values[2], -1.0, 1.0);
            out.grindRight = std::clamp (values[3], -1.0, 1.0);
            out.sub = std::clamp (values[4], -1.0, 1.0);
            return;
        }
        out.mainLeft = ceiling (clippers[mainLeftClipper], out.mainLeft);
        out.mainRight = ceiling (clippers[mainRightClipper], out.mainRight);
        out.grindLeft = ceiling (clippers[grindLeftClipper], out.grindLeft);
        out.grindRight = ceiling (clippers[grindRightClipper], out.grindRight);
        out.sub = ceiling (clippers[subClipper], out.sub);
    }
}

template <bool RunSample, class Inputs, class Tilts>
[[gnu::always_inline]] inline EngineFrame mixPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample cleaned,
                                                        Tilts&& tilts, double knockSignal, double delayedSub,
                                                        bool ceilingNow) noexcept
{
    EngineFrame out;
    mixPostChainInto<RunSample> (out, engine, inputs, cleaned, std::forward<Tilts> (tilts), knockSignal, delayedSub,
                                 ceilingNow);
    return out;
}

} // namespace

// ---- A several-voice chunk's samples, their cleanup and tilt worked out ahead where they glide --

namespace
{
/** The entry of engine.postAhead that holds this sample's coefficients (its high-pass cutoff in
    the engine, its notch frequency fc, its tilt's note and the engine's slopes), or -1. With none
    left and `steady` (the targets and slopes held since the sample before, and something glides),
    the glide is stepped on from here over the entries, toward the same targets, and their
    coefficients worked out at once: entry 0 is this sample's. */
int postAheadEntry (SynthEngine& engine, double fc, double tiltNote, double pitch, bool steady) noexcept
{
    auto& ahead = engine.postAhead;
    auto& run = ahead.entries;
    const bool notch = engine.cleanupTrack;
    const double rate = engine.cleanupSampleRate, pivot = engine.tiltPivotNote;
    const double grindDb = engine.tiltGrindDbPerOct, subDb = engine.tiltSubDbPerOct;
    const int k = ahead.next;
    if (k < ahead.count && run.highPassHz[k] == engine.cleanupCutoff && (! notch || run.notchHz[k] == fc)
        && run.tiltNote[k] == tiltNote && run.tiltGrindDb[k] == grindDb && run.tiltSubDb[k] == subDb
        && run.notch == notch && run.tiltPivot == pivot && run.sampleRate == rate)
    {
        ++ahead.next;
        return k;
    }
    ahead.count = 0;

    const auto& cache = engine.postCoefficients;
    const bool cleanupMoved = ! (engine.cleanupCutoff == cache.highPassHz && (! notch || fc == cache.notchHz));
    const bool tiltMoved = ! (tiltNote == cache.tiltNote && pivot == cache.tiltPivot);
    if (! steady || ! (cleanupMoved || tiltMoved))
        return -1;

    const double fixedHz = engine.cleanupHz, fundamentalHz = engine.fundamentalHz;
    run.highPassHz[0] = engine.cleanupCutoff;
    run.notchHz[0] = fc;
    run.tiltNote[0] = tiltNote;
    // Both smoothers step on side by side, each lane as ParameterSmoother::next moves it toward
    // its target (the one stepCleanupSmoother and stepTiltNote give every step here).
    const auto& cleanupSmoother = engine.cleanupSmoother;
    const auto& tiltSmoother = engine.tiltNote;
    const double cleanupTarget = limitCleanup (notch ? fundamentalHz : fixedHz, rate);
    const __m128d targets = _mm_setr_pd (cleanupTarget, pitch);
    const __m128d coefficients = _mm_setr_pd (cleanupSmoother.coefficient, tiltSmoother.coefficient);
    __m128d current = _mm_setr_pd (cleanupSmoother.current, tiltSmoother.current);
    for (int i = 1; i < PostRunCoefficients::capacity; ++i)
    {
        current = smoothersNext (current, targets, coefficients);
        const double hz = _mm_cvtsd_f64 (current);
        run.notchHz[i] = hz;
        run.highPassHz[i] = notch ? limitCleanup (hz * wholeToneDown, rate) : hz;
        _mm_storeh_pd (&run.tiltNote[i], current);
    }
    std::fill (std::begin (run.tiltGrindDb), std::end (run.tiltGrindDb), grindDb);
    std::fill (std::begin (run.tiltSubDb), std::end (run.tiltSubDb), subDb);
    settleRun (run, engine, true, notch, true);
    engine.grindLanes.kernels->computePostRunCoefficients (run, 0, PostRunCoefficients::capacity);
    ahead.next = 1;
    ahead.count = PostRunCoefficients::capacity;
    ahead.sourceHz = notch ? fundamentalHz : fixedHz;
    ahead.cleanupTarget = engine.cleanupSmoother.target;
    ahead.pitch = pitch;
    return 0;
}

/** The coefficients of the entries the chunk's samples took last, into the sections and the
    ones last worked out, as each sample would have put them. */
void giveAheadEntries (SynthEngine& engine) noexcept
{
    auto& ahead = engine.postAhead;
    const auto& run = ahead.entries;
    auto& cache = engine.postCoefficients;
    auto& sections = engine.cleanupSections;
    if (const int i = ahead.cleanupWaiting; i >= 0)
    {
        run.highPassInto (sections[highPassLeft], sections[highPassRight], i);
        cache.highPassHz = run.highPassHz[i];
        cache.highPassG = run.highPassG[i];
        if (engine.cleanupTrack)
        {
            run.notchInto (sections[notchLeft], sections[notchRight], i);
            cache.notchHz = run.notchHz[i];
            cache.notchG = run.notchG[i];
        }
        ahead.cleanupWaiting = -1;
    }
    if (ahead.tiltWaiting)
    {
        const int i = ahead.next - 1;
        cache.tiltNote = run.tiltNote[i];
        cache.tiltPivot = run.tiltPivot;
        cache.tiltGrindDb = run.tiltGrindDb[i];
        cache.tiltSubDb = run.tiltSubDb[i];
        cache.grindTilt = run.grindTilt[i];
        cache.subTilt = run.subTilt[i];
        ahead.tiltWaiting = false;
    }
}

/** A chunk's sample with no entry ahead: its coefficients worked out where they moved. Where
    the smoothers rest (at `rest`, their targets) and nothing moved, the next sample may find
    the same (postAhead.resting). */
void renderChunkSampleAlone (SynthEngine& engine, EngineFrame& out, StereoSample grind, double knockSignal,
                             double delayedSub, double fc, double tiltNote, bool rest) noexcept
{
    const auto& inputs = engine;
    auto& sections = engine.cleanupSections;
    const auto cleaned = cleanGrind<true> (engine, inputs, grind,
                                           [&]
                                           {
                                               followCleanup (engine, fc);
                                               if (rest)
                                               {
                                                   // No entries: the glide's record holds the rest.
                                                   auto& ahead = engine.postAhead;
                                                   ahead.resting = true;
                                                   ahead.sourceHz = engine.cleanupTrack ? inputs.fundamentalHz
                                                                                        : engine.cleanupHz;
                                                   ahead.cleanupTarget = engine.cleanupSmoother.target;
                                                   ahead.pitch = engine.tiltNote.target;
                                               }
                                               return CleanupCoefficients {
                                                   sections[highPassLeft].coefficient, sections[highPassLeft].normaliser,
                                                   sections[notchLeft].coefficient, sections[notchLeft].normaliser
                                               };
                                           });
    mixPostChainInto<false, true> (out, engine, inputs, cleaned, [&] { return tiltGainsAt (engine, inputs, tiltNote); },
                                   knockSignal, delayedSub, false);
}

/** The entry of engine.postAhead after the one the sample before took, where this sample goes on
    with the same glide: something sounds, the smoothers stand at that entry's values and step
    toward the same targets (the frequency the cleanup follows and the pitch as the entries had
    them), with the entries' slopes and settings. The smoothers, the cutoff and the note are
    moved on as stepping them would (the entry holds what they reach), and the entry taken; else
    -1 and nothing moved. */
[[gnu::always_inline]] inline int continuedAheadEntry (SynthEngine& engine, double pitch, bool silent) noexcept
{
    auto& ahead = engine.postAhead;
    const auto& run = ahead.entries;
    const int k = ahead.next;
    const bool notch = engine.cleanupTrack;
    if (silent || k <= 0 || k >= ahead.count)
        return -1;
    auto& cleanup = engine.cleanupSmoother;
    auto& tilt = engine.tiltNote;
    if (! ((notch ? engine.fundamentalHz : engine.cleanupHz) == ahead.sourceHz && pitch == ahead.pitch
           && cleanup.current == run.notchHz[k - 1] && tilt.current == run.tiltNote[k - 1]
           && engine.tiltGrindDbPerOct == run.tiltGrindDb[k] && engine.tiltSubDbPerOct == run.tiltSubDb[k]
           && run.notch == notch && run.tiltPivot == engine.tiltPivotNote && run.sampleRate == engine.cleanupSampleRate))
        return -1;
    cleanup.target = ahead.cleanupTarget;
    cleanup.current = run.notchHz[k];
    engine.cleanupCutoff = run.highPassHz[k];
    engine.cleanupNote = pitch;
    tilt.target = pitch;
    tilt.current = run.tiltNote[k];
    ahead.next = k + 1;
    return k;
}
} // namespace

void renderChunkPostChain (SynthEngine& engine, EngineFrame& out, StereoSample grind, double knockSignal,
                           double delayedSub) noexcept
{
    const auto& inputs = engine;
    const bool silent = silentAt (inputs);
    const double pitch = pitchOf (inputs);
    auto& cache = engine.postCoefficients;
    auto& cleanupSmoother = engine.cleanupSmoother;
    auto& tiltSmoother = engine.tiltNote;
    auto& ahead = engine.postAhead;
    // A sample after one that found everything at rest, at the same frequency, pitch and slopes,
    // finds the same: its steps leave the smoothers where they are, and the coefficients stand.
    if (ahead.resting && ! silent && (engine.cleanupTrack ? inputs.fundamentalHz : engine.cleanupHz) == ahead.sourceHz
        && pitch == ahead.pitch && cleanupSmoother.current == ahead.cleanupTarget && tiltSmoother.current == pitch
        && inputs.tiltGrindDbPerOct == cache.tiltGrindDb && inputs.tiltSubDbPerOct == cache.tiltSubDb)
    {
        cleanupSmoother.target = ahead.cleanupTarget;
        tiltSmoother.target = pitch;
        engine.cleanupNote = pitch;
        const auto cleaned = cleanGrind<true> (engine, inputs, grind,
                                               [&]
                                               {
                                                   return CleanupCoefficients {
                                                       engine.cleanupSections[highPassLeft].coefficient,
                                                       engine.cleanupSections[highPassLeft].normaliser,
                                                       engine.cleanupSections[notchLeft].coefficient,
                                                       engine.cleanupSections[notchLeft].normaliser
                                                   };
                                               });
        mixPostChainInto<false, true> (out, engine, inputs, cleaned,
                                       [&] { return std::pair { cache.grindTilt, cache.subTilt }; }, knockSignal,
                                       delayedSub, false);
        return;
    }
    ahead.resting = false;

    // Most samples of a glide go on with the entries worked out ahead: their smoothers need no
    // step of their own.
    int i = continuedAheadEntry (engine, pitch, silent);
    if (i < 0)
    {
        giveAheadEntries (engine);
        const double cleanupTarget = engine.cleanupSmoother.target, tiltTarget = engine.tiltNote.target;
        const double fc = stepCleanupFrequency (engine, pitch, inputs.fundamentalHz, silent);
        // The tilt's note steps before the cleanup filter runs (nothing between reads or moves it).
        const double tiltNote = stepTiltNote (engine.tiltNote, pitch, silent);

        const bool steady = ! silent && cleanupTarget == engine.cleanupSmoother.target
                            && tiltTarget == engine.tiltNote.target && inputs.tiltGrindDbPerOct == cache.tiltGrindDb
                            && inputs.tiltSubDbPerOct == cache.tiltSubDb;
        i = postAheadEntry (engine, fc, tiltNote, pitch, steady);
        if (i < 0)
        {
            // (With no entries taken, and steady: the cleanup and the tilt moved nowhere.)
            const bool rest = steady && ahead.count == 0 && fc == cleanupSmoother.target
                              && tiltNote == tiltSmoother.target;
            renderChunkSampleAlone (engine, out, grind, knockSignal, delayedSub, fc, tiltNote, rest);
            return;
        }
    }

    // The entry's coefficients, kept as the ones last worked out for whoever follows (who takes
    // them from the entry: giveAheadEntries).
    const auto& run = ahead.entries;
    const auto cleaned = cleanGrind<true> (engine, inputs, grind,
                                           [&]
                                           {
                                               ahead.cleanupWaiting = i;
                                               return CleanupCoefficients { run.highPassG[i], run.highPassH[i],
                                                                            run.notchG[i], run.notchH[i] };
                                           });
    const auto tilts = [&]
    {
        ahead.tiltWaiting = true;
        return std::pair { run.grindTilt[i], run.subTilt[i] };
    };
    mixPostChainInto<false, true> (out, engine, inputs, cleaned, tilts, knockSignal, delayedSub, false);
}

void finishChunkPostChain (SynthEngine& engine) noexcept
{
    giveAheadEntries (engine);
    engine.postAhead.resting = false;
    // What follows the chunk may write the chorus's lines otherwise.
    engine.chorusReads.count = 0;
    giveCleanupLanes (engine);
}

// ---- A one-voice run's samples, their cleanup and tilt worked out before the run's kernel ------

void SynthEngine::RunFinisher::preparePostRun (int from) noexcept
{
    coefficientsAhead = true;
    if (from >= length)
        return;
    auto& run = engine.postRun;
    auto& cache = engine.postCoefficients;
    const bool notch = engine.cleanupTrack;
    const double pivot = engine.tiltPivotNote;

    // The frequencies and the tilt's note glide from sample to sample: one after the other (on
    // copies, which nothing the loop stores can touch).
    auto cleanupSmoother = engine.cleanupSmoother;
    auto tiltSmoother = engine.tiltNote;
    const double fixedHz = engine.cleanupHz, rate = engine.cleanupSampleRate;
    double cutoff = engine.cleanupCutoff, pitch = 0.0;
    const auto& tails = engine.sampleTails;
    // The smoothed inputs (the chorus's, the widener's, the tilt's slopes) stay through the run
    // where its first and last samples kept them at the same count: a count stands for one set
    // of values, and it only grows.
    const auto& first = tails[(size_t) from].post;
    const bool smoothedHeld = tails[(size_t) from].postSmoothedVersion == tails[(size_t) length - 1].postSmoothedVersion;
    // Whether the run's samples may keep their pairs for the lines (nothing of the run reads
    // them); the rest of a run after a recovery keeps what its start found.
    const auto linesQuietAt = [this] (const PostInputs& inputs)
    { return ! chorusActive (chorusSettingsOf (engine, inputs)) && ! (inputs.haasDelayMs > 0.0); };
    bool quietLines = ! smoothedHeld || linesQuietAt (first);
    const auto stepAll = [&]<bool Notch, bool Held> (int start, int end, std::bool_constant<Notch>, std::bool_constant<Held>)
    {
        if (start >= end)
            return;
        // The two glides side by side, the cleanup frequency in the low lane and the tilt's note
        // in the high one: stepCleanupSmoother's and stepTiltNote's steps lane by lane.
        const __m128d coefficients = _mm_setr_pd (cleanupSmoother.coefficient, tiltSmoother.coefficient);
        __m128d current = _mm_setr_pd (cleanupSmoother.current, tiltSmoother.current);
        __m128d target = _mm_setr_pd (cleanupSmoother.target, tiltSmoother.target);
        // The cleanup's target, limited again only where the frequency it follows moved.
        double followedHz = Notch ? tails[(size_t) start].post.fundamentalHz : fixedHz;
        double limitedHz = limitCleanup (followedHz, rate);
        for (int i = start; i < end; ++i)
        {
            const auto& inputs = tails[(size_t) i].post;
            if constexpr (! Held)
                quietLines = quietLines && linesQuietAt (inputs);
            pitch = pitchOf (inputs);
            if (Notch && ! (inputs.fundamentalHz == followedHz))
            {
                followedHz = inputs.fundamentalHz;
                limitedHz = limitCleanup (followedHz, rate);
            }
            target = _mm_setr_pd (limitedHz, pitch);
            if (silentAt (inputs))
                current = target;
            current = smoothersNext (current, target, coefficients);
            const double fc = _mm_cvtsd_f64 (current);
            cutoff = Notch ? limitCleanup (fc * wholeToneDown, rate) : fc;
            _mm_storel_pd (run.notchHz + i, current);
            run.highPassHz[i] = cutoff;
            _mm_storeh_pd (run.tiltNote + i, current);
            if constexpr (! Held)
            {
                run.tiltGrindDb[i] = inputs.tiltGrindDbPerOct;
                run.tiltSubDb[i] = inputs.tiltSubDbPerOct;
            }
        }
        _mm_storel_pd (&cleanupSmoother.current, current);
        _mm_storeh_pd (&tiltSmoother.current, current);
        _mm_storel_pd (&cleanupSmoother.target, target);
        _mm_storeh_pd (&tiltSmoother.target, target);
    };
    const auto stepFrom = [&]<bool Notch> (std::bool_constant<Notch> tracking)
    {
        if (! smoothedHeld)
        {
            stepAll (from, length, tracking, std::false_type {});
            return;
        }
        stepAll (from, from + 1, tracking, std::true_type {});
        // Where both smoothers landed on their targets, each sample that asks for the same ones
        // again (the same fundamental, the same pitch to the bit) gets them as they stand.
        int i = from + 1;
        if (sameBits (cleanupSmoother.current, cleanupSmoother.target) && sameBits (tiltSmoother.current, tiltSmoother.target))
        {
            const double fundamentalHz = first.fundamentalHz;
            const double fc = cleanupSmoother.current, tiltNote = tiltSmoother.current;
            for (; i < length; ++i)
            {
                const auto& inputs = tails[(size_t) i].post;
                if (! ((! Notch || inputs.fundamentalHz == fundamentalHz) && sameBits (pitchOf (inputs), pitch)))
                    break;
                run.notchHz[i] = fc;
                run.highPassHz[i] = cutoff;
                run.tiltNote[i] = tiltNote;
            }
        }
        stepAll (i, length, tracking, std::true_type {});
    };
    if (notch)
        stepFrom (std::true_type {});
    else
        stepFrom (std::false_type {});
    if (from == 0)
        engine.quietLines.on = quietLines;
    engine.cleanupSmoother = cleanupSmoother;
    engine.tiltNote = tiltSmoother;
    engine.cleanupCutoff = cutoff;
    engine.cleanupNote = pitch;

    // A held note's run asks for the coefficients the last sample before had (a NaN differs),
    // two samples a comparison; a gliding one has moved by its last sample.
    const auto allAre = [from, this] (const double* values, double cached)
    {
        if (! (values[length - 1] == cached))
            return false;
        const __m128d wanted = _mm_set1_pd (cached);
        __m128d differing = _mm_setzero_pd();
        int i = from;
        for (; i + 2 <= length; i += 2)
            differing = _mm_or_pd (differing, _mm_cmpneq_pd (_mm_loadu_pd (values + i), wanted));
        bool same = _mm_movemask_pd (differing) == 0;
        for (; i < length; ++i)
            same &= values[i] == cached;
        return same;
    };
    const bool cleanupMoved = ! (allAre (run.highPassHz, cache.highPassHz) && (! notch || allAre (run.notchHz, cache.notchHz)));
    const bool slopesKept = smoothedHeld ? first.tiltGrindDbPerOct == cache.tiltGrindDb && first.tiltSubDbPerOct == cache.tiltSubDb
                                         : allAre (run.tiltGrindDb, cache.tiltGrindDb) && allAre (run.tiltSubDb, cache.tiltSubDb);
    const bool tiltMoved = ! (pivot == cache.tiltPivot && allAre (run.tiltNote, cache.tiltNote) && slopesKept);
    // Held slopes are every sample's, written out only for the gains worked out from them.
    if (smoothedHeld && tiltMoved)
    {
        std::fill (run.tiltGrindDb + from, run.tiltGrindDb + length, first.tiltGrindDbPerOct);
        std::fill (run.tiltSubDb + from, run.tiltSubDb + length, first.tiltSubDbPerOct);
    }

    // Their coefficients side by side, where they moved; the last sample's are kept for the next.
    settleRun (run, engine, cleanupMoved, notch, tiltMoved);
    if (cleanupMoved || tiltMoved)
        engine.grindLanes.kernels->computePostRunCoefficients (run, from, length);

    const int last = length - 1;
    if (cleanupMoved)
    {
        cache.highPassHz = run.highPassHz[last];
        cache.highPassG = run.highPassG[last];
        if (notch)
        {
            cache.notchHz = run.notchHz[last];
            cache.notchG = run.notchG[last];
        }
    }
    else
    {
        const double highPassH = 1.0 / sectionDenominator (cache.highPassG, sqrt2);
        const double notchH = 1.0 / sectionDenominator (cache.notchG, notchDamping);
        for (int i = from; i < length; ++i)
        {
            run.highPassG[i] = cache.highPassG;
            run.highPassH[i] = highPassH;
            run.notchG[i] = cache.notchG;
            run.notchH[i] = notchH;
        }
    }
    if (tiltMoved)
    {
        cache.tiltNote = run.tiltNote[last];
        cache.tiltPivot = pivot;
        cache.tiltGrindDb = run.tiltGrindDb[last];
        cache.tiltSubDb = run.tiltSubDb[last];
        cache.grindTilt = run.grindTilt[last];
        cache.subTilt = run.subTilt[last];
    }
    else
    {
        for (int i = from; i < length; ++i)
        {
            run.grindTilt[i] = cache.grindTilt;
            run.subTilt[i] = cache.subTilt;
        }
    }
}

namespace
{
/** Sample i's tilt gains, as the run worked them out. */
auto runTilts (const PostRunCoefficients& run, int i) noexcept
{
    return [&run, i] { return std::pair { run.grindTilt[i], run.subTilt[i] }; };
}
} // namespace

template <class Inputs>
EngineFrame renderRunPostChain (SynthEngine& engine, const Inputs& inputs, const PostRunCoefficients& run, int i,
                                StereoSample grind, double knockSignal, double delayedSub) noexcept
{
    const auto cleaned = cleanGrind (engine, inputs, grind,
                                     [&]
                                     {
                                         auto& sections = engine.cleanupSections;
                                         run.highPassInto (sections[highPassLeft], sections[highPassRight], i);
                                         if (engine.cleanupTrack)
                                             run.notchInto (sections[notchLeft], sections[notchRight], i);
                                     });
    return mixPostChain<true> (engine, inputs, cleaned, runTilts (run, i), knockSignal, delayedSub, false);
}

// ---- The run's samples as the kernel renders them: one body from its call back to the frame --

[[gnu::always_inline]] inline void SynthEngine::RunFinisher::finishWaitingFrom (StereoSample cleaned) noexcept
{
    const int i = waiting;
    waiting = -1;
    const auto& tail = engine.sampleTails[(size_t) i];
    const auto before = engine.runawayRecoveries;
    mixPostChainInto<true> (frames[i], engine, tail.post, cleaned, runTilts (engine.postRun, i),
                            tail.knockSignal (tail.scaledGrind()), tail.delayedSub, false);
    if (engine.runawayRecoveries != before)
        noteRecovery (i, before);
}

void SynthEngine::RunFinisher::finishWaiting() noexcept
{
    giveCleanupLanes (engine);
    if (waiting < 0)
        return;
    auto& sections = engine.cleanupSections;
    const auto& held = engine.cleanupLanes.held;
    // The overlapped steps left the sections' coefficients where they were: both pairs take the
    // waiting sample's, the last a sample of the run gave them, for this step and whoever follows.
    engine.postRun.highPassInto (sections[highPassLeft], sections[highPassRight], waiting);
    engine.postRun.notchInto (sections[notchLeft], sections[notchRight], waiting);
    SvfSection::Outputs left {}, right {};
    engine.grindLanes.kernels->stepSectionPair (sections[2], sections[3], held[0], held[1], left, right);
    finishWaitingFrom ({ left.highPass + left.lowPass, right.highPass + right.lowPass });
}

[[gnu::always_inline]] inline bool SynthEngine::RunFinisher::finishSampleAt (int i) noexcept
{
    auto& tail = engine.sampleTails[(size_t) i];
    const auto& kernels = *engine.grindLanes.kernels;
    auto& sections = engine.cleanupSections;
    const auto recoveries = engine.runawayRecoveries;

    if (! engine.cleanupTrack || ! (tail.post.delayedAmpEnvelope > 0.0))
    {
        finishWaiting();
        // A runaway found at the waiting sample cleared the voices, which render this one again.
        if (engine.runawayRecoveries != recoveries)
            return false;
        const auto grind = tail.scaledGrind();
        frames[i] = renderRunPostChain (engine, tail.post, engine.postRun, i, grind, tail.knockSignal (grind),
                                        tail.delayedSub);
        if (engine.runawayRecoveries == recoveries)
            return true;
        noteRecovery (i, recoveries);
        return false;
    }

    // The cleanup's front reads this sample's own inputs from its tail, as the rest of its post
    // chain does.
    engine.postCleared = false;
    const auto grind = tail.scaledGrind();
    if (waiting >= 0)
    {
        // Both pairs' coefficients straight from the run (finishWaiting gives the sections theirs).
        auto& cleanup = takeCleanupLanes (engine);
        kernels.stepCleanupOverlapped (cleanup, engine.postRun, i, waiting, grind.left, grind.right);
        finishWaitingFrom ({ cleanup.notched[0], cleanup.notched[1] });
        // The recovery cleared the sections (dropping the states taken from them) and the voices:
        // this sample is rendered again from there.
        if (engine.runawayRecoveries != recoveries)
            return false;
        // Its high-pass outputs wait in cleanup.held.
        waiting = i;
        return true;
    }
    engine.postRun.highPassInto (sections[0], sections[1], i);
    SvfSection::Outputs left {}, right {};
    kernels.stepSectionPair (sections[0], sections[1], grind.left, grind.right, left, right);
    waiting = i;
    engine.cleanupLanes.held[0] = left.highPass;
    engine.cleanupLanes.held[1] = right.highPass;
    return true;
}

[[gnu::always_inline]] inline bool SynthEngine::RunFinisher::finishThrough (int slot) noexcept
{
    for (; next < length; ++next)
    {
        auto& tail = engine.sampleTails[(size_t) next];
        if (tail.grindSlot > slot)
            break;
        if (tail.grindSlot >= 0)
        {
            const auto& pair = engine.grindRun.pairs[tail.grindSlot];
            tail.grind = { pair.left, pair.right };
        }
        if (! finishSampleAt (next)) [[unlikely]]
            return goOnAfterRecovery();
    }
    return true;
}

bool SynthEngine::RunFinisher::goOnAfterRecovery() noexcept
{
    // The samples after the one that found the runaway: those whose voices rest finish now, as
    // they come; from the first whose voices are queued on, the voices render again from the
    // cleared lanes (their pairs rendered before the clear are dropped).
    for (next = recoveredAt + 1; next < length; ++next)
    {
        const auto& tail = engine.sampleTails[(size_t) next];
        if (tail.grindSlot >= 0)
        {
            // The cleared shaper memory's integral is to be found at the first, as the lanes'
            // own controls have it until the next sample queued there.
            auto& run = engine.grindRun;
            run.rendered = tail.grindSlot;
            run.controls[tail.grindSlot].shaperIntegralValid = false;
            engine.grindLanes.settings.controls.shaperIntegralValid = true;
            return false;
        }
        // Another runaway: the samples after it go on from there.
        if (! finishSampleAt (next))
            next = recoveredAt;
    }
    engine.grindRun.rendered = engine.grindRun.count;
    return false;
}

void SynthEngine::RunFinisher::renderAgainAfterRecovery() noexcept
{
    // The voices were rendered as the run was queued, before the amp envelope's rest cleared
    // them: those of the samples after the recovery render again from its clear, and the rest
    // clears them once more after them.
    auto& run = engine.grindRun;
    while (run.rendered < run.count)
    {
        renderGrindRun (engine.grindLanes, run, &RunFinisher::finishThrough, this);
        finishThrough (GrindRun::capacity);
    }
    if (engine.grindCleared)
    {
        clearVoiceProcessing (engine.voices);
        clearGrindLanes (engine.grindLanes);
    }
}

bool SynthEngine::RunFinisher::finishThrough (void* finisher, int slot) noexcept
{
    return static_cast<RunFinisher*> (finisher)->finishThrough (slot);
}

// The engine's own inputs (a sample rendered alone) and a run's sample's kept ones.
template EngineFrame renderPostChain (SynthEngine&, const SynthEngine&, StereoSample, double, double, bool) noexcept;
template EngineFrame renderPostChain (SynthEngine&, const SynthEngine::PostInputs&, StereoSample, double, double,
                                      bool) noexcept;
template EngineFrame finishPostChain (SynthEngine&, const SynthEngine&, StereoSample, double, double, bool) noexcept;
template EngineFrame renderRunPostChain (SynthEngine&, const SynthEngine::PostInputs&, const PostRunCoefficients&, int,
                                         StereoSample, double, double) noexcept;

} // namespace velkhorn::engine

#pragma once

#include "processor/engine/EngineStages.h"
#include "processor/engine/modulation/Envelope.h"
#include "processor/engine/grind/GrindLanes.h"
#include "processor/engine/grind/ReferenceRenderer.h"
#include "processor/engine/blocks/LatencyRing.h"
#include "processor/engine/modulation/Lfo.h"
#include "processor/engine/modulation/ModulationMatrix.h"
#include "processor/engine/post/Chorus.h"
#include "processor/engine/post/CleanupLanes.h"
#include "processor/engine/post/PostRunCoefficients.h"
#include "processor/engine/modulation/ModulationRun.h"
#include "processor/engine/blocks/LogCoshSaturator.h"
#include "processor/engine/blocks/ParameterSmoother.h"
#include "processor/engine/blocks/SaturatorRun.h"
#include "processor/engine/RawParameterSet.h"
#include "processor/engine/SmoothedParameters.h"
#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/grind/UnisonVoice.h"
#include "processor/engine/grind/WavetableReader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace velkhorn::engine
{

/** The post chain's per-sample coefficients with the inputs they were computed from: a sample
    whose inputs did not move reuses them (the same numbers, without the tan and exp2 calls).
    NaN inputs force a computation. */
struct PostChainCoefficients
{
    double highPassHz = std::numeric_limits<double>::quiet_NaN();
    double highPassG = 0.0;
    double notchHz = std::numeric_limits<double>::quiet_NaN();
    double notchG = 0.0;
    double tiltNote = std::numeric_limits<double>::quiet_NaN();
    double tiltPivot = 0.0;
    double tiltGrindDb = 0.0;
    double tiltSubDb = 0.0;
    double grindTilt = 1.0;
    double subTilt = 1.0;
};

/** All audio-thread state of the monophonic sound engine, as one plain record.

    Built with 48 kHz values; prepare() rebuilds everything that depends on the rate (and is the
    only place that allocates), reset() silences the sounding state. Per block beginBlock() takes
    the parameters that apply from that block; per sample renderSample() runs the fixed pipeline
    pitch -> modulation -> grind voices -> knock -> sub -> envelopes -> post chain, and
    renderSamples() runs it over the samples between two events, to the same result. Everything
    reached from beginBlock, renderSample(s) and the note handlers allocates nothing and locks nothing. */
struct SynthEngine
{
    SynthEngine() noexcept { forgetAppliedSmoothed(); }
    ~SynthEngine() = default;
    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

    static constexpr int maxHeldNotes = 16;
    static constexpr int ringSub = 0, ringAmpEnvelope = 1, ringSubEnvelope = 2, ringKnock = 3;

    double sampleRate = 48000.0;
    double glideSampleRate = 48000.0;
    double glideTimeMs = 0.0;
    double glideCoefficient = 1.0;
    double currentNote = 69.0;
    double targetNote = 69.0;
    double oscillatorRate = 48000.0;
    double fundamentalHz = 0.0;
    // The pitch fundamentalHz was last computed from (and that value), so a held pitch skips the exp2.
    double fundamentalPitch = std::numeric_limits<double>::quiet_NaN();
    double fundamentalPitchHz = std::numeric_limits<double>::quiet_NaN();
    double mainIncrement = 0.0;
    double mainPhase = 0.0;
    std::int64_t mainCycles = 0;
    WavetableReader wavetableReader {};
    std::vector<float> subTable;
    /** The band-limited sub table reads only once it holds its 11 levels of one 2048-sample cycle. */
    static constexpr std::size_t subTableSize = 11 * 2048;
    double subSampleRate = 48000.0;
    int subWave = 0;
    int subDivider = 1;
    KeptMipLevel subLevel {};
    LogCoshSaturator subSaturator {};
    // The sub saturator's steps queued over a run of samples (empty outside renderSamples).
    SaturatorRun subRun {};
    double subGain = 0.50118723362727224;
    UnisonVoices voices {};
    // Whose kernels render the grind voices (fixed for the engine's life), and the lanes' own
    // state; a reference renderer, where the tests or benchmarks gave one, renders instead.
    GrindRenderer grindRenderer = GrindRenderer::lanes;
    GrindLanes grindLanes {};
    std::unique_ptr<ReferenceRenderer> reference;

    /** The shipped engine takes the quick forms of its formulas (the same sound up to
        rounding); an engine with a reference renderer takes the literal ones. */
    bool shippedForms() const noexcept { return reference == nullptr; }
    // The sub, both amplitude envelopes and the knock, written every sample together.
    LatencyRings<4> latencyRings {};
    ParameterSmoother velocityGain {};
    double velocityAmount = 1.0;
    ParameterSmoother wheel {};
    std::array<double, 12> modulationDepths { 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0 };
    std::array<double, 4> modulationOffsets {};
    NoteToHzCache cutoffHzOfNote {};
    double grindGain = 1.0;
    int unisonCount = 1;
    double unisonDetuneCents = 12.0;
    double unisonSpread = 0.6;
    double unisonGain = 1.0;
    Envelope ampEnvelope {};
    Envelope subEnvelope {};
    Envelope modEnvelope {};
    Lfo lfo {};
    std::array<int, maxHeldNotes> heldNotes {};
    int heldCount = 0;
    std::array<int, maxHeldNotes> keysDown {};
    int keysDownCount = 0;
    bool sustainPedal = false;
    int legatoMode = 0;
    bool glideLegatoOnly = true;
    bool lfoNoteTrigger = true;
    double bendRangeSemitones = 2.0;
    double bendSemitones = 0.0;
    double cutoffBaseSemis = 24.0;
    double keytrackAmount = 1.0;
    double resonance = 0.2;
    double lastResonance = -1.0;
    double positionBase = 0.0;
    double shaperDriveDb = 12.0;
    double dropSemitones = 0.0;
    double dropTimeMs = 20.0;
    double dropEnvelope = 0.0;
    double dropPhase = 0.0;
    double dropCoefficient = 0.0;
    double knockAmount = 0.0;
    double knockPitchEnvelope = 0.0;
    double knockPhase = 0.0;
    double knockLevel = 0.0;
    bool knockAttack = false;
    double knockPitchDecay = 0.0;
    double knockLevelDecay = 0.0;
    double knockAttackCoefficient = 0.0;
    double cutoffHz = 1000.0;
    double ampReleaseMs = 60.0;
    double subReleaseOffsetMs = 0.0;
    double delayedAmpEnvelope = 0.0;
    double delayedSubEnvelope = 0.0;
    bool grindCleared = false;
    bool subCleared = false;
    // High-pass left, high-pass right, notch left, notch right.
    std::array<SvfSection, 4> cleanupSections {};
    /** The sections' states while a chunk steps them sample after sample (cleanupTaken): a
        one-voice run's (RunFinisher, from the first sample whose notch pair waits) or several
        voices' (renderChunkPostChain, from the first sounding sample), given back at the chunk's
        end or before anything else steps the sections; a clear or a recovery drops them with the
        sections' own. A one-voice run keeps the high-pass outputs of the sample whose notch pair
        waits in cleanupLanes.held, taken or not. */
    CleanupLanes cleanupLanes {};
    bool cleanupTaken = false;
    ParameterSmoother cleanupSmoother {};
    double cleanupSampleRate = 48000.0;
    double cleanupHz = 80.0;
    double cleanupCutoff = 80.0;
    double cleanupNote = 69.0;
    bool cleanupTrack = true;
    std::vector<double> chorusLineLeft;
    int chorusIndexLeft = 0;
    std::vector<double> chorusLineRight;
    int chorusIndexRight = 0;
    double chorusSampleRate = 48000.0;
    double chorusPhase = 0.0;
    double chorusRateHz = 0.4;
    double chorusDepth = 0.5;
    double chorusMix = 0.0;
    bool chorusOn = false;
    bool chorusStereo = false;
    ChorusSweepAhead chorusSweep {};
    // A chunk's wet chorus pairs read ahead (renderChunkPostChain); forgotten at its end.
    ChorusReadsAhead chorusReads {};
    std::vector<double> haasLine;
    int haasIndex = 0;
    double haasSampleRate = 48000.0;
    double haasDelayMs = 0.0;
    double haasLevel = 1.0;
    DelayReadsAhead haasAhead {};
    std::array<LogCoshSaturator, 5> softClippers { LogCoshSaturator (1), LogCoshSaturator (1), LogCoshSaturator (1),
                                                    LogCoshSaturator (1), LogCoshSaturator (1) };
    double outputGain = 1.0;
    bool softClipOn = true;
    double postSampleRate = 48000.0;
    double tiltSubDbPerOct = -3.0;
    double tiltGrindDbPerOct = -1.5;
    double tiltPivotNote = 45.0;
    ParameterSmoother tiltNote {};
    bool postCleared = false;
    PostChainCoefficients postCoefficients {};
    ChunkPostAhead postAhead {};

    // ---- Message thread, processing stopped: allocates ---------------------------------------

    /** Rebuilds every rate-dependent part for a new sample rate (finite and above 0) and silences
        the engine. The caller decides whether the rate is new. */
    void prepare (double rate);

    // ---- Audio thread (or between blocks): no allocation, no lock ----------------------------

    /** Clears the sounding state: voices, envelopes, phases, rings, note lists, transients.
        Pitch, glide, bend, wheel, pedal, settings and the post chain are kept. */
    void reset() noexcept;

    /** Clears the post chain (tilt, cleanup filter, chorus and widener lines, ceilings). */
    void resetPostChain() noexcept;

    /** Sets the unison voices' detune ratios, pan gains and the common gain. */
    void updateUnison() noexcept;

    /** The 31 per-block parameters, at the block's tempo. */
    void beginBlock (const ParameterSnapshot& parameters, double hostBpm) noexcept;

    /** Transport re-phasing at a jump or the start of playback: a free-running LFO and the
        chorus take the phase that the song position implies (quarter notes, and seconds). */
    void rephaseModulators (double quarterNotes, double seconds, const ParameterSnapshot& parameters) noexcept;

    /** One sample of the whole pipeline, from this sample's smoothed parameter values.
        sameAsLastSample tells that they are the very values of the previous call (settled
        smoothers within a block), which spares comparing them. */
    EngineFrame renderSample (const SmoothedValues& smoothed, bool sameAsLastSample = false) noexcept;

    /** `count` samples of the pipeline into frames, the same as as many renderSample calls:
        smoothed[i] are sample i's values, or with `held` smoothed[0] are every sample's (settled
        smoothers; firstSameAsLast tells that they were the previous call's too). The shipped
        engine takes up to GrindRun::capacity samples at a time through everything before the
        grind voices' kernel first, then the kernel over all of them, then the rest of each. */
    void renderSamples (const SmoothedValues* smoothed, bool held, bool firstSameAsLast, int count,
                        EngineFrame* frames) noexcept;

    /** Raw MIDI bytes of one message (the channel is ignored). */
    void handleMidi (int status, int data1, int data2) noexcept;

    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;
    /** Controller 121: wheel to 0, pedal up, bend centred; held notes stay. */
    void resetAllControllers() noexcept;
    void setSustainPedal (bool down) noexcept;
    void releaseOrReturnToHeldNote (int previousTop) noexcept;

    /** The sounding (top) held note, or -1. */
    int heldNote() const noexcept { return heldCount > 0 ? heldNotes[(size_t) (heldCount - 1)] : -1; }

    /** Pitch of the current sample: glided note plus bend, as a MIDI note number. */
    double pitch() const noexcept { return currentNote + bendSemitones; }

    /** Whether renderPitch moves nothing but the main phase: a note on its target (each glide
        step gives the target again) whose pitch f0 and the increment were found for. Only note
        events change that, so it holds over the samples between two of them. */
    bool pitchHolds() const noexcept
    {
        return sameBits (currentNote, targetNote)
               && std::isfinite (currentNote) && pitch() == fundamentalPitch && fundamentalHz == fundamentalPitchHz;
    }

    /** The sub's phase in its cycle at this sample: the main phase (an octave down, one sub cycle
        over two main cycles: the odd main cycle is the second half of the sub's, so the two stay
        locked), moved on by the knock's. */
    double subOscillatorPhase() const noexcept
    {
        double phase = mainPhase;
        if (subDivider == 2)
        {
            const auto odd = (double) (((mainCycles % 2) + 2) % 2);
            phase = (mainPhase + odd) * 0.5;
        }
        phase = knockPhase + phase;
        // A phase inside the cycle is its own wrap (the knock's is 0 while it is off).
        if (! (phase > 0.0 && phase < 1.0))
            phase = wrapPhase (phase);
        return phase;
    }

    /** The main phase one increment on, wrapped into the cycle (renderPitch's last step). f0 is
        not clamped: a pitch far above the rate folds back through the floor. */
    void advanceMainPhase() noexcept
    {
        mainPhase += mainIncrement;
        if (mainPhase >= 1.0 || mainPhase < 0.0)
        {
            const double whole = std::floor (mainPhase);
            mainPhase -= whole;
            mainCycles += (std::int64_t) whole;
            if (! (mainPhase >= 0.0 && mainPhase < 1.0))
                mainPhase = 0.0;
        }
    }

    /** Optional diagnostic tap, off unless a caller points it at its own array: every rendered
        sample appends the amp envelope's value (velocity included, before its latency ring)
        while there is room. Shows where a note starts, seen from inside the engine. */
    struct EnvelopeProbe
    {
        double* values = nullptr;
        int capacity = 0;
        int count = 0;
    };
    EnvelopeProbe ampEnvelopeProbe {};

    /** The post chain's inputs that a sample's earlier stages set, under the engine's own names:
        a run's sample keeps them, as the run's later samples move the engine's fields on. */
    struct PostInputs
    {
        double currentNote = 69.0, bendSemitones = 0.0, fundamentalHz = 0.0;
        double delayedAmpEnvelope = 0.0, delayedSubEnvelope = 0.0;
        double chorusDepth = 0.5, chorusMix = 0.0, haasDelayMs = 0.0, haasLevel = 1.0;
        double tiltSubDbPerOct = -3.0, tiltGrindDbPerOct = -1.5, outputGain = 1.0;
    };

    /** A one-voice run's cleaned grind pairs for the chorus's and the widener's lines, kept while
        no sample of the run reads the lines (the chorus rests and the widener's delay is 0), and
        written there at the run's end (RunFinisher). A clear of the lines drops them. */
    struct QuietLines
    {
        bool on = false;
        int count = 0;
        double left[GrindRun::capacity] {};
        double right[GrindRun::capacity] {};

        void keep (double l, double r) noexcept
        {
            left[count] = l;
            right[count] = r;
            ++count;
        }
    };
    QuietLines quietLines {};

    /** How often the post chain found a runaway value and put everything back to rest. */
    std::uint32_t runawayRecoveries = 0;
    // A run's modulation, and its samples' smoothed values (null while they are held).
    ModulationRun modulationRun {};
    const SmoothedValues* modulationRunValues = nullptr;

private:
    /** f (engine field, kept value) for each of the post chain's inputs that a sample's stages
        move (pitch, fundamental, delayed envelopes): samplePostInputs of them, a count to keep
        with the list (a run's sample reads them all into as many values before it keeps any). */
    static constexpr int samplePostInputs = 5;
    template <class F>
    void pairSamplePostInputs (PostInputs& p, F&& f) noexcept
    {
        f (currentNote, p.currentNote);
        f (bendSemitones, p.bendSemitones);
        f (fundamentalHz, p.fundamentalHz);
        f (delayedAmpEnvelope, p.delayedAmpEnvelope);
        f (delayedSubEnvelope, p.delayedSubEnvelope);
    }
    /** The same for the rest, which only the smoothed values set (applySmoothedValues). */
    template <class F>
    void pairSmoothedPostInputs (PostInputs& p, F&& f) noexcept
    {
        f (chorusDepth, p.chorusDepth);
        f (chorusMix, p.chorusMix);
        f (haasDelayMs, p.haasDelayMs);
        f (haasLevel, p.haasLevel);
        f (tiltSubDbPerOct, p.tiltSubDbPerOct);
        f (tiltGrindDbPerOct, p.tiltGrindDbPerOct);
        f (outputGain, p.outputGain);
    }
    /** Counts the times applySmoothedValues set the engine's fields from new values: a kept
        record of the smoothed post chain inputs that carries the count is up to date. */
    std::uint64_t smoothedVersion = 1;

    /** What a sample's post chain needs once its grind voices are rendered: their pair (or its
        slot in the run while it waits there), the gains and delayed signals, and the inputs. */
    struct SampleTail
    {
        StereoSample grind {};
        int grindSlot = -1;
        double grindScale = 1.0;
        double delayedKnock = 0.0;
        double delayedSub = 0.0;
        PostInputs post {};
        /** The smoothedVersion whose values post holds (0: none). */
        std::uint64_t postSmoothedVersion = 0;

        /** A grind pair with this sample's gains (the pair held here, or one rendered straight
            from the voices and kept in registers). */
        StereoSample scaledGrind (StereoSample pair) const noexcept
        {
            return { pair.left * grindScale, pair.right * grindScale };
        }
        /** The grind pair with its gains. */
        StereoSample scaledGrind() const noexcept { return scaledGrind (grind); }
        /** The knock's signal from the scaled grind pair. */
        double knockSignal (StereoSample scaled) const noexcept { return (scaled.left + scaled.right) * 0.5 * delayedKnock; }
    };

    /** One sample up to the post chain, into `tail` (every field finishSample reads written but
        the grind pair, which is returned): the grind voices rendered now, or queued in `run` (and
        the post chain's inputs kept; the pair returned is then silent). The sub
        saturator's step is queued in subRun in a run, or where `queueSub` asks for it (a chunk of
        several voices' samples); either way the sample takes the modulation its run found
        (startModulationRun before the run's first sample), as its sample `runSample`, counted from 0.
        Null `smoothed`: the sample's values are applied already (a chunk's held values). */
    /** What one voice's samples of a chunk found at the sample before (advanceSample): while the
        smoothed values are held (no drop can start) and the one voice queued alone, it still
        does (only another path's queueing moves the lanes' voice count), and its kept table
        read is of the reader's table, which changes only between chunks; with a held pitch too,
        its shared level and detune follow what they followed then. */
    struct OneVoiceChunk
    {
        bool queuesOneVoice = false;
        bool tableSourceKept = false;
        bool levelKept = false;
        bool held = false;
    };
    StereoSample advanceSample (const SmoothedValues* smoothed, bool sameAsLastSample, GrindRun* run, SampleTail& tail,
                                bool queueSub = false, bool pitchHeld = false, OneVoiceChunk* chunk = nullptr,
                                int runSample = 0) noexcept;
    /** Sample i of the open modulation run, the next, takes its targets (the first finds them
        all); the lanes read its cutoff's terms from the run. */
    void renderRunModulation (int i) noexcept;
    /** renderSubOscillator of a sample whose saturator step waits in subRun (at ring slot `slot`). */
    double queueSubSample (int slot) noexcept;
    /** The rest of one sample rendered alone: grind gains, knock signal and post chain, at the
        engine's own inputs; without `ceilingNow` it leaves the ceilings to whoever takes its
        frame on. A one-voice run's samples take their post chains from RunFinisher, and a
        several-voice chunk's from renderChunkPostChain (renderSamples). */
    EngineFrame finishSample (const SampleTail& tail, bool ceilingNow) noexcept;

    GrindRun grindRun {};
    std::array<SampleTail, GrindRun::capacity> sampleTails {};
    static_assert (PostRunCoefficients::capacity >= GrindRun::capacity);
    PostRunCoefficients postRun {};

    /** The rest of a run's samples in order, through each sample whose voices are rendered, and
        then the ceilings over the whole run at once (each sample's post chain leaves them). While
        the grind path sounds with the notch on, each sample's cleanup notch pair waits for the
        next sample, to share its step with that sample's high-pass pair; the rest of its post
        chain follows. */
    struct RunFinisher
    {
        RunFinisher (SynthEngine& e, EngineFrame* f, int samples) noexcept;

        SynthEngine& engine;
        EngineFrame* frames;
        int length;
        int next = 0;
        /** The ceilings as they stand before sample ceilingFrom, the first not yet through them. */
        std::array<LogCoshSaturator, 5> ceilings;
        int ceilingFrom = 0;
        /** The sample whose notch pair waits (-1: none); its high-pass pair's outputs wait in
            engine.cleanupLanes.held. */
        int waiting = -1;
        /** Whether the run's post coefficients were worked out before its kernel (one voice);
            several voices' samples step their own, one at a time. */
        bool coefficientsAhead = false;

        /** The cleanup's and the tilt's coefficients of samples from .. length - 1 (into
            engine.postRun), their frequencies and note stepped on from where the engine's
            smoothers stand: all of the run before its kernel, and the rest after a runaway's
            recovery put them back to rest (PostChain.cpp). */
        void preparePostRun (int from) noexcept;
        /** Every sample not yet finished up to the one in `slot` of the run (and the silent ones
            before the next queued); false where a runaway's recovery cleared the voices, with
            grindRun.rendered the slot from which the run renders again from rest. */
        bool finishThrough (int slot) noexcept;
        /** finishThrough as the kernel calls it back, with the samples' post chains in one body. */
        static bool finishThrough (void* finisher, int slot) noexcept;
        /** Sample i, whose voices are rendered: its post chain, or as much of it as goes before
            its notch pair, with the waiting sample's notch pair and the rest of its chain. False
            where a runaway's recovery (at recoveredAt) stopped it: the samples after that one
            go on from the cleared voices (goOnAfterRecovery). */
        bool finishSampleAt (int i) noexcept;
        /** After a runaway's recovery at recoveredAt: the silent samples that follow it finish
            now, and the grind run renders again from the next one whose voices are queued (its
            slot in grindRun.rendered, or the run's count). Always false (the lanes were cleared). */
        bool goOnAfterRecovery() noexcept;
        /** After the run's last finishThrough found a recovery whose later samples' voices were
            rendered before it (as the run was queued): they render again, and finish. */
        void renderAgainAfterRecovery() noexcept;
        /** The samples after a recovery at sample i read the sub's and the knock's rings as it
            cleared them, and put theirs after it; their sub steps go on from the cleared saturator. */
        void handOverAfterRecovery (int i) noexcept;
        /** The sample whose post chain last found a runaway value (set by noteRecovery, read
            only after it). */
        int recoveredAt;
        /** The waiting sample's notch pair alone, and the rest of its post chain. */
        void finishWaiting() noexcept;
        /** The rest of the waiting sample's post chain after its cleanup, whose output is `cleaned`. */
        void finishWaitingFrom (StereoSample cleaned) noexcept;
        /** After sample i's post chain: where a runaway's recovery cleared the ceilings, the
            samples before go through them as they stood, and the next start from rest. */
        void noteRecovery (int i, std::uint32_t recoveriesBefore) noexcept;
        /** The ceilings over the samples up to `end`. */
        void stepCeilingsUpTo (int end) noexcept;
        /** After the last sample: the waiting sample, then the ceilings over what is left, and
            their state kept. */
        void finishRun() noexcept;
    };

    void updateKnockCoefficients() noexcept;
    void applySmoothedValues (const SmoothedValues& smoothed, bool sameAsLastSample) noexcept;

    /** The smoothed values last applied; the derived gains and the stages' settings are
        recomputed only for values that moved. NaN forces the first application. */
    SmoothedValues appliedSmoothed {};
    bool appliedKnown = false;
    void forgetAppliedSmoothed() noexcept;

public:
    /** What the sub and the knock held as a runaway's recovery began (the sub's queued steps and
        saturator, both rings): a run whose samples after the recovery went through their stages
        before it takes theirs back from here (RunFinisher::handOverAfterRecovery). */
    struct SubAtRecovery
    {
        SaturatorRun run {};
        LogCoshSaturator saturator {};
        decltype (latencyRings)::Slots subSlots {};
        decltype (latencyRings)::Slots knockSlots {};
    };
    SubAtRecovery subAtRecovery {};
};

} // namespace velkhorn::engine

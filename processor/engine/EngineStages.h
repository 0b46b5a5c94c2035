#pragma once

// The stages of the per-sample pipeline that SynthEngine::renderSample, beginBlock, prepare,
// reset and the note handlers call. renderSample runs them in this order: the smoothed values
// are applied where they moved, then pitch, modulation, grind voices, knock, sub oscillator,
// the envelopes and the post chain. Each stage lives in the .cpp file named for it
// (grind/GrindPath.cpp, sub/SubPath.cpp, modulation/Modulation.cpp, post/PostChain.cpp). Every
// function here runs on the audio thread unless marked "prepare": no allocation, no lock.

#include "processor/engine/SmoothedParameters.h"

namespace velkhorn::engine
{

struct SynthEngine;
struct GrindRun;
struct PostRunCoefficients;
enum class ShaperCurve : int;
enum class LfoShape : int;

struct StereoSample
{
    double left = 0.0;
    double right = 0.0;
};

/** What one rendered sample gives to the buses and the scope. */
struct EngineFrame
{
    double mainLeft = 0.0;
    double mainRight = 0.0;
    double grindLeft = 0.0;
    double grindRight = 0.0;
    double sub = 0.0;
    /** Sub signal and grind-pair mean after tilt and envelopes, before output gain and ceiling. */
    double scopeSub = 0.0;
    double scopeGrind = 0.0;
};

// ---- Modulation.cpp: pitch, LFO and the modulation matrix ------------------------------------

/** prepare: the LFO for engine.sampleRate (rate, increment, edge smoothing, phase 0, value). */
void prepareModulation (SynthEngine& engine);
/** Per block: LFO rate in Hz (>= 0) and shape. */
void setLfoBlockSettings (SynthEngine& engine, double rateHz, LfoShape shape) noexcept;
/** Note start in note-trigger mode, and engine reset: phase 0, value 1 for the square, else 0. */
void restartLfo (SynthEngine& engine) noexcept;
/** Transport re-phase: the LFO's phase, its value set at once to the current shape at it. */
void rephaseLfo (SynthEngine& engine, double phase) noexcept;
/** Per sample, first: glide, pitch, f0 (engine.fundamentalHz) and the main phase with its cycle count. */
void renderPitch (SynthEngine& engine) noexcept;
/** Per sample, after the pitch: LFO advance, then cutoff, wavetable position, resonance and drive targets and the
    four modulation offsets, handing the resonance and drive to applyGrindModulation; `envelope`
    is this sample's modEnvelope value, `wheel` the smoothed mod wheel. */
void renderModulation (SynthEngine& engine, double envelope, double wheel) noexcept;
/** Before a run of `count` samples (one voice's run, or a chunk of several voices' samples):
    each sample's smoothed values (null where all are the first's). The run is open until its
    samples have taken their modulation. */
void startModulationRun (SynthEngine& engine, const SmoothedValues* smoothed, int count) noexcept;
/** The run's first sample (SynthEngine::renderRunModulation, which gives each sample the
    modulation of its run): every sample's targets, and what the last leaves for the editor. */
void startRunTargets (SynthEngine& engine) noexcept;

// ---- GrindPath.cpp: wavetable, unison voices with oversampled filter and shaper --------------

/** prepare: reader rate, sub table (built once), every voice's rate, half-band designs, filter
    rate and limits, cleared states. SynthEngine::updateUnison is defined there too. */
void prepareGrindPath (SynthEngine& engine);
/** Engine reset: every voice's oversampler rings, filter and drive states, shaper history,
    phase and cycle count. */
void resetGrindPath (SynthEngine& engine) noexcept;
/** Note start: voices 1-6 to their spread start phases (or 0 with one voice), cycles 0. */
void restartUnisonPhases (SynthEngine& engine) noexcept;
/** Per block: the curve of all seven shapers. */
void setGrindBlockSettings (SynthEngine& engine, ShaperCurve shaperCurve) noexcept;
/** Per sample, where the smoothed values moved: filter input drive gain, shaper bias (-1..1) and mix (0..1). */
void applyGrindSmoothing (SynthEngine& engine, double filterDriveGain, double shaperBias, double shaperMix) noexcept;
/** Per sample, from renderModulation: the modulated resonance (0..1, applied only when it changed) and shaper drive in dB
    to all seven voices. */
void applyGrindModulation (SynthEngine& engine, double resonance, double shaperDriveDb) noexcept;
/** For inspection: the lanes' voice state copied into the voices' records (no-op for the scalar
    voices, whose records are the state). */
void storeGrindVoiceState (SynthEngine& engine) noexcept;
/** Per sample, after the modulation: grind drop, then the unison voices (gated by the amp envelope) as a stereo pair
    before the unison and grind level gains; (0, 0) while silent. */
StereoSample renderGrindVoices (SynthEngine& engine) noexcept;
/** renderGrindVoices for the lanes with the kernel put off: the same drop and gate, the voices
    read and queued in the run; returns the sample's slot there, or -1 while silent. A clearing
    gate renders what the run holds first. */
int queueGrindVoices (SynthEngine& engine, GrindRun& run) noexcept;

// ---- SubPath.cpp: sub oscillator and knock --------------------------------------------------

/** Per sample, where the smoothed subDrive moved: sub saturation gain from the smoothed subDrive fraction. */
void applySubSmoothing (SynthEngine& engine, double subDrive) noexcept;
/** Per sample, after the grind voices: knock envelopes and phase; returns this sample's knock value for its latency ring. */
double renderKnock (SynthEngine& engine) noexcept;
/** Per sample, after the knock: sub oscillator, saturation and level (gated by the sub envelope); returns the sample
    for its latency ring, 0 while silent. With a runSlot (>= 0, the ring slot this sample fills) the
    saturation is queued in engine.subRun and the level returned, for finishSubRun to complete. */
double renderSubOscillator (SynthEngine& engine, int runSlot = -1) noexcept;
/** After a run's last renderSubOscillator: the queued saturator steps taken at once, each into its
    ring slot (times the level it holds). */
void finishSubRun (SynthEngine& engine) noexcept;

// ---- PostChain.cpp: cleanup filter, chorus, widener, tilt, sum, output gain, ceiling ---------

/** prepare: the cleanup filter for engine.cleanupSampleRate, its high-pass cutoff from engine.cleanupHz. */
void preparePostChain (SynthEngine& engine);
/** Processor reset: the cleanup sections' states. */
void clearPostChainFilters (SynthEngine& engine) noexcept;
/** Per sample, last: cleanup filter, chorus and widener on the grind pair (after its gains),
    then both paths' tilt and delayed envelopes, the knock signal mixed into the sub, the sum,
    the output gain and the ceiling, for the main bus and the stems. The delayed envelopes are
    engine.delayedAmpEnvelope and engine.delayedSubEnvelope. Without ceilingNow the five outputs
    are left before the ceiling, for the caller to step across several samples at once
    (EngineKernels::stepCeilingRun); a runaway still gives silence and clears the ceilings. */
EngineFrame renderPostChain (SynthEngine& engine, StereoSample grind, double knockSignal, double delayedSub,
                             bool ceilingNow = true) noexcept;
/** The same with the post chain's inputs (pitch, fundamental, delayed envelopes, chorus, widener,
    tilt and output settings) read from `inputs`: the engine itself, or the record a run's sample
    kept of them (SynthEngine::PostInputs, whose fields carry the engine's names) while the run's
    later samples moved the engine's own on. */
template <class Inputs>
EngineFrame renderPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample grind, double knockSignal,
                             double delayedSub, bool ceilingNow) noexcept;

/** renderPostChain at a sample of a several-voice chunk, at the engine's inputs and without the
    ceilings: while the cleanup frequencies and the tilt's note glide toward targets that held,
    their coefficients are worked out ahead, several samples a register (into engine.postAhead),
    and each sample whose frequencies and note are those takes them from there. The frame is
    written straight into `out` (the chunk's own frame). */
void renderChunkPostChain (SynthEngine& engine, EngineFrame& out, StereoSample grind, double knockSignal,
                           double delayedSub) noexcept;
/** At a chunk's end: the cleanup states its samples stepped back into the sections. */
void finishChunkPostChain (SynthEngine& engine) noexcept;

// renderPostChain at a one-voice run's sample, whose cleanup and tilt coefficients the run
// worked out before its kernel (SynthEngine::RunFinisher::preparePostRun, into `run`). A caller
// that steps the cleanup filter itself (the notch pair of one sample beside the high-pass pair of
// the next) takes a sample whose grind path sounds (delayed amplitude envelope above 0) with the
// notch on in parts, in this order: the post chain no longer cleared, the high-pass pair on its
// high-pass coefficients, the notch pair on its notch coefficients (both straight from `run` where
// the two pairs share a step, or given to the sections with PostRunCoefficients::highPassInto and
// notchInto, which also leave them to whoever steps the sections after the run), then the rest
// of its post chain with the sample's post chain inputs (kept beside the run's finisher in
// PostChain.cpp). Any other sample takes renderRunPostChain. The ceilings are left to the caller.

/** Sample i of the run as renderPostChain (without the ceilings). */
template <class Inputs>
EngineFrame renderRunPostChain (SynthEngine& engine, const Inputs& inputs, const PostRunCoefficients& run, int i,
                                StereoSample grind, double knockSignal, double delayedSub) noexcept;

/** Everything after the cleanup filter, on its output `cleaned` (where the grind path sounds):
    chorus and widener, then as renderPostChain, at the post chain's inputs in `inputs`. */
template <class Inputs>
EngineFrame finishPostChain (SynthEngine& engine, const Inputs& inputs, StereoSample cleaned, double knockSignal,
                             double delayedSub, bool ceilingNow) noexcept;

} // namespace velkhorn::engine

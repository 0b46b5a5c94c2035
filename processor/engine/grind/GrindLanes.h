#pragma once

#include "processor/engine/grind/GrindVoices.h"
#include "processor/engine/grind/UnisonVoice.h"
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/modulation/ModulationRun.h"
#include "processor/engine/grind/WavetableReader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velkhorn::engine
{
/** Which kernels render the grind voices. `lanes` is what ships: the kernels
    of the widest instruction set the processor runs (kernels/EngineKernels.h);
    `lanesSse2`, `lanesAvx2` and `lanesAvx512` force the kernels of a narrower
    set (or of the widest below it that the processor runs), so that each can be
    checked on a machine that has wider ones. */
enum class GrindRenderer
{
    lanes,
    lanesSse2,
    lanesAvx2,
    lanesAvx512
};

/** The kernels a renderer runs on this processor. */
const EngineKernels& engineKernelsFor (GrindRenderer renderer) noexcept;

/** The processing state of all seven grind voices side by side, one voice a
    lane (lane 7 is padding and stays 0), for the SIMD kernels.

    Every array row holds one value per lane, so a kernel reads a run of lanes
    with one aligned load. The half-band rings are mirrored (slot s is also
    written at s + 48) so that the 48 history values of a sum lie contiguously
    from the newest one on; all voices share each ring's position. A lane that
    holds no live voice is all zeros and is fed zeros. */
struct alignas (64) GrindLaneState
{
    static constexpr int laneCount = 8;
    static constexpr int historyLength = 48;
    static constexpr int evenLength = 25;

    using Row = double[laneCount];

    struct Stage
    {
        alignas (64) Row up[2 * historyLength];  // interpolator input, newest at upIndex
        alignas (64) Row odd[2 * historyLength]; // processed odd samples, newest at oddIndex
        alignas (64) Row even[evenLength];       // processed even samples, newest at evenIndex
        int upIndex = 0;
        int oddIndex = 0;
        int evenIndex = 0;
    };

    Stage outer;
    Stage inner;

    // Filter: input drive memory, then the two sections' integrators.
    alignas (64) Row driveInput;
    alignas (64) Row driveIntegral;
    alignas (64) Row resonantState1;
    alignas (64) Row resonantState2;
    alignas (64) Row butterworthState1;
    alignas (64) Row butterworthState2;
    // Shaper: previous input (before its pre-gain) and G of it under the current settings.
    alignas (64) Row shaperInput;
    alignas (64) Row shaperIntegral;

    /** Lane 0's interpolator and odd rings of both stages once more, as plain runs of doubles
        at the same slots (and mirrored alike), so that the one-voice kernel reads a sum's 48
        values with whole-register loads. While one voice plays, only these are written: the
        one-voice kernel takes lane 0 across into them when `singleRingsCurrent` is false (which
        everything else that writes the rings sets) and clears `laneRingsCurrent`, after which
        lane 0 of the rows is taken back from them (takeLaneRings) before anything else reads it. */
    struct SingleRings
    {
        alignas (64) double up[2 * historyLength];
        alignas (64) double odd[2 * historyLength];
    };
    SingleRings outerSingle;
    SingleRings innerSingle;
    bool singleRingsCurrent = false;
    bool laneRingsCurrent = true;
};

/** Lane 0 of the interpolator and odd rows from the plain copies, where the one-voice kernel
    wrote only those since. */
inline void takeLaneRings (GrindLaneState& st) noexcept
{
    if (st.laneRingsCurrent)
        return;
    const auto take = [] (GrindLaneState::Stage& s, const GrindLaneState::SingleRings& copy)
    {
        for (int slot = 0; slot < 2 * GrindLaneState::historyLength; ++slot)
        {
            s.up[slot][0] = copy.up[slot];
            s.odd[slot][0] = copy.odd[slot];
        }
    };
    take (st.outer, st.outerSingle);
    take (st.inner, st.innerSingle);
    st.laneRingsCurrent = true;
}

/** What all seven voices share and only preparation sets: the half-band taps, the filter's
    saturation and the shaper's output gain. The kernels read it from the lanes, once for a run. */
struct GrindLaneConstants
{
    // Folded half-band taps: foldedTaps[j] multiplies the history values j and 47 - j.
    std::array<double, 24> foldedTaps {};
    // The same taps, each repeated across a row of lanes, for the several-voice kernel, whose
    // multiply-adds then take a tap straight from memory instead of broadcasting it first.
    alignas (64) GrindLaneState::Row foldedTapRows[24] {};
    double saturation = 0.5;
    double outputGain = 1.0;
};

/** What all seven voices share and may move from sample to sample: the filter's and shaper's
    terms that the kernels read, kept small, since a run keeps a copy for each of its samples. */
struct GrindLaneControls
{
    double g = 0.0;
    double resonantDamping = 2.0;
    double resonantNormaliser = 1.0;  // 1 / (g^2 + R g + 1)
    double butterworthNormaliser = 1.0;

    double driveGain = 1.0;
    double driveNormalisation = 1.3130352854993315;
    double driveScale = 1.3130352854993315; // driveNormalisation / driveGain

    double preGain = 0.523;
    double bias = 0.0;
    double biasValue = 0.0;
    double biasIntegral = 0.0;
    double mix = 1.0;
    int curve = 1; // the ShaperCurve, as the kernels' template index
    /** shaperIntegral holds G of shaperInput under these settings. */
    bool shaperIntegralValid = false;
    /** driveIntegral holds the drive's F of driveInput under the current gain (the kernel
        brings it up to date before the next tick reads it). */
    bool driveIntegralValid = true;
};

/** What all seven voices share in a sample: the filter and shaper settings that the renderer
    gives to every voice alike, kept once, with what the kernels do not read but the settings
    are computed from. */
struct GrindLaneSettings
{
    GrindLaneConstants constants;
    GrindLaneControls controls;
    /** Counts the changes of the controls but the cutoff's terms (g, the resonant damping and the
        two normalisers, which may move at every sample), each mark of an integral out of date
        among them, for a run's copies of the controls to follow (GrindRun::controlsVersion). */
    unsigned controlsVersion = 1;

    double filterRate = 192000.0; // 4 x base rate
    double prewarpScale = 3.141592653589793 / 192000.0; // pi / filterRate
    double cutoffHz = 1000.0;     // after limiting
    double shaperDriveGain = 1.0;
    double shaperFlavour = 0.523; // shaperFlavourFactor of the current curve
    /** The resonance moved (with other than one voice live) and resonantNormaliser is not yet
        for it: the sample's cutoff terms bring it with them where the cutoff moves too, else
        settleResonantNormaliser finds it. */
    bool resonantNormaliserDue = false;

    /** The cutoff's terms found ahead for a limited cutoff and the resonant damping they were
        found with: where the cutoff moves to that one under that damping, the lanes take them
        instead of finding them again. */
    struct CutoffTerms
    {
        double cutoffHz = std::numeric_limits<double>::quiet_NaN();
        double damping = std::numeric_limits<double>::quiet_NaN();
        double g = 0.0;
        double resonantNormaliser = 1.0;
        double butterworthNormaliser = 1.0;
    };
    /** The modulation run whose samples' terms the lanes take (null: none, or found at another
        rate): those of its current sample, the last to take its targets. The run finds them
        once for each of its samples; the lanes read them there, and keep no copy that could
        fall behind. */
    const ModulationRun* termsRun = nullptr;
};

/** The shared settings as a freshly built voice filter and shaper hold them. */
GrindLaneSettings laneSettingsFrom (const VoiceFilter& filter, const Shaper& shaper) noexcept;

/** What every voice's wavetable read shares in a sample: the bank's samples,
    the frame morph and the rate. `samples` is null while no bank (or an empty
    one) is attached. */
struct GrindTableRead
{
    const float* samples = nullptr;
    int frames = 0;
    int frameA = 0;
    int frameB = 0;
    double mix = 0.0;
    double sampleRate = 0.0;
};

/** Each voice's read this sample, one lane a voice: the phase, the frequency
    (with the drop) and the fractional mip level before its clamp (the played
    frequency's, plus the voice's detune in octaves). Lanes past the voice count
    hold frequency 0 and read 0. */
struct alignas (64) GrindVoiceReads
{
    alignas (64) double phase[GrindLaneState::laneCount];
    alignas (64) double frequencyHz[GrindLaneState::laneCount];
    alignas (64) double level[GrindLaneState::laneCount];
};

/** Samples whose voices are read and whose settings are taken, waiting for the kernel: the
    engine reads a run of samples first and renders their voices in one go after, so that the
    work that does not wait on the filters' recurrence of one sample can run beside another's.
    Each queued sample keeps its kernel input, the shared controls as they stood at it (what
    only preparation sets is read from the lanes), and its pan gains; once rendered, its pair.
    Fixed capacity, no allocation. */
struct alignas (64) GrindRun
{
    static constexpr int capacity = 64;
    using Row = GrindLaneState::Row;

    alignas (64) Row input[capacity];
    alignas (64) Row output[capacity];
    GrindLaneControls controls[capacity];
    /** The lanes' controlsVersion at which each slot's controls were last copied whole: a slot
        at the current one holds all but the cutoff's terms already, from run to run, both
        integrals marked up to date (as the kernel leaves every slot it renders, and each queued
        slot is rendered before it is queued again). */
    unsigned controlsVersion[capacity] {};
    double gainsLeft[capacity][maxUnisonVoices];
    double gainsRight[capacity][maxUnisonVoices];
    GrindPair pairs[capacity];
    int voices = 0;
    int count = 0;    // queued
    int rendered = 0; // of them, rendered (the first ones)

    /** One voice's table reads wait for the kernel's turn, to be read several samples a
        register: each sample's phase, frequency and mip level, and which of the run's distinct
        table reads it takes. */
    alignas (64) double readPhase[capacity];
    alignas (64) double readFrequency[capacity];
    alignas (64) double readLevel[capacity];
    std::uint8_t readTable[capacity];
    GrindTableRead tables[capacity];
    int tableCount = 0;
    // The lanes' version of tables[tableCount - 1]; while the run holds none, one that no count of
    // the lanes' reaches.
    std::uint64_t tableVersion = std::numeric_limits<std::uint64_t>::max();
    int read = 0;              // queued samples whose reads are in their input

    void restart() noexcept
    {
        count = rendered = read = tableCount = 0;
        tableVersion = std::numeric_limits<std::uint64_t>::max();
    }
};

/** The lane renderer's own part of the engine record: state, shared settings,
    the chosen kernels, and how many lanes hold live voices (voices beyond it
    are parked in their UnisonVoice records and stand still there). */
struct GrindLanes
{
    GrindLaneState state {};
    GrindLaneSettings settings = laneSettingsFrom (VoiceFilter {}, Shaper {});
    const EngineKernels* kernels = &engineKernels (InstructionSet::sse2);
    int liveVoices = 0;
    // Each voice's detune ratio as last seen, and log2 of it, for its mip level.
    std::array<double, maxUnisonVoices> detuneRatios {};
    std::array<double, maxUnisonVoices> detuneOctaves {};
    double shaperDriveDb = 0.0;
    bool shaperDriveKnown = false;
    // The shared mip level of the played frequency and table rate it was computed for.
    double levelHz = 0.0;
    double levelRate = 0.0;
    double sharedLevel = 0.0;
    // The bank's read as last made, for the samples, frame count, position and rate it was made
    // for (a held position keeps it from sample to sample).
    GrindTableRead table {};
    // Counts the changes of `table`, for a run's reads to follow.
    std::uint64_t tableVersion = 0;
    const float* tableSamples = nullptr;
    int tableFrames = 0;
    double tablePosition = std::numeric_limits<double>::quiet_NaN();
    double tableRate = 0.0;
    // Each voice's read of the last sample; the lanes from readLanes on hold 0 (they read 0).
    GrindVoiceReads reads {};
    int readLanes = 0;
    // The detuned voices read two at a time, each pair at slots k - 1 and k for voices k and k + 1:
    // the detune ratios their step was last found for at f0 = stepFundamentalHz (where stepKnown),
    // and the frequencies it found, which their records hold too. A pair whose f0 and ratios keep
    // their bits keeps its frequencies, and the increments its records hold: a voice's own
    // preparation sets its increment for the frequency it holds at the new rate, as a step there
    // would find it, so that nothing need follow that preparation for the kept steps' sake.
    alignas (16) double stepRatio[GrindLaneState::laneCount] {};
    alignas (16) double stepFrequency[GrindLaneState::laneCount] {};
    double stepFundamentalHz = 0.0;
    bool stepKnown = false;
};

// ---- Preparation (processing stopped) ----------------------------------------------------------

/** For base rate fs after the voices' own preparation: the half-band taps of
    their design, the filter's 4 fs rate and limited cutoff, cleared state. */
void prepareGrindLanes (GrindLanes& lanes, const UnisonVoices& voices, double baseRate,
                        const EngineKernels& kernels) noexcept;

// ---- Audio thread --------------------------------------------------------------------------------

/** Every lane's state back to 0 (the voices' own records are cleared apart). */
void clearGrindLanes (GrindLanes& lanes) noexcept;

// The settings the renderer gives to all seven voices, kept once; each is
// recomputed only when its value changes.
void setLaneShaperCurve (GrindLanes& lanes, ShaperCurve curve) noexcept;
void setLaneShaperBias (GrindLanes& lanes, double bias) noexcept;
void setLaneShaperMix (GrindLanes& lanes, double mix) noexcept;
/** Shaper drive in dB: the gain 10^(dB / 20) and the pre-gain follow. */
void setLaneShaperDriveDecibels (GrindLanes& lanes, double decibels) noexcept;
/** The shaper drive is set to these dB already (setLaneShaperDriveDecibels would change nothing). */
inline bool laneShaperDriveIs (const GrindLanes& lanes, double decibels) noexcept
{
    return lanes.shaperDriveKnown && decibels == lanes.shaperDriveDb;
}
/** Filter input-drive gain (0.15 x 2^(dB / 6.02)); every lane's drive memory follows. */
void setLaneFilterDrive (GrindLanes& lanes, double gain) noexcept;
/** Modulated resonance 0..1 through the filters' damping law. */
void setLaneFilterResonance (GrindLanes& lanes, double resonance) noexcept;

/** A sample's modulation of the lanes in one call: setLaneFilterResonance where the resonance
    moved, then setLaneShaperDriveDecibels. */
void modulateGrindLanes (GrindLanes& lanes, bool resonanceMoved, double resonance, double driveDecibels) noexcept;

/** renderUnisonVoices on the lanes: the same voices, phases, reads and pan,
    the same pair to rounding. Voices that leave the count are parked in their
    UnisonVoice records, voices that join are taken from them. */
GrindPair renderGrindLanes (GrindLanes& lanes, UnisonVoices& voices, int count, const WavetableReader& reader,
                            double mainPhase, double fundamentalHz, double dropRatio, double cutoffHz) noexcept;

/** renderGrindLanes in two halves: everything up to the kernel now, into the next slot of the
    run (returned; -1 with no voice or a full run), the kernel and the pan at renderGrindRun.
    The lanes' state is touched only by the kernel, so nothing in between may park, take back
    or clear lanes without rendering the run first. */
int queueGrindLanes (GrindLanes& lanes, GrindRun& run, UnisonVoices& voices, int count, const WavetableReader& reader,
                     double mainPhase, double fundamentalHz, double dropRatio, double cutoffHz) noexcept;

/** The queued samples not yet rendered, in order: the kernel of each, then its pair, and then
    progress (where not null) told of its slot (or, for one voice, of the last slot of a few,
    their pairs all set), while the kernel goes on with the next. Where
    progress returns false it cleared the lanes and set run.rendered to the slot the run goes on
    from (run.count: none), rendering again from rest (that slot's controls as the cleared lanes
    would have given them). */
void renderGrindRun (GrindLanes& lanes, GrindRun& run, RunProgress progress = nullptr, void* context = nullptr) noexcept;

/** Copies the live lanes' state into their voices' records, so that the
    records show what the lanes hold (for inspection; the lanes go on as they were). */
void storeGrindLanes (GrindLanes& lanes, UnisonVoices& voices) noexcept;

// ---- The one-voice queue, inline where the engine queues a run's samples -------------------------

/** The cutoff's terms for the lanes' limited cutoff, worked out (no terms found ahead for it). */
void prewarpLaneCutoff (GrindLaneSettings& settings) noexcept;
/** The bank and frame morph of the reader's current sample, shared by every voice's read. */
GrindTableRead tableReadOf (const WavetableReader& reader) noexcept;

/** The terms of the lanes' limited cutoff: those its modulation found ahead (`ahead`) where they
    are for it, else worked out. */
[[gnu::always_inline]] inline void updateLaneCutoff (GrindLaneSettings& c,
                                                     const GrindLaneSettings::CutoffTerms& ahead) noexcept
{
    if (c.cutoffHz == ahead.cutoffHz && c.controls.resonantDamping == ahead.damping)
    {
        // The damping it already holds goes with g: the two side by side in one store, which a
        // run's slot then reads back at once (queueControls).
        c.controls.g = ahead.g;
        c.controls.resonantDamping = ahead.damping;
        c.controls.resonantNormaliser = ahead.resonantNormaliser;
        c.controls.butterworthNormaliser = ahead.butterworthNormaliser;
        return;
    }
    prewarpLaneCutoff (c);
}

/** updateLaneCutoff with the terms of the current sample of the lanes' modulation run, where it
    has one (a run's every sample, and the samples after its last). */
[[gnu::always_inline]] inline void updateLaneCutoff (GrindLaneSettings& c) noexcept
{
    const ModulationRun* run = c.termsRun;
    if (run != nullptr && run->next > 0)
    {
        const int i = run->next - 1;
        if (c.cutoffHz == run->limitedHz[i] && c.controls.resonantDamping == run->damping[i])
        {
            c.controls.g = run->g[i];
            c.controls.resonantNormaliser = run->resonantNormaliser[i];
            c.controls.butterworthNormaliser = run->butterworthNormaliser[i];
            return;
        }
    }
    prewarpLaneCutoff (c);
}

/** The resonant section's normaliser for the current cutoff and resonance, where the resonance
    moved since the cutoff's terms were last found (a sample whose cutoff stays). */
[[gnu::always_inline]] inline void settleResonantNormaliser (GrindLaneSettings& c) noexcept
{
    if (! c.resonantNormaliserDue)
        return;
    c.resonantNormaliserDue = false;
    const double g = c.controls.g;
    c.controls.resonantNormaliser = 1.0 / sectionDenominator (g, c.controls.resonantDamping);
}

/** tableReadOf the reader (or `read`, which gives the same), made again only where what it
    depends on moved. */
template <GrindTableRead (*read) (const WavetableReader&) noexcept = tableReadOf>
[[gnu::always_inline]] inline GrindTableRead& keptTableRead (GrindLanes& lanes, const WavetableReader& reader) noexcept
{
    const bool empty = reader.bank == nullptr || reader.bank->frameCount <= 0;
    const float* samples = empty ? nullptr : reader.bank->samples.data();
    const int frames = empty ? 0 : reader.bank->frameCount;
    if (! (samples == lanes.tableSamples && frames == lanes.tableFrames && reader.position == lanes.tablePosition
           && reader.sampleRate == lanes.tableRate))
    {
        lanes.table = read (reader);
        ++lanes.tableVersion;
        lanes.tableSamples = samples;
        lanes.tableFrames = frames;
        lanes.tablePosition = reader.position;
        lanes.tableRate = reader.sampleRate;
    }
    return lanes.table;
}

/** Voice k's detune in octaves, for its mip level, follows its detune ratio. */
inline void followDetune (GrindLanes& lanes, const UnisonVoice& v, int k) noexcept
{
    if (v.detuneRatio != lanes.detuneRatios[(size_t) k])
    {
        lanes.detuneRatios[(size_t) k] = v.detuneRatio;
        lanes.detuneOctaves[(size_t) k] = v.detuneRatio > 0.0 ? std::log2 (v.detuneRatio) : 0.0;
    }
}

/** The fractional mip level of the played frequency (with the drop) before its clamp; each
    voice adds its detune in octaves. A held note without drop, glide or bend keeps its level,
    so the log2 follows only a change. */
[[gnu::always_inline]] inline void followSharedLevel (GrindLanes& lanes, double playedHz, double tableRate) noexcept
{
    if (playedHz != lanes.levelHz || tableRate != lanes.levelRate)
    {
        lanes.levelHz = playedHz;
        lanes.levelRate = tableRate;
        lanes.sharedLevel = playedHz > 0.0 && tableRate > 0.0 ? std::log2 (1023.0 * playedHz / (tableRate * 0.5)) + 1.0
                                                             : 0.0;
    }
}

/** One voice's read of slot q queued in the run, with the table read it takes, for the run's
    reads before its kernel. */
[[gnu::always_inline]] inline void queueRead (const GrindLanes& lanes, GrindRun& run, int q, const GrindTableRead& table,
                                              double phase, double frequencyHz, double level) noexcept
{
    if (run.tableVersion != lanes.tableVersion)
    {
        run.tables[run.tableCount++] = table;
        run.tableVersion = lanes.tableVersion;
    }
    run.readTable[q] = (std::uint8_t) (run.tableCount - 1);
    run.readPhase[q] = phase;
    run.readFrequency[q] = frequencyHz;
    run.readLevel[q] = level;
}

/** The lanes' controls as they stand at slot q of the run, which the kernel sees there; the lanes'
    own then mark both integrals up to date, as the kernel will have brought them at q. A slot
    that holds them already but for the cutoff's terms (none of the rest moved since it was last
    copied whole, and so neither integral was marked out of date since) takes only those. */
[[gnu::always_inline]] inline void queueControls (GrindLaneSettings& settings, GrindRun& run, int q) noexcept
{
    auto& controls = settings.controls;
    auto& slot = run.controls[q];
    if (run.controlsVersion[q] == settings.controlsVersion) [[likely]]
    {
        slot.g = controls.g;
        slot.resonantDamping = controls.resonantDamping;
        slot.resonantNormaliser = controls.resonantNormaliser;
        slot.butterworthNormaliser = controls.butterworthNormaliser;
        return;
    }
    slot = controls;
    run.controlsVersion[q] = settings.controlsVersion;
    controls.driveIntegralValid = true;
    controls.shaperIntegralValid = true;
}

/** Whether queueGrindLanes takes `count` voices as queueOneVoice does: one voice that played alone
    at the sample before too (its lane live, the run's voice count and the other read lanes as
    they are), with room in the run. */
inline bool queuesOneVoice (const GrindLanes& lanes, const GrindRun& run, int count) noexcept
{
    return count == 1 && run.voices == 1 && lanes.liveVoices == 1 && lanes.readLanes == 1
           && run.count < GrindRun::capacity;
}

/** queueGrindLanes for one voice that played alone at the sample before too (queuesOneVoice):
    the same cutoff, mip level, phase and queued read, without the several voices' bookkeeping.
    `tableSourceKept` tells that the kept table read is of the reader's table and rate (a
    keptTableRead since they last changed), so that only the position can have moved;
    `levelKept` that the shared level and the voice's detune already follow this sample's
    frequency, table rate and detune (the voice queued so at the sample before, and none moved).
    `ahead`, where not null, holds this sample's cutoff already limited for the voice's base rate
    with its terms (the run's modulation found them), taken in place of the lanes' own. */
[[gnu::always_inline]] inline int queueOneVoice (GrindLanes& lanes, GrindRun& run, UnisonVoice& v,
                                                 const WavetableReader& reader, double mainPhase,
                                                 double fundamentalHz, double dropRatio, double cutoffHz,
                                                 bool tableSourceKept = false, bool levelKept = false,
                                                 const GrindLaneSettings::CutoffTerms* ahead = nullptr) noexcept
{
    auto& c = lanes.settings;
    const double limited = ahead != nullptr ? ahead->cutoffHz : limitVoiceCutoff (cutoffHz, v.filterBaseRate);
    if (limited != c.cutoffHz)
    {
        c.cutoffHz = limited;
        if (ahead != nullptr)
            updateLaneCutoff (c, *ahead);
        else
            updateLaneCutoff (c);
    }
    const GrindTableRead& table = tableSourceKept && reader.position == lanes.tablePosition
                                      ? lanes.table
                                      : keptTableRead (lanes, reader);
    if (! levelKept)
        followSharedLevel (lanes, fundamentalHz * dropRatio, table.sampleRate);

    const auto [readPhase, frequency] = advanceVoiceRead (v, 0, mainPhase, fundamentalHz);
    v.cutoffHz = limited;
    if (! levelKept)
        followDetune (lanes, v, 0);

    const int q = run.count++;
    queueRead (lanes, run, q, table, readPhase, frequency * dropRatio, lanes.sharedLevel + 0.0);
    queueControls (c, run, q);
    run.gainsLeft[q][0] = v.gainLeft;
    run.gainsRight[q][0] = v.gainRight;
    return q;
}
} // namespace velkhorn::engine

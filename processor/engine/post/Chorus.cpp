#include "processor/engine/post/Chorus.h"

#include "processor/engine/blocks/EngineFormulas.h"
#include "processor/engine/kernels/EngineKernels.h"
#include "processor/engine/post/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include <xsimd/xsimd.hpp>

namespace velkhorn::engine
{
namespace
{
/** The policy of the quick sine for two phases side by side in one SSE2 register: a product and a
    sum where ScalarMaths has them (this file is built without FMA), so each lane is the scalar
    form's number. */
struct SweepMaths
{
    using T = xsimd::batch<double, xsimd::sse2>;
    using Mask = xsimd::batch_bool<double, xsimd::sse2>;
    /** floor for |x| below 2^51 (the sweep's phases lie in 0..2): x rounded to a whole number by
        the shifter 2^52 + 2^51, one less where that rounded up. */
    static T floor (T x) noexcept
    {
        const T shifter (6755399441055744.0);
        const T whole = (x + shifter) - shifter;
        return xsimd::select (whole > x, whole - T (1.0), whole);
    }
    static T select (Mask m, T a, T b) noexcept { return xsimd::select (m, a, b); }
    static T fma (T x, T y, T z) noexcept { return x * y + z; }
};
#if defined(__FMA__)
    #error "the sweep's lanes take a product and a sum, as ScalarMaths does without FMA"
#endif

/** sin and cos of 2 pi phase by the quick sine, both phases in one register. */
void quickSweep (double phase, double& sine, double& cosine) noexcept
{
    alignas (16) double lanes[2] { phase, phase + 0.25 };
    formulas::sineOfCycle<SweepMaths> (SweepMaths::T::load_aligned (lanes)).store_aligned (lanes);
    sine = lanes[0];
    cosine = lanes[1];
}

/** The phase on by `increment` (where `moves`: a rate above 0), folded below 1. */
[[gnu::always_inline]] inline void stepChorusPhase (double& phase, bool moves, double increment) noexcept
{
    if (moves)
        phase += increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
}

/** The sweep's entries afresh from `phase`, the phases on as advanceChorusPhase moves them (its
    quotient the same at every step). */
void refillSweep (ChorusSweepAhead& ahead, const EngineKernels& kernels, double phase,
                  const ChorusSettings& settings) noexcept
{
    const bool moves = settings.sampleRate > 0.0;
    const double increment = moves ? settings.rateHz / settings.sampleRate : 0.0;
    ahead.phases[0] = phase;
    for (int i = 1; i < ChorusSweepAhead::capacity; ++i)
    {
        double next = ahead.phases[i - 1];
        stepChorusPhase (next, moves, increment);
        ahead.phases[i] = next;
    }
    kernels.sweepSines (ahead.phases, ahead.sines, ahead.cosines, ChorusSweepAhead::capacity);
    ahead.rateHz = settings.rateHz;
    ahead.sampleRate = settings.sampleRate;
    ahead.next = 0;
    ahead.count = ChorusSweepAhead::capacity;
}

/** The sweep at `phase` from the entries worked out ahead: the next entry where it holds this
    phase, else entries afresh from it. */
void sweepAheadAt (ChorusSweepAhead& ahead, const EngineKernels& kernels, double phase, const ChorusSettings& settings,
                   double& sine, double& cosine) noexcept
{
    if (! (ahead.next < ahead.count && ahead.phases[ahead.next] == phase))
        refillSweep (ahead, kernels, phase, settings);
    sine = ahead.sines[ahead.next];
    cosine = ahead.cosines[ahead.next];
    ++ahead.next;
}


/** The two wet signals from the four taps at dSin and dCos (mirrored about 2 base on the right
    line in stereo). */
void readTaps (const std::vector<double>& lineLeft, int indexLeft,
               const std::vector<double>& lineRight, int indexRight, bool stereo,
               double base, double dSin, double dCos, double& wetLeft, double& wetRight) noexcept
{
    if (stereo)
    {
        wetLeft = (readDelayLine (lineLeft, indexLeft, dSin) + readDelayLine (lineLeft, indexLeft, dCos)) * 0.5;
        wetRight = (readDelayLine (lineRight, indexRight, 2.0 * base - dSin) + readDelayLine (lineRight, indexRight, 2.0 * base - dCos)) * 0.5;
    }
    else
    {
        wetLeft = (readDelayLine (lineLeft, indexLeft, dSin) + readDelayLine (lineRight, indexRight, dCos)) * 0.5;
        wetRight = (readDelayLine (lineLeft, indexLeft, dCos) + readDelayLine (lineRight, indexRight, dSin)) * 0.5;
    }
}

/** The same four taps through the quick reads, side by side in the kernels' registers: left at
    dSin and dCos, then right's two taps (each channel's from its own line in stereo). */
void readTapsQuick (const EngineKernels& kernels, const std::vector<double>& lineLeft, int indexLeft,
                    const std::vector<double>& lineRight, int indexRight, bool stereo, double base, double dSin,
                    double dCos, double& wetLeft, double& wetRight) noexcept
{
    // Both lines carry taps in either mode: the quick reads hold where both are long enough and
    // their write positions inside them.
    const int lengthLeft = (int) lineLeft.size(), lengthRight = (int) lineRight.size();
    const bool quick = lengthLeft >= 8 && lengthRight >= 8 && (unsigned) indexLeft < (unsigned) lengthLeft
                       && (unsigned) indexRight < (unsigned) lengthRight;
    DelayTap taps[delayTapCount];
    taps[0] = { lineLeft.data(), lengthLeft, indexLeft, dSin };
    if (stereo)
    {
        taps[1] = { lineLeft.data(), lengthLeft, indexLeft, dCos };
        taps[2] = { lineRight.data(), lengthRight, indexRight, 2.0 * base - dSin };
        taps[3] = { lineRight.data(), lengthRight, indexRight, 2.0 * base - dCos };
    }
    else
    {
        taps[1] = { lineRight.data(), lengthRight, indexRight, dCos };
        taps[2] = { lineLeft.data(), lengthLeft, indexLeft, dCos };
        taps[3] = { lineRight.data(), lengthRight, indexRight, dSin };
    }
    double reads[delayTapCount];
    if (quick)
        kernels.readDelayTaps (taps, reads);
    else
        for (int j = 0; j < delayTapCount; ++j)
        {
            const bool fromLeft = stereo ? j < 2 : j % 2 == 0;
            reads[j] = readDelayLineQuick (fromLeft ? lineLeft : lineRight, taps[j].writePosition, taps[j].delay);
        }
    wetLeft = (reads[0] + reads[1]) * 0.5;
    wetRight = (reads[2] + reads[3]) * 0.5;
}
/** Whether every delay the sweep can reach at these settings (base +- swing, sines within
    -1..1) lies where the pairs can be read ahead. */
bool readsAheadFit (const std::vector<double>& lineLeft, const std::vector<double>& lineRight,
                    const ChorusSettings& settings) noexcept
{
    const double base = 0.012 * settings.sampleRate;
    const double swing = std::abs (0.006 * settings.sampleRate * settings.depth);
    const double shortest = (double) std::min (lineLeft.size(), lineRight.size());
    return base - swing >= (double) (ChorusReadsAhead::capacity + 4) && base + swing <= shortest - 8.0;
}

/** The wet pairs of this sample and the next ChorusReadsAhead::capacity - 1 from the sweep's
    entries `entry` on (this sample's first, its phase left before it at `before`), where there
    are enough of them and every delay lets them be read ahead; the sweep's entries they take are
    passed. True where entry 0 (this sample's) holds its pair. */
bool fillReadsAhead (ChorusReadsAhead& reads, ChorusSweepAhead& ahead, int entry, const EngineKernels& kernels,
                     const std::vector<double>& lineLeft, int indexLeft, const std::vector<double>& lineRight,
                     int indexRight, double before, const ChorusSettings& settings) noexcept
{
    constexpr int n = ChorusReadsAhead::capacity;
    static_assert (n % 8 == 0);
    const int lengthLeft = (int) lineLeft.size(), lengthRight = (int) lineRight.size();
    if (entry + n > ahead.count || ! (lengthLeft >= 16 && lengthRight >= 16)
        || ! ((unsigned) indexLeft < (unsigned) lengthLeft && (unsigned) indexRight < (unsigned) lengthRight))
        return false;

    const double base = 0.012 * settings.sampleRate;
    const double swing = 0.006 * settings.sampleRate * settings.depth;
    // The delays of the taps readTapsQuick takes, in its order: left at dSin and dCos, then the
    // right's two (each channel's from its own line in stereo).
    double delays[delayTapCount][n];
    for (int k = 0; k < n; ++k)
    {
        const double dSin = base + swing * ahead.sines[entry + k];
        const double dCos = base + swing * ahead.cosines[entry + k];
        delays[0][k] = dSin;
        delays[1][k] = dCos;
        delays[2][k] = settings.stereo ? 2.0 * base - dSin : dCos;
        delays[3][k] = settings.stereo ? 2.0 * base - dCos : dSin;
    }
    const bool fromLeft[delayTapCount] { true, settings.stereo, ! settings.stereo, false };
    const double lowest = (double) (n + 4);
    // Any delay outside (or not a number) sets a lane of `outside`.
    __m128d outside = _mm_setzero_pd();
    for (int j = 0; j < delayTapCount; ++j)
    {
        const __m128d low = _mm_set1_pd (lowest);
        const __m128d high = _mm_set1_pd ((double) ((fromLeft[j] ? lengthLeft : lengthRight) - 8));
        for (int k = 0; k < n; k += 2)
        {
            const __m128d d = _mm_loadu_pd (&delays[j][k]);
            outside = _mm_or_pd (outside, _mm_or_pd (_mm_cmpnge_pd (d, low), _mm_cmpnle_pd (d, high)));
        }
    }
    if (_mm_movemask_pd (outside) != 0)
        return false;

    double values[delayTapCount][n];
    for (int j = 0; j < delayTapCount; ++j)
        kernels.readDelayRun (fromLeft[j] ? lineLeft.data() : lineRight.data(), fromLeft[j] ? lengthLeft : lengthRight,
                              fromLeft[j] ? indexLeft : indexRight, delays[j], n, values[j]);
    for (int k = 0; k < n; ++k)
    {
        reads.wetLeft[k] = (values[0][k] + values[1][k]) * 0.5;
        reads.wetRight[k] = (values[2][k] + values[3][k]) * 0.5;
    }
    reads.before[0] = before;
    std::copy (ahead.phases + entry, ahead.phases + entry + n - 1, reads.before + 1);
    std::copy (ahead.phases + entry, ahead.phases + entry + n, reads.phases);
    // The write positions the samples find, each one on from the one before (back to 0 at the
    // line's end).
    const auto fillPositions = [] (int* positions, int index, int length)
    {
        if (index + n <= length)
            for (int k = 0; k < n; ++k)
                positions[k] = index + k;
        else
            for (int k = 0; k < n; ++k)
            {
                positions[k] = index;
                index = index + 1 < length ? index + 1 : 0;
            }
    };
    fillPositions (reads.positionsLeft, indexLeft, lengthLeft);
    fillPositions (reads.positionsRight, indexRight, lengthRight);
    reads.left = lineLeft.data();
    reads.right = lineRight.data();
    reads.lengthLeft = lengthLeft;
    reads.lengthRight = lengthRight;
    reads.depth = settings.depth;
    reads.rateHz = settings.rateHz;
    reads.sampleRate = settings.sampleRate;
    reads.stereo = settings.stereo;
    reads.next = 1;
    reads.count = n;
    ahead.next = entry + n;
    return true;
}
} // namespace

void advanceChorusPhase (double& phase, const ChorusSettings& settings) noexcept
{
    const bool moves = settings.sampleRate > 0.0;
    stepChorusPhase (phase, moves, moves ? settings.rateHz / settings.sampleRate : 0.0);
}

void mixChorus (const std::vector<double>& lineLeft, int indexLeft,
                const std::vector<double>& lineRight, int indexRight,
                double& phase, const ChorusSettings& settings,
                double& left, double& right) noexcept
{
    // The quick forms' sine (the same sweep up to rounding) with the quick reads.
    double sinP, cosP;
    const auto& kernels = settings.kernels != nullptr ? *settings.kernels : shippedEngineKernels();
    auto* const ahead = settings.quickReads ? settings.sweepAhead : nullptr;
    auto* const reads = ahead != nullptr ? settings.readsAhead : nullptr;
    if (reads != nullptr)
    {
        // This sample's pair worked out ahead, or (with none) this one's and the next ones'.
        const int k = reads->take (lineLeft.data(), (int) lineLeft.size(), indexLeft, lineRight.data(),
                                   (int) lineRight.size(), indexRight, phase, settings.depth, settings.rateHz,
                                   settings.sampleRate, settings.stereo);
        const double before = phase;
        if (k < 0)
        {
            if (! (ahead->next > 0 && ahead->next < ahead->count && phase == ahead->phases[ahead->next - 1]
                   && settings.rateHz == ahead->rateHz && settings.sampleRate == ahead->sampleRate))
            {
                advanceChorusPhase (phase, settings);
                if (! (ahead->next < ahead->count && ahead->phases[ahead->next] == phase))
                    refillSweep (*ahead, kernels, phase, settings);
            }
            else
                phase = ahead->phases[ahead->next];
            // Entries for this sample and the next ones: afresh from its phase where too few are
            // left and the delays' range lets the pairs be worked out ahead.
            if (ahead->next + ChorusReadsAhead::capacity > ahead->count
                && readsAheadFit (lineLeft, lineRight, settings))
                refillSweep (*ahead, kernels, phase, settings);
        }
        if (k >= 0
            || fillReadsAhead (*reads, *ahead, ahead->next, kernels, lineLeft, indexLeft, lineRight, indexRight, before,
                               settings))
        {
            const int entry = k >= 0 ? k : 0;
            phase = reads->phases[entry];
            blendChorusWet (left, right, reads->wetLeft[entry], reads->wetRight[entry], settings.mix);
            return;
        }
        sinP = ahead->sines[ahead->next];
        cosP = ahead->cosines[ahead->next];
        ++ahead->next;
    }
    else if (ahead != nullptr && ahead->next > 0 && ahead->next < ahead->count && phase == ahead->phases[ahead->next - 1]
        && settings.rateHz == ahead->rateHz && settings.sampleRate == ahead->sampleRate)
    {
        // The phase at the entry before, at the rate the entries moved by: the next entry's is
        // where advanceChorusPhase takes it.
        phase = ahead->phases[ahead->next];
        sinP = ahead->sines[ahead->next];
        cosP = ahead->cosines[ahead->next];
        ++ahead->next;
    }
    else
    {
        advanceChorusPhase (phase, settings);
        if (ahead != nullptr)
            sweepAheadAt (*ahead, kernels, phase, settings, sinP, cosP);
        else if (settings.quickReads)
            quickSweep (phase, sinP, cosP);
        else
        {
            sinP = std::sin (formulas::cycleAngle (phase));
            cosP = std::cos (formulas::cycleAngle (phase));
        }
    }

    const double base = 0.012 * settings.sampleRate;
    const double swing = 0.006 * settings.sampleRate * settings.depth;
    const double dSin = base + swing * sinP;
    const double dCos = base + swing * cosP;

    double wetLeft, wetRight;
    if (settings.quickReads)
        readTapsQuick (kernels, lineLeft, indexLeft, lineRight, indexRight, settings.stereo, base, dSin, dCos, wetLeft,
                       wetRight);
    else
        readTaps (lineLeft, indexLeft, lineRight, indexRight, settings.stereo, base, dSin, dCos, wetLeft, wetRight);

    blendChorusWet (left, right, wetLeft, wetRight, settings.mix);
}

namespace
{
/** The quick read `delay` behind the newest sample of a line written next at `index`: the entry
    ahead where it holds this position and delay, else the reads of this sample and the next
    ones afresh where the delay lets them be taken ahead, else this read alone. */
double readAhead (DelayReadsAhead& ahead, const EngineKernels& kernels, const std::vector<double>& line, int index,
                  double delay) noexcept
{
    if (const double* read = ahead.take (line, index, delay))
        return *read;

    const int length = (int) line.size();
    ahead.count = 0;
    constexpr int n = DelayReadsAhead::capacity;
    static_assert (n % 8 == 0);
    if (! (length >= 16 && index >= 0 && index < length && delay >= (double) (n + 4) && delay <= (double) (length - 8)))
        return readDelayLineQuick (line, index, delay);

    double delays[n];
    for (int k = 0; k < n; ++k)
    {
        ahead.positions[k] = index + k < length ? index + k : index + k - length;
        delays[k] = delay;
    }
    kernels.readDelayRun (line.data(), length, index, delays, n, ahead.reads);
    ahead.samples = line.data();
    ahead.length = length;
    ahead.delay = delay;
    ahead.next = 1;
    ahead.count = DelayReadsAhead::capacity;
    return ahead.reads[0];
}
} // namespace

double mixWidener (const std::vector<double>& line, int index, double sampleRate,
                   double delayMs, double blend, double right, bool quickRead,
                   const EngineKernels* kernels, DelayReadsAhead* ahead) noexcept
{
    const double delaySamples = widenerDelaySamples (delayMs, sampleRate);
    double delayed;
    if (quickRead && ahead != nullptr)
        delayed = readAhead (*ahead, kernels != nullptr ? *kernels : shippedEngineKernels(), line, index, delaySamples);
    else
        delayed = quickRead ? readDelayLineQuick (line, index, delaySamples) : readDelayLine (line, index, delaySamples);
    return right + (delayed - right) * blend;
}

} // namespace velkhorn::engine

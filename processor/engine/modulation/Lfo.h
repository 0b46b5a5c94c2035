#pragma once

#include "processor/engine/blocks/EngineFormulas.h"

#include <cmath>

namespace velkhorn::engine
{

/** The engine's low-frequency oscillator: a phase 0 <= p < 1 advanced by
    rateHz / sampleRate per sample, and four shapes of it in -1..1:
    triangle (0 at p = 0, +1 at 1/4, -1 at 3/4), saw (0 at p = 0, rising to +1,
    jumping to -1 at 1/2), square (+1 then -1) and sine sin(2 pi p).
    The jumps of saw and square pass a one-pole smoother that covers 90 % of a
    jump in 4 ms, so the cutoff it drives never clicks; triangle and sine are
    passed unsmoothed. Audio thread only; no allocation. */
/** The LFO's shapes, in the order of the "lfoShape" parameter's choices. */
enum class LfoShape : int
{
    triangle = 0,
    saw = 1,
    square = 2,
    sine = 3,
};

/** The shape for a value of the "lfoShape" parameter: its choice index, the triangle for
    anything that is not one. */
LfoShape lfoShapeForChoice (float choice) noexcept;

struct Lfo
{
    using Shape = LfoShape;
    static constexpr Shape triangle = Shape::triangle, saw = Shape::saw, square = Shape::square, sine = Shape::sine;

    static constexpr int divisionCount = 20;

    double sampleRate = 48000.0;
    double rateHz = 1.0;
    double increment = 1.0 / 48000.0;
    double phase = 0.0;
    double value = 0.0;
    double edgeSmoothing = 1.0;
    Shape shape = triangle;

    /** Preparation side: takes the rate and its 4 ms edge coefficient, keeps
        the frequency, and restarts at phase 0. */
    void prepare (double newSampleRate) noexcept;

    /** Cycles per second (negative or non-finite becomes 0). */
    void setRate (double hz) noexcept;

    void setShape (Shape newShape) noexcept { shape = newShape; }

    /** Phase 0 and the value a fresh cycle starts from: +1 for the square, else 0. */
    void restart() noexcept;

    /** Jumps to a phase and takes the shape's value there at once. */
    void setPhase (double newPhase) noexcept;

    /** One sample: advances the phase, returns the (edge-smoothed) output. */
    double advance() noexcept;
    /** `count` samples of advance(), their outputs into `values`. */
    void advanceInto (double* values, int count) noexcept;

    /** The unsmoothed shape at a phase; 0 for an unknown shape. */
    static double shapeValue (Shape shape, double phase) noexcept;

    /** Length of one cycle of a tempo division in quarter notes
        ("4/1" = 16 ... "1/32T" = 1/12); the index is clamped to 0..19. */
    static double divisionQuarterNotes (int division) noexcept;

    /** Rate in Hz of a tempo division at a tempo: bpm / (60 x length); 0 for
        a tempo of 0 or below. */
    static double syncedRateHz (double bpm, int division) noexcept;

    /** Where a free-running LFO stands when the host transport jumps to a
        position: synced, the fraction of the current cycle of the division at
        the position in quarter notes; free, the fraction of rateHz x seconds. */
    static double transportPhase (bool synced, double ppqPosition, int division,
                                  double freeRateHz, double seconds) noexcept;
};

/** x - floor(x) folded into 0 <= result < 1; 0 for values that are not finite. */
inline double wrapPhase (double x) noexcept
{
    // Inside the cycle x is its own wrap (x - floor (x) = x - 0).
    if (x > 0.0 && x < 1.0)
        return x;
    if (! std::isfinite (x))
        return 0.0;

    const double wrapped = x - std::floor (x);
    // A tiny negative x rounds to exactly 1.0 after the subtraction.
    return wrapped < 1.0 ? wrapped : 0.0;
}

// advance() and shapeValue() run every sample: defined here so that the engine's stages inline them.

inline double Lfo::shapeValue (Shape shapeIndex, double p) noexcept
{
    switch (shapeIndex)
    {
        case triangle:
            if (p < 0.25)
                return 4.0 * p;
            if (p < 0.75)
                return 2.0 - 4.0 * p;
            return 4.0 * p - 4.0;
        case saw:
            return p < 0.5 ? 2.0 * p : 2.0 * p - 2.0;
        case square:
            return p < 0.5 ? 1.0 : -1.0;
        case sine:
            return std::sin (formulas::cycleAngle (p));
        default:
            return 0.0;
    }
}

inline double Lfo::advance() noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = wrapPhase (phase);

    const double raw = shapeValue (shape, phase);
    if (shape == saw || shape == square)
        value += (raw - value) * edgeSmoothing;
    else
        value = raw;

    // A value that went bad (never from valid settings) restarts from the shape.
    if (! std::isfinite (value))
        value = raw;
    return value;
}

namespace lfoDetail
{
/** advance() `count` times with the shape fixed, its state in locals. */
template <LfoShape S>
inline void advanceShapeInto (Lfo& lfo, double* values, int count) noexcept
{
    constexpr bool smoothed = S == LfoShape::saw || S == LfoShape::square;
    const double increment = lfo.increment, smoothing = lfo.edgeSmoothing;
    double phase = lfo.phase, value = lfo.value;
    for (int j = 0; j < count; ++j)
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= std::floor (phase);
        if (! (phase >= 0.0 && phase < 1.0))
            phase = wrapPhase (phase);
        const double raw = Lfo::shapeValue (S, phase);
        if constexpr (smoothed)
        {
            value += (raw - value) * smoothing;
            if (! std::isfinite (value))
                value = raw;
        }
        else
            value = raw; // a bad raw value restarts from the shape: itself
        values[j] = value;
    }
    lfo.phase = phase;
    lfo.value = value;
}
} // namespace lfoDetail

inline void Lfo::advanceInto (double* values, int count) noexcept
{
    switch (shape)
    {
        case triangle: lfoDetail::advanceShapeInto<triangle> (*this, values, count); return;
        case saw: lfoDetail::advanceShapeInto<saw> (*this, values, count); return;
        case square: lfoDetail::advanceShapeInto<square> (*this, values, count); return;
        case sine: lfoDetail::advanceShapeInto<sine> (*this, values, count); return;
        default:
            for (int j = 0; j < count; ++j)
                values[j] = advance();
            return;
    }
}

} // namespace velkhorn::engine

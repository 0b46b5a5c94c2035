#pragma once

/** One second-order section of the meter thread's filters, in double.

    Transposed direct form II with a0 = 1:
        y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y.
    At its defaults the section passes its input unchanged. The designs only
    set the coefficients, so a redesign keeps the states; reset() zeroes the
    states only. Every design clamps its frequency to 0.45 of the sample rate,
    and away from 0, so the poles stay inside the unit circle for any
    positive rate; a rate that is not finite and positive changes nothing. */
struct MeterBiquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    /** The first stage of the BS.1770 K-weighting: the head's high shelf of
        +4 dB above about 1.7 kHz, from the analogue prototype through the
        bilinear transform with pre-warping, so that it matches the
        published 48 kHz coefficients and keeps the same response at any rate. */
    void setKWeightingShelf (double sampleRate) noexcept;

    /** The second stage of the BS.1770 K-weighting: the RLB high-pass at
        about 38 Hz, designed the same way, with the published filter's
        pass-band gain at every rate. */
    void setKWeightingHighPass (double sampleRate) noexcept;

    /** Butterworth-type low-pass and high-pass sections of quality factor q
        at cutoffHz (the crossover's building blocks). */
    void setLowPass (double cutoffHz, double q, double sampleRate) noexcept;
    void setHighPass (double cutoffHz, double q, double sampleRate) noexcept;
};

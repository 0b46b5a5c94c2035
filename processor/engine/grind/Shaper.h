#pragma once

namespace velkhorn::engine
{
/** The curve f(v) of a shaper flavour: 0 "Clip", 1 "Tanh", 2 "Sine Fold",
    3 "Linear Fold", 4 "Cubic"; any other value passes v unchanged. */
double shaperCurve (int curve, double v) noexcept;

/** F(v), an antiderivative of shaperCurve (up to a constant per curve). */
double shaperAntiderivative (int curve, double v) noexcept;

/** The flavour's level factor, multiplied into the pre-gain (1 for unknown curves). */
double shaperFlavourFactor (int curve) noexcept;

/** A grind voice's waveshaper at four times the rate:
    y = (1 - mix) x + mix g(preGain x), g(v) = f(v + bias) - f(bias),
    with first-order antiderivative anti-aliasing: g is replaced by the
    difference quotient (G(u) - G(u0)) / (u - u0) of G(v) = F(v + bias) - F(bias)
    - v f(bias) between this and the previous scaled input (midpoint value when
    they are closer than 1e-7). Subtracting f(bias) keeps silence silent at any
    bias. Audio thread; no allocation. */
struct Shaper
{
    int curve = 1;
    double driveGain = 1.0;
    double preGain = 0.523;
    double outputGain = 1.0;
    double bias = 0.0;
    double mix = 1.0;
    bool antialias = true;
    double biasValue = 0.0;
    double biasIntegral = 0.0;
    double previousInput = 0.0;

    /** Flavour; recomputes the bias terms and the pre-gain for it. */
    void setCurve (int newCurve) noexcept;
    /** Drive as a linear gain (10^(dB / 20)); the pre-gain follows. */
    void setDriveGain (double gain) noexcept;
    void setDriveDecibels (double decibels) noexcept;
    /** Operating-point shift, clamped to -1..1; recomputes f(bias) and F(bias). */
    void setBias (double newBias) noexcept;
    /** Wet share, clamped to 0..1. */
    void setMix (double newMix) noexcept;

    double tick (double x) noexcept;

    void clear() noexcept { previousInput = 0.0; }

private:
    double shaped (double v) const noexcept;
    double shapedIntegral (double v) const noexcept;
};
} // namespace velkhorn::engine

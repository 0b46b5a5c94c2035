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

/** The record of a grind voice's waveshaper at four times the rate (rendered by
    the lanes, GrindLanes.h, which keep its settings once for all voices):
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

    void clear() noexcept { previousInput = 0.0; }
};
} // namespace velkhorn::engine

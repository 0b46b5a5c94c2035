#pragma once

namespace velkhorn::engine
{
/** The shaper flavours, in the order of the "shapeFlavor" parameter's choices. */
enum class ShaperCurve : int
{
    clip = 0,       // "Clip"
    tanh = 1,       // "Tanh"
    sineFold = 2,   // "Sine Fold"
    linearFold = 3, // "Linear Fold"
    cubic = 4,      // "Cubic"
};

/** The flavour for a value of the "shapeFlavor" parameter: its choice index, "Tanh" for
    anything that is not one. */
ShaperCurve shaperCurveForChoice (float choice) noexcept;

/** The curve f(v) of a shaper flavour. */
double shaperCurve (ShaperCurve curve, double v) noexcept;

/** F(v), an antiderivative of shaperCurve (up to a constant per curve). */
double shaperAntiderivative (ShaperCurve curve, double v) noexcept;

/** The flavour's level factor, multiplied into the pre-gain. */
double shaperFlavourFactor (ShaperCurve curve) noexcept;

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
    ShaperCurve curve = ShaperCurve::tanh;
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

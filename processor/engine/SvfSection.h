#pragma once

namespace velkhorn::engine
{
/** One two-pole state-variable section in topology-preserving (trapezoidal)
    form, g = tan(pi fc / rate), damping R (2 x damping ratio, may go below 0),
    h = 1 / (g^2 + R g + 1).

    With `newton` set, the damping path carries the soft limit u b^3 / (1 + b^2)
    of the band-pass b, solved by exactly two Newton steps per sample on
    hp + R b + u b^3 / (1 + b^2) + lp = v_in: a negative damping then settles
    into a bounded oscillation instead of growing. Without it the section is the
    plain linear filter. Audio thread; no allocation. */
struct SvfSection
{
    struct Outputs
    {
        double highPass;
        double bandPass;
        double lowPass;
    };

    double coefficient = 0.0; // g
    double damping = 2.0;     // R
    double saturation = 0.5;  // u
    double normaliser = 1.0;  // h
    double state1 = 0.0;
    double state2 = 0.0;
    double bandPass = 0.0;
    bool newton = true;

    /** g, R and h = 1 / (g^2 + R g + 1). */
    void setCoefficients (double g, double r) noexcept
    {
        coefficient = g;
        damping = r;
        normaliser = 1.0 / (g * g + r * g + 1.0);
    }

    Outputs process (double input) noexcept;

    /** Two sections (a stereo pair) one sample each, side by side on SIMD lanes: the same
        operations in the same order as process(), so the same numbers. */
    static void processPair (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                             Outputs& firstOutputs, Outputs& secondOutputs) noexcept;

    /** processPair with one division per Newton step instead of two: the step's residual and
        slope are both scaled by (1 + b^2)^2, which changes the numbers by rounding only. Where
        b^2 would be too large for that scaling the pair runs as processPair. */
    static void processPairQuick (SvfSection& first, SvfSection& second, double firstInput, double secondInput,
                                  Outputs& firstOutputs, Outputs& secondOutputs) noexcept;

    double processLowPass (double input) noexcept { return process (input).lowPass; }

    /** Integrators and the stored band-pass back to 0 (coefficients stay). */
    void clear() noexcept
    {
        state1 = state2 = bandPass = 0.0;
    }
};
} // namespace velkhorn::engine

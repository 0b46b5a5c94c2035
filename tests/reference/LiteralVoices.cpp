// The literal voice parts, as their descriptions give them (see LiteralVoices.h).
#include "reference/LiteralVoices.h"

#include "processor/engine/grind/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkhorn::reference
{
using engine::limitVoiceCutoff;
using engine::shaperFlavourFactor;

namespace
{
using std::numbers::ln2;
constexpr double midpointThreshold = 1.0e-6;
constexpr double smallestGain = 1.0e-9;
constexpr double twoOverPi = 0.63661977236758138;
constexpr double fourOverPiSquared = 0.4052847345693511;
} // namespace

// ---- Saturator -------------------------------------------------------------------------------

double LogCoshSaturator::antiderivative (double u) const noexcept
{
    // Computes ln cosh x as |x| + log1p(exp(-2|x|)) - ln 2, because cosh itself would overflow for
    // large x. The function is even, so taking |x| changes nothing.
    const double x = std::abs (gain * u);
    return (std::log1p (std::exp (-2.0 * x)) + x - ln2) * normalisation / gain;
}

void LogCoshSaturator::setGain (double g) noexcept
{
    // Both the normalisation and antiderivative() divide by a term that vanishes with the gain, so
    // tiny gains are held at 1e-9 with their sign: 0 becomes 1e-9, -1e-12 becomes -1e-9.
    gain = std::abs (g) < smallestGain ? (g < 0.0 ? -smallestGain : smallestGain) : g;
    normalisation = fixedScale == 0 ? 1.0 / std::tanh (gain) : 1.0;
    // The stored F belongs to the old gain. Without this refresh the next quotient would subtract
    // values of two different curves.
    previousAntiderivative = antiderivative (previousInput);
}

double LogCoshSaturator::process (double u) noexcept
{
    const double fu = antiderivative (u);
    const double step = u - previousInput;
    // The output is the mean slope of F between the two inputs. Nearly equal inputs would leave 0
    // / 0 or mostly rounding error, so there the curve is read at their midpoint.
    const double y = std::abs (step) >= midpointThreshold
                         ? (fu - previousAntiderivative) / step
                         : normalisation * std::tanh (gain * (previousInput + u) * 0.5);
    previousInput = u;
    previousAntiderivative = fu;
    return y;
}

void LogCoshSaturator::clear() noexcept
{
    // F(0) = log1p(1) - ln 2 = 0 at any gain, so the two zeros belong together.
    previousInput = 0.0;
    previousAntiderivative = 0.0;
}

// ---- Half-band stage -------------------------------------------------------------------------

HalfbandStage::Pair HalfbandStage::interpolate (double x) noexcept
{
    // The ring is written backwards, so slot upIndex + j holds the input of j calls ago. The sum
    // is at most 47 + 47 = 94, so one subtraction wraps it.
    upIndex = upIndex == 0 ? 47 : upIndex - 1;
    upRing[(std::size_t) upIndex] = x;

    double sum = 0.0;
    for (int j = 0; j < 48; ++j)
    {
        int slot = upIndex + j;
        slot = slot >= 48 ? slot - 48 : slot;
        sum += fir.taps[(std::size_t) j] * upRing[(std::size_t) slot];
    }
    const int centre = upIndex + 24 >= 48 ? upIndex + 24 - 48 : upIndex + 24;
    // The factor 2 makes up for the zeros that upsampling puts between the inputs. The even output
    // is a plain delay: with upIndex 30 it reads slot 54 - 48 = 6.
    return { upRing[(std::size_t) centre], 2.0 * sum };
}

double HalfbandStage::decimate (double even, double odd) noexcept
{
    // 25 slots just reach the even value of 24 calls ago, and 49 the odd values of 1 to 48 calls
    // ago.
    evenIndex = evenIndex == 0 ? 24 : evenIndex - 1;
    evenRing[(std::size_t) evenIndex] = even;
    oddIndex = oddIndex == 0 ? 48 : oddIndex - 1;
    oddRing[(std::size_t) oddIndex] = odd;

    double sum = 0.0;
    for (int j = 0; j < 48; ++j)
    {
        // The extra 1 skips the odd value stored just above.
        int slot = oddIndex + 1 + j;
        slot = slot >= 49 ? slot - 49 : slot;
        sum += fir.taps[(std::size_t) j] * oddRing[(std::size_t) slot];
    }
    const int centre = evenIndex + 24 >= 25 ? evenIndex + 24 - 25 : evenIndex + 24;
    return 0.5 * evenRing[(std::size_t) centre] + sum;
}

// ---- Voice filter ----------------------------------------------------------------------------

void VoiceFilter::prepare (double baseRate) noexcept
{
    // Must be set before updateSections(), which divides by it.
    sampleRate = 4.0 * baseRate;
    section2.newton = false;
    // A cutoff accepted at a higher rate may lie above the limit of the new one.
    cutoffHz = limitVoiceCutoff (cutoffHz, baseRate);
    updateSections();
    clear();
}

void VoiceFilter::setCutoff (double hz, double baseRate) noexcept
{
    // The limit follows the base rate, not the 4x rate. With the rate given to prepare(), the
    // argument of tan() stays within pi * 0.45 / 4, about 0.35, far from its pole.
    cutoffHz = limitVoiceCutoff (hz, baseRate);
    updateSections();
}

void VoiceFilter::setResonance (double resonance) noexcept
{
    const double r = std::clamp (resonance, 0.0, 1.0);
    // With the default constants, r = 0 gives 2, 0.5 gives about 0.4998 and 1 gives -0.06: at the
    // very top the damping turns negative.
    damping = dampingScale * std::pow (1.0 - r, dampingExponent) - resonanceDip * std::pow (r, resonanceDipExponent);
    updateSections();
}

void VoiceFilter::updateSections() noexcept
{
    const double g = std::tan (std::numbers::pi * cutoffHz / sampleRate);
    section1.setCoefficients (g, damping);
    // Resonance acts on the first section alone; this damping is fixed.
    section2.setCoefficients (g, std::numbers::sqrt2);
}

// ---- Shaper ------------------------------------------------------------------------------------

double shaperCurve (int curve, double v) noexcept
{
    switch (curve)
    {
        case 0: return std::clamp (v, -1.0, 1.0);
        case 1: return std::tanh (v);
        case 2: return twoOverPi * std::sin (std::numbers::pi * v / 2.0);
        case 3:
        {
            // floor() brings negative v into [0, 4) too: -0.5 becomes 3.5 and folds back to -0.5,
            // while 2.5 gives 2 - 2.5 = -0.5.
            const double w = v - 4.0 * std::floor (v / 4.0);
            if (w < 1.0)
                return w;
            if (w < 3.0)
                return 2.0 - w;
            return w - 4.0;
        }
        case 4:
            // The cubic is flat at +-1, where it reaches +-2/3, so the held ends join without a
            // corner.
            if (v <= -1.0)
                return -2.0 / 3.0;
            if (v >= 1.0)
                return 2.0 / 3.0;
            return v - v * v * v / 3.0;
        default: return v;
    }
}

double shaperAntiderivative (int curve, double v) noexcept
{
    switch (curve)
    {
        case 0:
        {
            const double a = std::abs (v);
            return a <= 1.0 ? v * v / 2.0 : a - 0.5;
        }
        case 1:
        {
            const double a = std::abs (v);
            return std::log1p (std::exp (-2.0 * a)) + a - ln2;
        }
        // This is not zero at v = 0, which does no harm: constants cancel in the differences taken
        // from it.
        case 2: return -fourOverPiSquared * std::cos (std::numbers::pi * v / 2.0);
        case 3:
        {
            const double w = v - 4.0 * std::floor (v / 4.0);
            const double c = w * w / 2.0;
            if (w < 1.0)
                return c;
            // The pieces meet, with 0.5 at w = 1 and w = 3 and 0 at w = 4, so F has no jump from
            // one period to the next.
            if (w < 3.0)
                return 2.0 * w - c - 1.0;
            return c - 4.0 * w + 8.0;
        }
        case 4:
        {
            const double a = std::abs (v);
            if (a <= 1.0)
            {
                const double v2 = v * v;
                return v2 / 2.0 - v2 * v2 / 12.0;
            }
            // The -0.25 joins the pieces: both give 5/12 at |v| = 1.
            return (2.0 / 3.0) * a - 0.25;
        }
        default: return v * v / 2.0;
    }
}

void Shaper::setCurve (engine::ShaperCurve newCurve) noexcept
{
    curve = newCurve;
    // Both bias terms depend on the curve as well as the bias, so setBias() renews them too.
    biasValue = reference::shaperCurve (static_cast<int> (curve), bias);
    biasIntegral = reference::shaperAntiderivative (static_cast<int> (curve), bias);
    preGain = driveGain * shaperFlavourFactor (curve);
}

void Shaper::setDriveGain (double gain) noexcept
{
    driveGain = gain;
    preGain = driveGain * shaperFlavourFactor (curve);
}

void Shaper::setDriveDecibels (double decibels) noexcept
{
    setDriveGain (std::pow (10.0, decibels / 20.0));
}

void Shaper::setBias (double newBias) noexcept
{
    bias = std::clamp (newBias, -1.0, 1.0);
    biasValue = reference::shaperCurve (static_cast<int> (curve), bias);
    biasIntegral = reference::shaperAntiderivative (static_cast<int> (curve), bias);
}

void Shaper::setMix (double newMix) noexcept
{
    mix = std::clamp (newMix, 0.0, 1.0);
}

double Shaper::shaped (double v) const noexcept
{
    // Subtracting f(bias) makes zero input give zero output at any bias.
    return reference::shaperCurve (static_cast<int> (curve), v + bias) - biasValue;
}

double Shaper::shapedIntegral (double v) const noexcept
{
    // The slope of this is shaped(v); the term v * biasValue accounts for the offset subtracted
    // there.
    return reference::shaperAntiderivative (static_cast<int> (curve), v + bias) - biasIntegral - v * biasValue;
}

double Shaper::tick (double x) noexcept
{
    const double u = preGain * x;
    double y;
    if (antialias)
    {
        // The last input is kept undriven and scaled by the present gain, so a drive change
        // between ticks does not itself add a step to u.
        const double u0 = preGain * previousInput;
        if (std::abs (u - u0) < 1.0e-7)
            y = shaped ((u + u0) / 2.0);
        else
            y = (shapedIntegral (u) - shapedIntegral (u0)) / (u - u0);
    }
    else
    {
        y = shaped (u);
    }
    previousInput = x;
    // outputGain scales the shaped part only; mix 0 returns x unchanged.
    return (1.0 - mix) * x + y * outputGain * mix;
}
} // namespace velkhorn::reference

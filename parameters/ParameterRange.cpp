/*
 * Converts continuous parameter values between their own units and the host's 0..1 scale, and
 * turns them into text. Both range overloads collect their numbers in a RangeConstants and pass it
 * to makeRange, whose three lambdas each carry their own copy, so the finished range depends on
 * nothing that must outlive it. Parameter then reads the interval of that range to pick how many
 * decimals its text shows.
 */
#include "ParameterRange.h"

#include <cmath>

namespace velkhorn::parameters
{
namespace
{
struct RangeConstants
{
    double min = 0.0;
    double max = 1.0;
    double step = 0.0;
    double skew = 1.0;
    double scale = 1.0;
};

double clampFinite (double value, double low, double high)
{
    // std::max and std::min would both hand a NaN first argument straight through, so it has to be
    // caught before them.
    if (std::isnan (value))
        return low;
    return std::min (std::max (value, low), high);
}

double snapToLegal (const RangeConstants& c, double value)
{
    double v = clampFinite (value, c.min, c.max);
    // Steps are counted from the minimum, not from zero, and a value halfway between two steps
    // goes up. With min 0 and step 0.25, 0.37 gives floor(1.48 + 0.5) = 1 step, so 0.25.
    if (c.step > 0.0)
        v = c.min + std::floor ((v - c.min) / c.step + 0.5) * c.step;
    // Removes the binary residue of the multiplication: three steps of 0.1 give
    // 0.30000000000000004, and at scale 10 this becomes 0.3.
    v = std::round (v * c.scale) / c.scale;
    // Snapping can overshoot when the span is no multiple of the step: 0..1 in steps of 0.6 takes
    // 1 to 1.2, which is cut back to 1.
    return clampFinite (v, c.min, c.max);
}

juce::NormalisableRange<float> makeRange (const RangeConstants& c)
{
    auto from0To1 = [c] (float, float, float normalised)
    {
        double p = normalised;
        if (std::isnan (p) || p <= 0.0)
            p = 0.0;
        else if (p > 1.0)
            p = 1.0;
        // Zero skips the curve because its logarithm is minus infinity; it maps to the minimum as
        // it stands.
        if (c.skew != 1.0 && p > 0.0)
            p = std::exp (std::log (p) / c.skew);
        return static_cast<float> (snapToLegal (c, c.min + (c.max - c.min) * p));
    };

    auto to0To1 = [c] (float, float, float value)
    {
        double p = (clampFinite (value, c.min, c.max) - c.min) / (c.max - c.min);
        if (c.skew != 1.0 && p > 0.0)
            p = std::exp (std::log (p) * c.skew);
        return static_cast<float> (clampFinite (p, 0.0, 1.0));
    };

    auto snap = [c] (float, float, float value)
    {
        return static_cast<float> (snapToLegal (c, value));
    };

    juce::NormalisableRange<float> result (static_cast<float> (c.min), static_cast<float> (c.max),
                                           std::move (from0To1), std::move (to0To1), std::move (snap));
    // The three-function constructor leaves the interval at 0; the value texts and
    // the editor's sliders take their step from it.
    result.interval = static_cast<float> (c.step);
    return result;
}

RangeConstants constantsFor (double min, double max, double step)
{
    RangeConstants c;
    c.min = min;
    c.max = max;
    c.step = step;
    c.scale = decimalScaleForStep (step);
    return c;
}

bool nearWhole (double x)
{
    return std::abs (x - std::round (x)) <= 1e-6;
}
} // namespace

double decimalScaleForStep (double step)
{
    double product = step;
    double scale = 1.0;
    // A step of 0.25 is tried as 0.25, 2.5 and 25, and so returns 100.
    for (int d = 0; d <= 5; ++d)
    {
        if (nearWhole (product))
            return scale;
        product *= 10.0;
        scale *= 10.0;
    }
    return 1.0e6;
}

int textDecimalsForInterval (float interval)
{
    const double i = interval;
    if (! (i > 0.0))
        return 2;
    if (nearWhole (i))
        return 0;
    // The tolerance in nearWhole matters here: a float 0.1 widened to double is slightly above a
    // tenth.
    if (nearWhole (10.0 * i))
        return 1;
    return 2;
}

juce::NormalisableRange<float> range (double min, double max, double step)
{
    return makeRange (constantsFor (min, max, step));
}

juce::NormalisableRange<float> range (double min, double max, double step, double centre)
{
    auto c = constantsFor (min, max, step);
    // Puts the centre at 0.5 on the host's scale: for 0..100 with centre 25, skew is ln 0.5 / ln
    // 0.25 = 0.5, and 0.25 ^ 0.5 = 0.5. The centre must lie strictly between min and max.
    c.skew = std::log (0.5) / std::log ((centre - min) / (max - min));
    return makeRange (c);
}

Parameter::Parameter (const juce::ParameterID& parameterId,
                      const juce::String& displayName,
                      juce::NormalisableRange<float> valueRange,
                      float defaultValue,
                      const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat (parameterId, displayName, valueRange, defaultValue,
                                 juce::AudioParameterFloatAttributes (attributes)
                                     .withStringFromValueFunction (formatter (textDecimalsForInterval (valueRange.interval))))
{
}

std::function<juce::String (float, int)> Parameter::formatter (int decimals)
{
    return [decimals] (float value, int maximumLength)
    {
        juce::String text = decimals > 0 ? juce::String (static_cast<double> (value), decimals)
                                         : juce::String (juce::roundToInt (value));

        // A small negative value such as -0.004 prints as "-0.00" and loses its sign here, while
        // "-0.50" holds another digit and keeps it.
        if (text.startsWithChar ('-') && text.containsOnly ("-0."))
            text = text.substring (1);

        if (maximumLength > 0)
            text = text.substring (0, maximumLength);

        return text;
    };
}

} // namespace velkhorn::parameters

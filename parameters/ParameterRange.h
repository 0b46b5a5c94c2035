#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velkhorn::parameters
{

/** The float range of every continuous parameter.

    The three remap functions capture min, max, step, skew and scale in double
    precision and ignore the float start and end that JUCE passes them:
      skew  = ln 0.5 / ln((centre - min) / (max - min))   (1 for a linear range)
      to0To1(v)   = clamp((v - min) / (max - min), 0, 1) ^ skew       (no snapping)
      from0To1(p) = snap(min + (max - min) * clamp(p, 0, 1) ^ (1 / skew))
      snap(v)     = round(min + floor((v - min) / step + 0.5) * step, to the step's decimals)
    A value that is not finite never comes out: NaN counts as the minimum,
    plus and minus infinity as the two ends. The range's interval is the step. */
juce::NormalisableRange<float> range (double min, double max, double step);
juce::NormalisableRange<float> range (double min, double max, double step, double centre);

/** 10^d for the smallest d in 0..5 that makes step x 10^d a whole number (within 1e-6), else 10^6. */
double decimalScaleForStep (double step);

/** Decimals of a value text for a range interval: 0 for whole steps, 1 for tenths, else 2. */
int textDecimalsForInterval (float interval);

/** A continuous parameter: JUCE's float parameter whose value text has the
    decimals of its step. It adds no members and overrides nothing. */
class Parameter : public juce::AudioParameterFloat
{
public:
    Parameter (const juce::ParameterID& parameterId,
               const juce::String& displayName,
               juce::NormalisableRange<float> valueRange,
               float defaultValue,
               const juce::AudioParameterFloatAttributes& attributes);

    /** The value-to-text function for a fixed count of decimals: fixed notation,
        whole numbers rounded half to even, no minus on a zero, cut to the
        maximum length when that is above 0. */
    static std::function<juce::String (float, int)> formatter (int decimals);
};

} // namespace velkhorn::parameters

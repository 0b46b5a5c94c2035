#include "processor/engine/grind/Shaper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkhorn::engine
{
namespace
{
using std::numbers::ln2;
constexpr double twoOverPi = 0.63661977236758138;
constexpr double fourOverPiSquared = 0.4052847345693511;
} // namespace

ShaperCurve shaperCurveForChoice (float choice) noexcept
{
    const int index = (int) choice;
    return index == 0 || index == 2 || index == 3 || index == 4 ? static_cast<ShaperCurve> (index) : ShaperCurve::tanh;
}

double shaperCurve (ShaperCurve curve, double v) noexcept
{
    switch (curve)
    {
        case ShaperCurve::clip: return std::clamp (v, -1.0, 1.0);
        case ShaperCurve::tanh: return std::tanh (v);
        case ShaperCurve::sineFold: return twoOverPi * std::sin (std::numbers::pi * v / 2.0);
        case ShaperCurve::linearFold:
        {
            const double w = v - 4.0 * std::floor (v / 4.0);
            if (w < 1.0)
                return w;
            if (w < 3.0)
                return 2.0 - w;
            return w - 4.0;
        }
        case ShaperCurve::cubic:
            if (v <= -1.0)
                return -2.0 / 3.0;
            if (v >= 1.0)
                return 2.0 / 3.0;
            return v - v * v * v / 3.0;
        default: return v;
    }
}

double shaperAntiderivative (ShaperCurve curve, double v) noexcept
{
    switch (curve)
    {
        case ShaperCurve::clip:
        {
            const double a = std::abs (v);
            return a <= 1.0 ? v * v / 2.0 : a - 0.5;
        }
        case ShaperCurve::tanh:
        {
            const double a = std::abs (v);
            return std::log1p (std::exp (-2.0 * a)) + a - ln2;
        }
        case ShaperCurve::sineFold: return -fourOverPiSquared * std::cos (std::numbers::pi * v / 2.0);
        case ShaperCurve::linearFold:
        {
            const double w = v - 4.0 * std::floor (v / 4.0);
            const double c = w * w / 2.0;
            if (w < 1.0)
                return c;
            if (w < 3.0)
                return 2.0 * w - c - 1.0;
            return c - 4.0 * w + 8.0;
        }
        case ShaperCurve::cubic:
        {
            const double a = std::abs (v);
            if (a <= 1.0)
            {
                const double v2 = v * v;
                return v2 / 2.0 - v2 * v2 / 12.0;
            }
            return (2.0 / 3.0) * a - 0.25;
        }
        default: return v * v / 2.0;
    }
}

double shaperFlavourFactor (ShaperCurve curve) noexcept
{
    switch (curve)
    {
        case ShaperCurve::clip: return 0.248;
        case ShaperCurve::tanh: return 0.523;
        case ShaperCurve::sineFold: return 0.095;
        case ShaperCurve::linearFold: return 0.037;
        case ShaperCurve::cubic: return 0.245;
        default: return 1.0;
    }
}

void Shaper::setCurve (ShaperCurve newCurve) noexcept
{
    curve = newCurve;
    biasValue = shaperCurve (curve, bias);
    biasIntegral = shaperAntiderivative (curve, bias);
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
    biasValue = shaperCurve (curve, bias);
    biasIntegral = shaperAntiderivative (curve, bias);
}

void Shaper::setMix (double newMix) noexcept
{
    mix = std::clamp (newMix, 0.0, 1.0);
}

double Shaper::shaped (double v) const noexcept
{
    return shaperCurve (curve, v + bias) - biasValue;
}

double Shaper::shapedIntegral (double v) const noexcept
{
    return shaperAntiderivative (curve, v + bias) - biasIntegral - v * biasValue;
}

double Shaper::tick (double x) noexcept
{
    const double u = preGain * x;
    double y;
    if (antialias)
    {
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
    return (1.0 - mix) * x + y * outputGain * mix;
}
} // namespace velkhorn::engine

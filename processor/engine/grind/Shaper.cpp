/*
 * Bridges a flavour picked at run time to waveshaping formulas whose flavour is a template
 * argument. The curve and its antiderivative go through one shared dispatcher, so both take the
 * same flavour for a given value.
 */
#include "processor/engine/grind/Shaper.h"

#include "processor/engine/blocks/EngineFormulas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkhorn::engine
{
namespace
{
/** The curve's formula (blocks/EngineFormulas.h) for a curve chosen at run time. */
template <template <int> class Formula>
double forCurve (ShaperCurve curve, double v) noexcept
{
    // The casts to int let a value outside 0..4 reach the default branch, which uses the -1
    // instantiation.
    switch (static_cast<int> (curve))
    {
        case 0: return Formula<0>::of (v);
        case 1: return Formula<1>::of (v);
        case 2: return Formula<2>::of (v);
        case 3: return Formula<3>::of (v);
        case 4: return Formula<4>::of (v);
        default: return Formula<-1>::of (v);
    }
}

template <int Curve>
struct CurveOf
{
    static double of (double v) noexcept { return formulas::shaperCurve<ScalarMaths, Curve> (v); }
};

template <int Curve>
struct AntiderivativeOf
{
    static double of (double v) noexcept { return formulas::shaperAntiderivative<ScalarMaths, Curve> (v); }
};
} // namespace

ShaperCurve shaperCurveForChoice (float choice) noexcept
{
    const int index = (int) choice;
    // The cast drops the fraction, so 2.9 selects 2. Index 1 needs no test of its own: it takes
    // the fallback, as 7 does, and that is already tanh.
    return index == 0 || index == 2 || index == 3 || index == 4 ? static_cast<ShaperCurve> (index) : ShaperCurve::tanh;
}

double shaperCurve (ShaperCurve curve, double v) noexcept
{
    return forCurve<CurveOf> (curve, v);
}

double shaperAntiderivative (ShaperCurve curve, double v) noexcept
{
    return forCurve<AntiderivativeOf> (curve, v);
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
        // Neutral when multiplied into the pre-gain.
        default: return 1.0;
    }
}

} // namespace velkhorn::engine

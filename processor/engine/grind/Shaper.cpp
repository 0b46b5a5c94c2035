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
double forCurve (int curve, double v) noexcept
{
    switch (curve)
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

double shaperCurve (int curve, double v) noexcept
{
    return forCurve<CurveOf> (curve, v);
}

double shaperAntiderivative (int curve, double v) noexcept
{
    return forCurve<AntiderivativeOf> (curve, v);
}

double shaperFlavourFactor (int curve) noexcept
{
    switch (curve)
    {
        case 0: return 0.248;
        case 1: return 0.523;
        case 2: return 0.095;
        case 3: return 0.037;
        case 4: return 0.245;
        default: return 1.0;
    }
}

} // namespace velkhorn::engine

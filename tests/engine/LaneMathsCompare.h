#pragma once

// Compares the grind lanes' own exp and log1p with xsimd's, lane by lane and bit
// by bit, for one instruction set. Included by one file per instruction set, each
// of which defines VELKHORN_LANE_KERNEL_NAMESPACE first (see GrindLaneKernel.h).

#include "engine/LaneMathsCheck.h"
#include "processor/engine/kernels/GrindLaneKernel.h"

#include <cstring>

namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
{
/** Lanes of Arch against xsimd on ReferenceArch, which must fuse products and sums
    where Arch does (xsimd has no fused form for AVX-512, so its AVX2+FMA one is
    the reference there). */
template <class Arch, class ReferenceArch = Arch>
velkhorn::test::LaneMathsMismatch compareLaneMaths (velkhorn::test::LaneFunction function, const std::vector<double>& inputs)
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    using R = xsimd::batch<double, ReferenceArch>;
    constexpr std::size_t width = B::size;
    static_assert (width % R::size == 0);

    velkhorn::test::LaneMathsMismatch result;
    alignas (64) double in[width], ours[width], theirs[width];
    for (std::size_t start = 0; start < inputs.size(); start += width)
    {
        for (std::size_t l = 0; l < width; ++l)
            in[l] = inputs[std::min (start + l, inputs.size() - 1)];
        const B x = B::load_aligned (in);
        const bool exp = function == velkhorn::test::LaneFunction::exp;
        (exp ? Maths::exp (x) : Maths::log1p (x)).store_aligned (ours);
        for (std::size_t r = 0; r < width; r += R::size)
        {
            const R y = R::load_aligned (in + r);
            (exp ? xsimd::exp (y) : xsimd::log1p (y)).store_aligned (theirs + r);
        }
        for (std::size_t l = 0; l < width; ++l)
        {
            // Equal bits, or both NaN (a NaN's payload is not part of the result).
            const bool same = std::memcmp (&ours[l], &theirs[l], sizeof (double)) == 0
                           || (ours[l] != ours[l] && theirs[l] != theirs[l]);
            if (! same && result.count++ == 0)
            {
                result.firstInput = in[l];
                result.ours = ours[l];
                result.theirs = theirs[l];
            }
        }
    }
    return result;
}
} // namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE

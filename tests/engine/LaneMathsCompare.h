#pragma once

// Runs the engine's log-cosh term over the lanes of one instruction set. Included by one file
// per instruction set, each of which defines VELKHORN_LANE_KERNEL_NAMESPACE first (see
// GrindLaneKernel.h).

#include "engine/LaneMathsCheck.h"
#include "processor/engine/kernels/GrindLaneKernel.h"

#include <algorithm>

namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE
{
template <class Arch>
std::vector<double> laneLogTerms (const std::vector<double>& inputs)
{
    using Maths = LaneMaths<Arch>;
    using B = typename Maths::B;
    constexpr std::size_t width = B::size;
    std::vector<double> results (inputs.size());
    alignas (64) double in[width], out[width];
    for (std::size_t start = 0; start < inputs.size(); start += width)
    {
        for (std::size_t l = 0; l < width; ++l)
            in[l] = inputs[std::min (start + l, inputs.size() - 1)];
        formulas::logHalfOnePlusExpNegative<Maths> (B::load_aligned (in)).store_aligned (out);
        std::copy (out, out + std::min (width, inputs.size() - start), results.begin() + (std::ptrdiff_t) start);
    }
    return results;
}
} // namespace velkhorn::engine::VELKHORN_LANE_KERNEL_NAMESPACE

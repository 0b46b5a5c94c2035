#pragma once

#include <vector>

namespace velkhorn::test
{
/** formulas::logHalfOnePlusExpNegative of each input, a register of SSE2 lanes at a time. */
std::vector<double> logTermSse2 (const std::vector<double>& inputs);
/** The same with AVX2 and FMA; call only where the processor has both. */
std::vector<double> logTermAvx2 (const std::vector<double>& inputs);
/** The same with AVX-512 F; call only where the processor and the system run it. */
std::vector<double> logTermAvx512 (const std::vector<double>& inputs);
} // namespace velkhorn::test

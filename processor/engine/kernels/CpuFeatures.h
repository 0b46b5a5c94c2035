#pragma once

// What the processor and the system running it support, for choosing a kernel
// once at run time. The compiler's own checks also ask the system whether it
// saves the wide registers (a processor with AVX under a system that does not
// enable it must not run AVX code), which a bare CPUID test would miss.

namespace velkhorn::engine
{
inline bool cpuRunsAvx2Fma() noexcept
{
    __builtin_cpu_init(); // may be asked from a static initialiser, before the runtime's own
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

inline bool cpuRunsAvx512f() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && cpuRunsAvx2Fma();
}
} // namespace velkhorn::engine

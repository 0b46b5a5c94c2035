#pragma once

// The wavetable bank the engine tests read, built once per test process (the
// build is the costly part of a processor's construction).
#include "processor/engine/grind/WavetableBank.h"

namespace velkhorn::test
{
inline const engine::WavetableBank& sharedBank()
{
    static const engine::WavetableBank bank = []
    {
        engine::WavetableBank b;
        b.build();
        return b;
    }();
    return bank;
}
} // namespace velkhorn::test

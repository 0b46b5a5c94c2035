/*
 * Expands the parameter list macro twice, into a table of IDs with member pointers and into a
 * per-block copy of the values, so the two can't drift apart.
 */
#include "processor/engine/RawParameterSet.h"

namespace velkhorn::engine
{

const std::array<RawParameterSet::Entry, rawParameterCount>& RawParameterSet::entries() noexcept
{
#define VELKHORN_RAW_ENTRY(id) Entry { #id, &RawParameterSet::id },
    static const std::array<Entry, rawParameterCount> table { { VELKHORN_RAW_PARAMETERS (VELKHORN_RAW_ENTRY) } };
#undef VELKHORN_RAW_ENTRY
    return table;
}

ParameterSnapshot ParameterSnapshot::read (const RawParameterSet& raw) noexcept
{
    ParameterSnapshot snapshot;
// Relaxed loads don't order parameters against each other, so one snapshot may mix new and old
// values.
#define VELKHORN_READ_RAW(id) \
    snapshot.id = raw.id != nullptr ? raw.id->load (std::memory_order_relaxed) : 0.0f;
    VELKHORN_RAW_PARAMETERS (VELKHORN_READ_RAW)
#undef VELKHORN_READ_RAW
    return snapshot;
}

} // namespace velkhorn::engine

#pragma once

#include "processor/meterfeed/MeterFeed.h"

#include <cmath>
#include <cstdint>

namespace velkhorn::ui
{

/** What a display shows while it has no analysis of its own time: the snapshot that
    silence gives (every band at the -100 dB floor, both correlations 1, a 120 Hz split,
    no histories, no notes, no held note, flat traces). */
const MeterSnapshot& silentSnapshot();

/** Copies the feed's snapshot when it was published after publication number `since`,
    else the silent snapshot; returns the publication number of the feed's snapshot
    either way. A display remembers the feed's publication count when it is made and
    passes it here, so that a reopened editor never shows analysis from before it opened
    (the feed keeps its last snapshot while the host processes no audio). */
std::uint64_t copyFreshSnapshot (const MeterFeed& feed, std::uint64_t since, MeterSnapshot& destination);

/** The value when it is finite, else the fallback. */
inline float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

} // namespace velkhorn::ui

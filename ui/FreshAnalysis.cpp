/*
 * Selects the feed's snapshot or a constant silent one by publication number.
 */
#include "ui/FreshAnalysis.h"

namespace velkhorn::ui
{

const MeterSnapshot& silentSnapshot()
{
    static const MeterSnapshot silent = []
    {
        MeterSnapshot s;
        s.spectrumDb.fill (-100.0f);
        return s;
    }();
    return silent;
}

std::uint64_t copyFreshSnapshot (const MeterFeed& feed, std::uint64_t since, MeterSnapshot& destination)
{
    const auto publication = feed.copySnapshot (destination);
    // An equal number counts as old: with since = 7, publication 7 gives silence and 8 is kept.
    if (publication <= since)
        destination = silentSnapshot();
    return publication;
}

} // namespace velkhorn::ui

/*
 * Readies the filter for a rate: it runs at four times the base rate, but its cutoff limit follows
 * the base rate itself.
 */
#include "processor/engine/grind/VoiceFilter.h"

#include <algorithm>

namespace velkhorn::engine
{
void VoiceFilter::prepare (double baseRate) noexcept
{
    sampleRate = 4.0 * baseRate;
    section2.newton = false;
    cutoffHz = limitVoiceCutoff (cutoffHz, baseRate);
    clear();
}

} // namespace velkhorn::engine

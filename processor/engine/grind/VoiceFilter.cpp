#include "processor/engine/grind/VoiceFilter.h"

#include <algorithm>

namespace velkhorn::engine
{
double limitVoiceCutoff (double hz, double baseRate) noexcept
{
    const double upper = 0.45 * baseRate;
    return std::clamp (hz, std::min (10.0, upper), upper);
}

void VoiceFilter::prepare (double baseRate) noexcept
{
    sampleRate = 4.0 * baseRate;
    section2.newton = false;
    cutoffHz = limitVoiceCutoff (cutoffHz, baseRate);
    clear();
}

} // namespace velkhorn::engine

#include "processor/engine/grind/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    updateSections();
    clear();
}

void VoiceFilter::setCutoff (double hz, double baseRate) noexcept
{
    cutoffHz = limitVoiceCutoff (hz, baseRate);
    updateSections();
}

void VoiceFilter::setResonance (double resonance) noexcept
{
    const double r = std::clamp (resonance, 0.0, 1.0);
    damping = dampingScale * std::pow (1.0 - r, dampingExponent) - resonanceDip * std::pow (r, resonanceDipExponent);
    updateSections();
}

void VoiceFilter::updateSections() noexcept
{
    const double g = std::tan (std::numbers::pi * cutoffHz / sampleRate);
    section1.setCoefficients (g, damping);
    section2.setCoefficients (g, std::numbers::sqrt2);
}
} // namespace velkhorn::engine

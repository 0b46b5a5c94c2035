#pragma once

#include "processor/engine/blocks/SvfSection.h"

namespace velkhorn::engine
{
/** The cleanup filter's four sections (the high-pass pair in lanes 0 and 1, then the notch pair
    in 2 and 3) side by side, as the engine steps them sample after sample: each state in one
    aligned row of four, so that a step loads and stores whole registers (of four lanes, both
    pairs at once, or of two, one pair), and the fixed parts of their coefficients (the dampings
    and saturations) laid out once. A one-voice run steps both pairs a sample apart in one
    register (stepCleanupOverlapped), several voices' samples the notch pair on the high-pass
    pair's outputs of the same sample (stepCleanupPairs). The cleanup sections always take the
    Newton solve (preparePostChain), so this form has no other. It holds the sections' states
    from takeFrom until giveTo puts them back; nothing else may step or clear the sections between. */
struct CleanupLanes
{
    alignas (32) double state1[4] {};
    alignas (32) double state2[4] {};
    alignas (32) double bandPass[4] {};
    alignas (32) double damping[4] {};
    alignas (32) double saturation[4] {};
    /** A one-voice run's: the high-pass pair's outputs of the sample whose notch pair waits, and
        the notch pair's outputs of the sample before. */
    alignas (16) double held[2] {};
    alignas (16) double notched[2] {};

    /** The sections' states and saturations, the high-pass pair at the damping highPassDamping and
        the notch pair at notchDamping. */
    void takeFrom (const SvfSection* sections, double highPassDamping, double notchDamping) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            state1[k] = sections[k].state1;
            state2[k] = sections[k].state2;
            bandPass[k] = sections[k].bandPass;
            saturation[k] = sections[k].saturation;
            damping[k] = k < 2 ? highPassDamping : notchDamping;
        }
    }

    /** The states back into the sections (their coefficients stay as they are). */
    void giveTo (SvfSection* sections) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            sections[k].state1 = state1[k];
            sections[k].state2 = state2[k];
            sections[k].bandPass = bandPass[k];
        }
    }
};
} // namespace velkhorn::engine

#pragma once

#include "processor/engine/blocks/SvfSection.h"

namespace velkhorn::engine
{
/** The cleanup filter's four sections (the high-pass pair, then the notch pair) side by side,
    as a one-voice run steps them sample after sample: each state in one aligned row of four,
    so a step loads and stores whole registers, and the fixed parts of their coefficients (the
    dampings and saturations) laid out once. The cleanup sections always take the Newton solve
    (preparePostChain), so this form has no other. It holds the sections' states from
    takeFrom until giveTo puts them back; nothing else may step or clear the sections between. */
struct CleanupLanes
{
    alignas (32) double state1[4] {};
    alignas (32) double state2[4] {};
    alignas (32) double bandPass[4] {};
    alignas (32) double damping[4] {};
    alignas (32) double saturation[4] {};
    /** The high-pass pair's outputs of the sample whose notch pair waits, and the notch pair's
        outputs of the sample before. */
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

/** The cleanup filter's two pairs as several voices' samples step them one after the other (the
    notch pair on the high-pass pair's outputs of the same sample): each pair's states in the
    first two lanes of a row of its own, the lanes beyond at rest, so that either pair's step
    loads and stores whole registers of up to four lanes; the fixed parts of the coefficients
    (dampings and saturations) laid out once, the Newton solve always (the cleanup sections'
    only one). It holds the sections' states from takeFrom until giveTo puts them back; nothing
    else may step or clear the sections between. */
struct CleanupPairs
{
    static constexpr int width = 4;
    enum Row { highPass = 0, notch = 1 };

    alignas (32) double state1[2][width] {};
    alignas (32) double state2[2][width] {};
    alignas (32) double bandPass[2][width] {};
    alignas (32) double damping[2][width] {};
    alignas (32) double saturation[2][width] {};

    /** The sections' states and saturations, the high-pass pair (sections 0 and 1) at the damping
        highPassDamping and the notch pair (2 and 3) at notchDamping; the lanes beyond a pair hold
        a resting section. */
    void takeFrom (const SvfSection* sections, double highPassDamping, double notchDamping) noexcept
    {
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < width; ++k)
            {
                const bool used = k < 2;
                const SvfSection rest {};
                const auto& section = used ? sections[2 * row + k] : rest;
                state1[row][k] = section.state1;
                state2[row][k] = section.state2;
                bandPass[row][k] = section.bandPass;
                saturation[row][k] = section.saturation;
                damping[row][k] = used ? (row == highPass ? highPassDamping : notchDamping) : rest.damping;
            }
    }

    /** The states back into the sections (their coefficients stay as they are). */
    void giveTo (SvfSection* sections) const noexcept
    {
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 2; ++k)
            {
                sections[2 * row + k].state1 = state1[row][k];
                sections[2 * row + k].state2 = state2[row][k];
                sections[2 * row + k].bandPass = bandPass[row][k];
            }
    }
};
} // namespace velkhorn::engine

#pragma once

#include <vector>

namespace velkhorn::engine
{
/** The grind path's band-limited single-cycle frames: 11 mip levels x 4 frames
    ("saw", "fold", "square", "tri") x 2048 floats, mip-major (frame f of level m
    starts at (m x frameCount + f) x 2048).

    Level m keeps harmonics 2 .. H(m) = 1023 >> m of its frame: no DC and no
    fundamental in any level. Every non-empty level is scaled to the RMS of a
    full-scale sine (0.7071); levels 9 and 10 hold no harmonic and are silent.
    Built once, in double precision, then read-only and shared by every voice. */
struct WavetableBank
{
    static constexpr int cycleLength = 2048;
    static constexpr int cycleMask = cycleLength - 1;
    static constexpr int levelCount = 11;
    static constexpr int framesWhenBuilt = 4;

    std::vector<float> samples;
    int frameCount = 0;

    /** Fills the bank (allocates; message thread, before any audio runs). */
    void build();

    const float* cycle (int level, int frame) const noexcept
    {
        return samples.data() + (level * frameCount + frame) * cycleLength;
    }
};

/** The highest harmonic that mip level m may hold: 1023 >> m. */
constexpr int harmonicLimit (int level) noexcept
{
    return level < 0 ? 1023 : (level > 10 ? 0 : 1023 >> level);
}

/** Fills `table` with the sub oscillator's 11 levels of the sine-phase,
    band-limited triangle (2048 floats a level, level-major), each scaled to an
    RMS of 0.7071: level m holds the odd harmonics up to H(m), level 9 is a pure
    sine and level 10 is silent. Does nothing when `table` is already built.
    Allocates: preparation only. */
void buildSubTable (std::vector<float>& table);
} // namespace velkhorn::engine

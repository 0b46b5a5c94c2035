#pragma once

#include <array>

namespace velkhorn::engine
{

/** Length of one synced LFO cycle in quarter notes, by `lfoDiv` choice ("4/1" first). */
inline constexpr std::array<double, 20> lfoDivisionQuarterNotes {
    16.0, 8.0, 6.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0,
    0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0
};

/** 60 x the length above: the synced rate in Hz is the tempo in bpm divided by this. */
inline constexpr std::array<double, 20> lfoDivisionBeatSeconds {
    960.0, 480.0, 360.0, 240.0, 180.0, 160.0, 120.0, 90.0, 80.0, 60.0,
    45.0, 40.0, 30.0, 22.5, 20.0, 15.0, 11.25, 10.0, 7.5, 5.0
};

/** The division index of an `lfoDiv` value, clamped to the table. */
inline int lfoDivisionIndex (float value) noexcept
{
    const int index = value >= 0.0f ? (value < 20.0f ? (int) value : 19) : 0;
    return index;
}

} // namespace velkhorn::engine

#pragma once

#include <array>

/** The loudness of one note as the meters list it. */
struct NoteLoudnessEntry
{
    float lufs = -200.0f; // ungated K-weighted loudness from the note's start; -200 in an empty row
    int note = -1;        // MIDI note number; -1 in an empty row
};

/** One complete analysis result of the meter thread, copied whole by every
    reader. The defaults are what readers see before the first analysis:
    every spectrum band at 0 dB, both correlations 1, a 120 Hz split, empty
    histories and note list, no held note and flat traces. */
struct MeterSnapshot
{
    static constexpr int numBands = 128;
    static constexpr int historySize = 200;
    static constexpr int maxNotes = 16;
    static constexpr int scopePoints = 1536;

    // Band levels in dB, -100..0, log-spaced from 20 Hz to min(rate / 2, 20 kHz), lowest first.
    std::array<float, numBands> spectrumDb {};
    // Stereo correlation below and above the split frequency, -1..1.
    float lowCorrelation = 1.0f;
    float highCorrelation = 1.0f;
    float splitHz = 120.0f;
    // Lowest correlation of each ~25 ms, oldest first; historyLength values are valid.
    std::array<float, historySize> lowHistory {};
    std::array<float, historySize> highHistory {};
    int historyLength = 0;
    // Finished notes oldest first, then possibly the sounding note; noteCount rows are valid.
    std::array<NoteLoudnessEntry, maxNotes> noteLoudness {};
    int noteCount = 0;
    int heldNote = -1;
    float fundamentalHz = 0.0f;
    float cutoffHz = 0.0f;
    // Triggered traces of the sub path and of the grind path's mid, on the same time base.
    std::array<float, scopePoints> scopeSub {};
    std::array<float, scopePoints> scopeGrind {};
};

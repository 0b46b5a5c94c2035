#pragma once

#include <array>
#include <atomic>

namespace velkhorn::engine
{

// The 65 parameters in the engine's reading order (grouped by what they drive, not host order).
#define VELKHORN_RAW_PARAMETERS(X) \
    X (mode) X (glideTime) X (glideLegato) X (bendRange) X (velocity) \
    X (grindPos) X (grindLevel) X (subWave) X (subOct) X (subLevel) X (subDrive) X (subRelOfs) \
    X (cutoffSemis) X (keytrack) X (res) X (fltDrive) \
    X (envAttack) X (envDecay) X (envSustain) X (envRelease) \
    X (lfoToPos) X (lfoToCut) X (lfoToRes) X (lfoToDrv) \
    X (envToPos) X (envToCut) X (envToRes) X (envToDrv) \
    X (wheelToPos) X (wheelToCut) X (wheelToRes) X (wheelToDrv) \
    X (lfoRate) X (lfoSync) X (lfoDiv) X (lfoTrigger) X (lfoShape) \
    X (shapeFlavor) X (shapeDrive) X (shapeBias) X (shapeMix) \
    X (ampAttack) X (ampDecay) X (ampSustain) X (ampRelease) \
    X (outTrim) X (cleanupMode) X (cleanupHz) \
    X (uniVoices) X (uniDetune) X (uniSpread) \
    X (chorusOn) X (chorusStereo) X (chorusRate) X (chorusDepth) X (chorusMix) X (haasMs) X (haasLevel) \
    X (tiltSubDb) X (tiltGrindDb) X (tiltPivot) X (softClipOn) \
    X (knock) X (grindDrop) X (grindDropMs)

inline constexpr int rawParameterCount = 65;

/** Non-owning pointers to the parameter tree's raw (plain-unit) atomic values, one per ID.

    Filled once on the message thread when the processor is built; read by the audio thread once
    per block through ParameterSnapshot. A pointer stays null when the tree has no such ID. */
struct RawParameterSet
{
#define VELKHORN_DECLARE_RAW(id) const std::atomic<float>* id = nullptr;
    VELKHORN_RAW_PARAMETERS (VELKHORN_DECLARE_RAW)
#undef VELKHORN_DECLARE_RAW

    using Field = const std::atomic<float>* RawParameterSet::*;
    struct Entry
    {
        const char* id;
        Field field;
    };

    /** Every field with its parameter ID, in reading order. */
    static const std::array<Entry, rawParameterCount>& entries() noexcept;
};

/** The 65 values of one block, each read once with a relaxed atomic load. */
struct ParameterSnapshot
{
#define VELKHORN_DECLARE_VALUE(id) float id = 0.0f;
    VELKHORN_RAW_PARAMETERS (VELKHORN_DECLARE_VALUE)
#undef VELKHORN_DECLARE_VALUE

    /** Reads every raw value once; a missing parameter reads as 0. */
    static ParameterSnapshot read (const RawParameterSet& raw) noexcept;
};

} // namespace velkhorn::engine

/*
 * Walks one engine's state along a hand-written list and collects the names of the numbers that
 * are subnormal. Values go as doubles into one SubnormalScan shared by the whole walk; small scan
 * functions handle the structs that occur more than once and prefix each name with its owner, so a
 * hit reads like a path, as in ampEnvelope.level. The engine comes in by const reference and is
 * only read. Nothing discovers fields by itself: state added to the engine stays unscanned until a
 * line is added here.
 */
#pragma once

// Lists every floating-point field of the engine's state that holds a subnormal number, so a
// test can prove that a long silence leaves no denormals behind anywhere.
#include "processor/engine/SynthEngine.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velkhorn::test
{
// Gathers hits over many calls. It never clears its list, so each independent scan needs a fresh
// object.
class SubnormalScan
{
public:
    void check (const std::string& name, double value)
    {
        // Zero, normal numbers, infinities and NaN are not reported. The smallest normal double is
        // about 2.2e-308, so 1e-310 is a hit and 1e-300 is not.
        if (std::fpclassify (value) == FP_SUBNORMAL)
            found.push_back (name);
    }

    // Takes whatever a range-for accepts, built-in arrays included, as long as the elements
    // convert to double; nested containers need a loop around the call.
    template <typename Container>
    void checkAll (const std::string& name, const Container& values)
    {
        // The range-for gives no position, so this counter supplies it: the fourth element of
        // haasLine is named haasLine[3].
        int i = 0;
        for (double v : values)
            check (name + "[" + std::to_string (i++) + "]", v);
    }

    std::vector<std::string> found;
};

// Names the fields directly, so renaming one in the engine breaks the build instead of silently
// dropping its check.
inline void scanSmoother (SubnormalScan& scan, const std::string& name, const engine::ParameterSmoother& s)
{
    scan.check (name + ".current", s.current);
    scan.check (name + ".target", s.target);
}

inline void scanEnvelope (SubnormalScan& scan, const std::string& name, const engine::Envelope& e)
{
    scan.check (name + ".level", e.level);
    scan.check (name + ".coefficient", e.coefficient);
    scan.check (name + ".target", e.target);
}

inline void scanSaturator (SubnormalScan& scan, const std::string& name, const engine::LogCoshSaturator& s)
{
    scan.check (name + ".previousInput", s.previousInput);
    scan.check (name + ".previousAntiderivative", s.previousAntiderivative);
}

/** Names of the engine's fields that hold subnormal values; empty when there are none. */
inline std::vector<std::string> subnormalFields (const engine::SynthEngine& e)
{
    SubnormalScan scan;
    scan.check ("currentNote", e.currentNote);
    scan.check ("targetNote", e.targetNote);
    scan.check ("fundamentalHz", e.fundamentalHz);
    scan.check ("mainIncrement", e.mainIncrement);
    scan.check ("mainPhase", e.mainPhase);
    scanSaturator (scan, "subSaturator", e.subSaturator);
    scan.check ("subGain", e.subGain);
    // Each ring is a container of its own, so the outer index goes into the name here and checkAll
    // adds the inner one, as in latencyRings[0][5].
    for (size_t r = 0; r < e.latencyRings.rings.size(); ++r)
        scan.checkAll ("latencyRings[" + std::to_string (r) + "]", e.latencyRings.rings[r]);
    scanSmoother (scan, "velocityGain", e.velocityGain);
    scanSmoother (scan, "wheel", e.wheel);
    scan.checkAll ("modulationDepths", e.modulationDepths);
    scan.checkAll ("modulationOffsets", e.modulationOffsets);
    scan.check ("grindGain", e.grindGain);
    scanEnvelope (scan, "ampEnvelope", e.ampEnvelope);
    scanEnvelope (scan, "subEnvelope", e.subEnvelope);
    scanEnvelope (scan, "modEnvelope", e.modEnvelope);
    scan.check ("lfo.phase", e.lfo.phase);
    scan.check ("lfo.value", e.lfo.value);
    scan.check ("bendSemitones", e.bendSemitones);
    scan.check ("dropEnvelope", e.dropEnvelope);
    scan.check ("dropPhase", e.dropPhase);
    {
        // The grind lanes' voice state: rings, filter and shaper memories.
        const auto& st = e.grindLanes.state;
        // The pointer carries no length, so count must match the array passed, or the loop reads
        // past its end. All lanes are checked, without asking how many voices play.
        const auto rows = [&scan] (const std::string& name, const engine::GrindLaneState::Row* r, int count)
        {
            for (int i = 0; i < count; ++i)
                for (int lane = 0; lane < engine::GrindLaneState::laneCount; ++lane)
                    scan.check (name + "[" + std::to_string (i) + "][" + std::to_string (lane) + "]", r[i][lane]);
        };
        // Both stages must have the same type for this braced list to compile.
        for (const auto& [stageName, stage] : { std::pair { "outer", &st.outer }, std::pair { "inner", &st.inner } })
        {
            // The counts repeat the sizes of the arrays: two history lengths for up and odd, a
            // separate length for even. They must change together with the engine's declarations.
            rows (std::string ("grindLanes.") + stageName + ".up", stage->up, 2 * engine::GrindLaneState::historyLength);
            rows (std::string ("grindLanes.") + stageName + ".odd", stage->odd, 2 * engine::GrindLaneState::historyLength);
            rows (std::string ("grindLanes.") + stageName + ".even", stage->even, engine::GrindLaneState::evenLength);
        }
        // While one voice plays, its rings live in the plain copies.
        for (const auto& [copyName, copy] : { std::pair { "outerSingle", &st.outerSingle }, std::pair { "innerSingle", &st.innerSingle } })
        {
            // The copies and the lane rings above are both scanned, whichever set is in use, so a
            // subnormal left in the idle set is a hit too.
            scan.checkAll (std::string ("grindLanes.") + copyName + ".up", copy->up);
            scan.checkAll (std::string ("grindLanes.") + copyName + ".odd", copy->odd);
        }
        // A single Row is passed by address as an array of one, so its first index is 0, as in
        // grindLanes.driveInput[0][0].
        rows ("grindLanes.driveInput", &st.driveInput, 1);
        rows ("grindLanes.driveIntegral", &st.driveIntegral, 1);
        rows ("grindLanes.resonantState1", &st.resonantState1, 1);
        rows ("grindLanes.resonantState2", &st.resonantState2, 1);
        rows ("grindLanes.butterworthState1", &st.butterworthState1, 1);
        rows ("grindLanes.butterworthState2", &st.butterworthState2, 1);
        rows ("grindLanes.shaperInput", &st.shaperInput, 1);
        rows ("grindLanes.shaperIntegral", &st.shaperIntegral, 1);
    }
    scan.check ("knockPitchEnvelope", e.knockPitchEnvelope);
    scan.check ("knockPhase", e.knockPhase);
    scan.check ("knockLevel", e.knockLevel);
    scan.check ("cutoffHz", e.cutoffHz);
    scan.check ("delayedAmpEnvelope", e.delayedAmpEnvelope);
    scan.check ("delayedSubEnvelope", e.delayedSubEnvelope);
    scanSmoother (scan, "cleanupSmoother", e.cleanupSmoother);
    scan.check ("cleanupCutoff", e.cleanupCutoff);
    // Checked over the whole container, not just around a current read or write position.
    scan.checkAll ("chorusLineLeft", e.chorusLineLeft);
    scan.checkAll ("chorusLineRight", e.chorusLineRight);
    scan.check ("chorusPhase", e.chorusPhase);
    scan.checkAll ("haasLine", e.haasLine);
    for (size_t c = 0; c < e.softClippers.size(); ++c)
        scanSaturator (scan, "softClippers[" + std::to_string (c) + "]", e.softClippers[c]);
    scan.check ("outputGain", e.outputGain);
    scanSmoother (scan, "tiltNote", e.tiltNote);
    // The names stand in the order of the checks above.
    return scan.found;
}
} // namespace velkhorn::test

// Built and linked against velkhorn_engine alone, with no JUCE target and no
// JUCE include path, so a JUCE include or symbol anywhere in the engine fails
// this build. Run, it plays one note through the whole engine and fails unless
// the output is finite and sounds.
#include "processor/engine/SynthEngine.h"
#include "processor/engine/grind/WavetableBank.h"

#include <cmath>
#include <cstdio>
#include <memory>

using namespace velkhorn::engine;

int main()
{
    constexpr double rate = 48000.0;

    WavetableBank bank;
    bank.build();
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare (rate);
    engine->wavetableReader.bank = &bank;

    ParameterSnapshot parameters {};
    parameters.uniVoices = 1.0f;
    parameters.cutoffSemis = 24.0f;
    parameters.ampSustain = 100.0f;
    parameters.ampAttack = 1.0f;
    parameters.ampRelease = 60.0f;
    parameters.subLevel = -6.0f;
    parameters.grindLevel = 0.0f;
    parameters.outTrim = -6.0f;

    SmootherBank smoothers {};
    prepareSmoothers (smoothers, rate, parameters);
    engine->beginBlock (parameters, 120.0);
    setSmootherTargets (smoothers, parameters);

    engine->noteOn (45, 100);
    double sumOfSquares = 0.0;
    bool finite = true;
    SmoothedValues smoothed {};
    constexpr int length = 4800;
    for (int i = 0; i < length; ++i)
    {
        stepSmoothers (smoothers, smoothed);
        const auto frame = engine->renderSample (smoothed);
        finite = finite && std::isfinite (frame.mainLeft) && std::isfinite (frame.mainRight);
        sumOfSquares += frame.mainLeft * frame.mainLeft;
    }

    const double rms = std::sqrt (sumOfSquares / length);
    std::printf ("engine without JUCE: RMS %.4f over %d samples\n", rms, length);
    if (! finite || ! (rms > 1.0e-3))
    {
        std::printf ("FAILED: the output is %s\n", finite ? "silent" : "not finite");
        return 1;
    }
    return 0;
}

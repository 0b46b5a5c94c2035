/*
 * Evaluates the modulation matrix for one sample in plain doubles and supplies the glide and
 * damping coefficients. The matrix arithmetic lives in the header's template, so applyModulation
 * only packs depths, bases, sources and pitch into its inputs and unpacks the targets.
 */
#include "processor/engine/modulation/ModulationMatrix.h"

#include "processor/engine/blocks/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

namespace velkhorn::engine
{
double glideCoefficientFor (double timeMs, double sampleRate) noexcept
{
    // The glide is a one-pole step toward the note, timed as the smoothers are.
    return ParameterSmoother::coefficientFor (sampleRate, timeMs);
}

double resonanceDamping (double q) noexcept
{
    const double open = 1.0 - q;
    const double q2 = q * q, q4 = q2 * q2;
    // The damping falls from 2 at q = 0 to -0.06 at q = 1; at 0.9 it is already negative, 0.02 -
    // 0.0258 = -0.0058.
    return 2.0 * open * open - 0.06 * (q4 * q4);
}

ModulationResult applyModulation (const double* depths, const ModulationBases& bases,
                                  const ModulationSources& sources, double pitch, double sampleRate) noexcept
{
    // A new cache holds a NaN note, which equals nothing, so this overload converts afresh on each
    // call, with noteToHz since quick starts false.
    NoteToHzCache cutoffHzOfNote;
    return applyModulation (depths, bases, sources, pitch, sampleRate, cutoffHzOfNote);
}

ModulationResult applyModulation (const double* depths, const ModulationBases& bases, const ModulationSources& sources,
                                  double pitch, double sampleRate, NoteToHzCache& cutoffHzOfNote) noexcept
{
    ModulationInputs<double> in;
    // The caller's array must hold all twelve depths, ordered source x 4 + target.
    std::copy (depths, depths + modulationDepthCount, in.depths);
    in.cutoffSemis = bases.cutoffSemis;
    in.keytrack = bases.keytrack;
    in.resonance = bases.resonance;
    in.position = bases.position;
    in.driveDb = bases.driveDb;
    in.lfo = sources.lfo;
    in.envelope = sources.envelope;
    in.wheel = sources.wheel;
    in.pitch = pitch;
    // The cache goes in by reference, so the note converted here is still there for the caller's
    // next sample.
    const auto t = formulas::modulationTargets<ScalarMaths> (in, sampleRate, cutoffHzOfNote);

    ModulationResult r;
    r.cutoffNote = t.cutoffNote;
    r.cutoffHz = t.cutoffHz;
    r.position = t.position;
    r.resonance = t.resonance;
    r.driveDb = t.driveDb;
    std::copy (t.offsets, t.offsets + 4, r.offsets);
    return r;
}

} // namespace velkhorn::engine

#include "processor/engine/modulation/ModulationMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkhorn::engine
{
namespace
{
using std::numbers::ln10;

double clampFinite (double x, double low, double high) noexcept
{
    // A value that is not a number lands on the low end rather than passing through.
    return x >= low ? (x <= high ? x : high) : low;
}
} // namespace

double noteToHz (double note) noexcept
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

double glideCoefficientFor (double timeMs, double sampleRate) noexcept
{
    if (! (timeMs > 0.0) || ! (sampleRate > 0.0))
        return 1.0;
    return 1.0 - std::exp (-1.0 / ((timeMs * 0.001 / ln10) * sampleRate));
}

double resonanceDamping (double q) noexcept
{
    const double open = 1.0 - q;
    const double q2 = q * q, q4 = q2 * q2;
    return 2.0 * open * open - 0.06 * (q4 * q4);
}

ModulationResult applyModulation (const double* depths, const ModulationBases& bases,
                                  const ModulationSources& sources, double pitch, double sampleRate) noexcept
{
    NoteToHzCache cutoffHzOfNote;
    return applyModulation (depths, bases, sources, pitch, sampleRate, cutoffHzOfNote);
}

ModulationResult applyModulation (const double* depths, const ModulationBases& bases, const ModulationSources& sources,
                                  double pitch, double sampleRate, NoteToHzCache& cutoffHzOfNote) noexcept
{
    ModulationResult r;
    const double l = sources.lfo, e = sources.envelope, w = sources.wheel;
    const auto depth = [depths] (int source, int target) { return depths[source * 4 + target]; };

    // Each sum is added left to right in one fixed order, so renders repeat bit for bit.
    const double tracked = bases.keytrack * pitch + (1.0 - bases.keytrack) * 36.0;
    const double cutoffNote = bases.cutoffSemis + tracked + depth (envelopeSource, cutoffTarget) * e
                            + depth (lfoSource, cutoffTarget) * l + depth (wheelSource, cutoffTarget) * w;
    r.cutoffNote = clampFinite (cutoffNote, tracked - 12.0, tracked + 60.0);

    const double top = 0.45 * sampleRate;
    const double bottom = std::min (10.0, top);
    r.cutoffHz = clampFinite (cutoffHzOfNote (r.cutoffNote), bottom, top);

    const double position = bases.position + depth (wheelSource, positionTarget) * w
                          + depth (envelopeSource, positionTarget) * e + depth (lfoSource, positionTarget) * l;
    r.position = clampFinite (position, 0.0, 1.0);
    r.offsets[positionTarget] = r.position - bases.position;

    // The offset shown on the cutoff knob stays within the control's own range.
    const double cutoffControl = bases.cutoffSemis + depth (lfoSource, cutoffTarget) * l
                               + depth (envelopeSource, cutoffTarget) * e + depth (wheelSource, cutoffTarget) * w;
    r.offsets[cutoffTarget] = clampFinite (cutoffControl, -12.0, 60.0) - bases.cutoffSemis;

    const double resonance = bases.resonance + depth (lfoSource, resonanceTarget) * l
                           + depth (envelopeSource, resonanceTarget) * e + depth (wheelSource, resonanceTarget) * w;
    r.resonance = clampFinite (resonance, 0.0, 1.0);
    r.offsets[resonanceTarget] = r.resonance - bases.resonance;

    const double drive = bases.driveDb + 36.0 * (depth (lfoSource, driveTarget) * l
                                                 + depth (envelopeSource, driveTarget) * e
                                                 + depth (wheelSource, driveTarget) * w);
    r.driveDb = clampFinite (drive, 0.0, 36.0);
    r.offsets[driveTarget] = (r.driveDb - bases.driveDb) / 36.0;

    return r;
}

} // namespace velkhorn::engine

#pragma once

// The literal one-voice-at-a-time grind voices: every part of a voice (the
// half-band stages, the driven four-pole filter, the shaper) written plainly
// from its description, operation by operation, without lanes, fused
// products or shared divisions. They are the oracle that the shipped kernels
// are held to (ReferenceRenderer.h) and the subject of the voice parts' own
// tests; the product never links them.

#include "processor/engine/blocks/HalfbandStage.h"
#include "processor/engine/blocks/SvfSection.h"
#include "processor/engine/grind/Shaper.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velkhorn::reference
{
/** y = n tanh(g u) with first-order antiderivative anti-aliasing, n = 1 / tanh(g) (or 1 with a
    fixed scale); F(u) = (log1p(exp(-2|gu|)) + |gu| - ln 2) n / g; midpoint tanh when successive
    inputs differ by less than 1e-6. */
struct LogCoshSaturator
{
    int fixedScale = 0;
    double gain = 1.0;
    double normalisation = 1.3130352854993315;
    double previousInput = 0.0;
    double previousAntiderivative = 0.0;

    void setGain (double g) noexcept;
    double process (double u) noexcept;
    void clear() noexcept;
    double antiderivative (double u) const noexcept;
};

/** A two-pole state-variable section in trapezoidal form, g = tan(pi fc / rate), damping R,
    h = 1 / (g^2 + R g + 1); with `newton`, two Newton steps on
    hp + R b + u b^3 / (1 + b^2) + lp = v_in. */
struct SvfSection : engine::SvfSection
{
    inline Outputs process (double input) noexcept;
    double processLowPass (double input) noexcept { return process (input).lowPass; }
};

/** One factor-2 half-band stage: interpolation (x[n - 24] and 2 sum h_j x[n - j]) and
    decimation (half the even result of 24 calls ago plus sum h_j odd[1 + j calls ago]). */
struct HalfbandStage : engine::HalfbandStage
{
    struct Pair
    {
        double even;
        double odd;
    };

    Pair interpolate (double x) noexcept;
    double decimate (double even, double odd) noexcept;
};

/** The curve f of a shaper flavour (0 Clip, 1 Tanh, 2 Sine Fold, 3 Linear Fold, 4 Cubic; any
    other passes v) and its antiderivative F (the level factors are the product's table). */
double shaperCurve (int curve, double v) noexcept;
double shaperAntiderivative (int curve, double v) noexcept;

/** The voice filter: input drive, resonant section (damping 2 (1 - r)^2 - 0.06 r^8, with its
    Newton solve), Butterworth section; the cutoff held within [min(10, 0.45 fs), 0.45 fs]. */
struct VoiceFilter
{
    double dampingScale = 2.0;
    double dampingExponent = 2.0;
    double resonanceDip = 0.06;
    double resonanceDipExponent = 8.0;
    SvfSection section1;
    SvfSection section2;
    LogCoshSaturator inputDrive {};
    double sampleRate = 96000.0;
    double cutoffHz = 1000.0;
    double damping = 2.0;

    void prepare (double baseRate) noexcept;
    void setCutoff (double hz, double baseRate) noexcept;
    void setResonance (double resonance) noexcept;
    void setDriveGain (double gain) noexcept { inputDrive.setGain (gain); }
    void updateSections() noexcept;
    double tick (double x) noexcept { return section2.processLowPass (section1.processLowPass (inputDrive.process (x))); }
    void clear() noexcept
    {
        section1.clear();
        section2.clear();
        inputDrive.clear();
    }
};

/** The shaper: y = (1 - mix) x + mix g(preGain x), g(v) = f(v + bias) - f(bias), through the
    difference quotient of its antiderivative (midpoint below a step of 1e-7). */
struct Shaper : engine::Shaper
{
    void setCurve (engine::ShaperCurve newCurve) noexcept;
    void setDriveGain (double gain) noexcept;
    void setDriveDecibels (double decibels) noexcept;
    void setBias (double newBias) noexcept;
    void setMix (double newMix) noexcept;
    double tick (double x) noexcept;

private:
    double shaped (double v) const noexcept;
    double shapedIntegral (double v) const noexcept;
};

/** A voice's filter and shaper at four times the rate between two half-band stages: 72
    base-rate samples of latency. */
struct Oversampler
{
    static constexpr int latencySamples = 72;

    HalfbandStage outer;
    HalfbandStage inner;
    VoiceFilter filter;
    Shaper shaper;

    double process (double x) noexcept
    {
        return processWith (x, [this] (double s) { return shaper.tick (filter.tick (s)); });
    }

    /** The same chain around any stage at the 4x rate (a pass-through measures the stages). */
    template <typename Stage>
    double processWith (double x, Stage&& stage) noexcept
    {
        const auto up = outer.interpolate (x);
        const double even = processInnerWith (up.even, stage);
        const double odd = processInnerWith (up.odd, stage);
        return outer.decimate (even, odd);
    }

    template <typename Stage>
    double processInnerWith (double x, Stage&& stage) noexcept
    {
        const auto up = inner.interpolate (x);
        const double even = stage (up.even);
        const double odd = stage (up.odd);
        return inner.decimate (even, odd);
    }

    void prepare (double baseRate) noexcept
    {
        outer.fir.design();
        outer.clear();
        inner.fir.design();
        filter.prepare (baseRate);
        inner.clear();
        shaper.clear();
    }

    void clear() noexcept
    {
        outer.clear();
        inner.clear();
        filter.clear();
        shaper.clear();
    }
};

/** One literal tick of any section record with the fields of SvfSection (the reference's own,
    or the product's cleanup sections, which the reference engine steps this way). */
template <class Section>
typename Section::Outputs processSection (Section& section, double input) noexcept
{
    const double g = section.coefficient;
    const double r = section.damping;
    const double s1 = section.state1;
    const double s2 = section.state2;

    double hp = (input - (r + g) * s1 - s2) * section.normaliser;

    if (section.newton)
    {
        for (int step = 0; step < 2; ++step)
        {
            const double b = g * hp + s1;
            const double w = b * b;
            const double a = 1.0 / (1.0 + w);
            const double residual = hp - input + r * b + section.saturation * w * b * a + g * b + s2;
            const double slope = 1.0 + g * (r + section.saturation * w * (w + 3.0) * (a * a)) + g * g;
            hp = hp - residual / std::max (slope, 1.0e-6);
        }
    }

    const double bp = g * hp + s1;
    const double lp = g * bp + s2;
    section.state1 = g * hp + bp;
    section.state2 = g * bp + lp;
    section.bandPass = bp;
    return { hp, bp, lp };
}

inline SvfSection::Outputs SvfSection::process (double input) noexcept
{
    return processSection (*this, input);
}
} // namespace velkhorn::reference

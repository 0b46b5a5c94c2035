#pragma once

#include "processor/meterfeed/MeterSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velkhorn::ui
{

/** A glowing, slowly fading waveform trail drawn under a section: a sharp trace of the
    newest scope block over a blurred glow that keeps the older traces.

    Three ARGB images as wide as the area and 32 rows taller (the glow may run below the
    area): each frame the trace is stroked thin and bright into the core image and wide
    and faint into the scratch image; both lose their top 22 and bottom 32 rows along a
    smoothstep; the old glow, decayed by 224/255, is added to the new pass, which is then
    box-blurred twice (radius 2, horizontally then vertically, by running sums) and
    becomes the glow. So glow = blur (blur (pass + 224/255 x glow)): an old trace loses
    about 12 % a frame (to about 2 % after a second at 30 frames a second) while it
    spreads. All pixel work stays within the rows that hold glow, and advance reports
    when nothing drawn has changed so that the owner can stop repainting.

    No images until the first setBounds; a change of the area's size starts afresh, a
    move keeps the glow. Message thread only. */
class WaveGlow
{
public:
    using Trace = std::array<float, MeterSnapshot::scopePoints>;

    WaveGlow (juce::Colour traceColour, float traceStrength);
    ~WaveGlow();

    /** The drawing area in the owning section's coordinates. */
    void setBounds (juce::Rectangle<int> newArea);

    /** Draws the trace into the glow; false only when the glow was empty before and is
        empty now (largest alpha below 2), so there is nothing to repaint. The owner
        repaints the area and the padBelow rows under it otherwise. */
    bool advance (const Trace& trace);

    /** The glow and then the sharp trace over the area and the rows below it. */
    void draw (juce::Graphics& g) const;

    juce::Rectangle<int> getArea() const noexcept { return area; }
    const juce::Image& getGlowImage() const noexcept { return glow; }
    const juce::Image& getCoreImage() const noexcept { return core; }
    int getMaxAlpha() const noexcept { return maxAlpha; }
    /** The glow rows that hold any alpha: [start, end). */
    juce::Range<int> getOccupiedRows() const noexcept { return { occupiedStart, occupiedEnd }; }
    /** The multiplier of each image row, 0..255. */
    const std::vector<uint8_t>& getFadeMask() const noexcept { return fadeMask; }

    static constexpr int padBelow = 32;
    static constexpr int fadeInRows = 22;
    static constexpr int fadeOutRows = 32;
    static constexpr int blurRadius = 2;
    static constexpr int decayPer255 = 224;
    /** Traces quieter than this draw nothing. */
    static constexpr float silentPeak = 0.0001f;

private:
    void drawTrace (juce::Graphics& g, bool coreTrace);
    void applyFadeMask (juce::Image& image) const;
    /** Blurs the rows [firstRow, endRow) of source into destination; a vertical pass
        touches radius more rows on each side and widens the range to them. */
    void boxBlurPass (const juce::Image& source, juce::Image& destination, int radius, bool horizontal, int& firstRow,
                      int& endRow);

    juce::Colour colour;
    float strength;
    juce::Rectangle<int> area;
    juce::Image glow;
    juce::Image scratch;
    juce::Image core;
    std::vector<uint8_t> fadeMask;
    // Window sums of the blur, four per pixel column (one per byte).
    std::vector<uint16_t> columnSums;
    int padTop = 0;
    int padBottom = 0;
    int fadeTop = 0;
    int fadeBottom = 0;
    int occupiedStart = 0;
    int occupiedEnd = 0;
    int padScale = 1;
    int maxAlpha = 0;
    bool wasEmpty = true;

    // The current frame's trace as a path across the image, its peak, and the image rows
    // its strokes can touch (empty for a silent frame).
    juce::Path tracePath;
    float tracePeak = 0.0f;
    juce::Range<int> traceRows;
};

} // namespace velkhorn::ui

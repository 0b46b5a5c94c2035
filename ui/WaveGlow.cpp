#include "ui/WaveGlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velkhorn::ui
{

namespace
{
constexpr int bytesPerPixel = 4;
constexpr int alphaByte = juce::PixelARGB::indexA;

/** 255 x smoothstep (t), to the nearest integer. */
uint8_t smoothstep255 (double t)
{
    return (uint8_t) std::lround (255.0 * t * t * (3.0 - 2.0 * t));
}

void clearImage (juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        std::memset (pixels.getLinePointer (y), 0, (size_t) (pixels.width * bytesPerPixel));
}

/** The largest alpha of one image row. */
int rowMaxAlpha (const juce::Image::BitmapData& pixels, int y)
{
    const auto* p = pixels.getLinePointer (y) + alphaByte;
    int largest = 0;
    for (int x = 0; x < pixels.width; ++x, p += bytesPerPixel)
        largest = std::max (largest, (int) *p);
    return largest;
}
} // namespace

WaveGlow::WaveGlow (juce::Colour traceColour, float traceStrength) : colour (traceColour), strength (traceStrength)
{
}

WaveGlow::~WaveGlow() = default;

void WaveGlow::setBounds (juce::Rectangle<int> newArea)
{
    area = newArea;
    padScale = 1;
    const int width = std::max (area.getWidth(), 1);
    const int height = std::max (area.getHeight(), 1) + padBelow;

    if (glow.isValid() && glow.getWidth() == width && glow.getHeight() == height && padTop == 0
        && padBottom == padBelow && fadeTop == fadeInRows && fadeBottom == fadeOutRows)
        return;

    padTop = 0;
    padBottom = padBelow;
    fadeTop = fadeInRows;
    fadeBottom = fadeOutRows;
    for (auto* image : { &glow, &scratch, &core })
        *image = juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    occupiedStart = occupiedEnd = 0;
    maxAlpha = 0;

    // Rows fade in over the top fadeTop rows and out over the bottom fadeBottom rows;
    // the first and the last row are 0.
    fadeMask.assign ((size_t) height, 255);
    for (int i = 0; i < height; ++i)
    {
        const int d = height - 1 - i;
        const uint8_t bottom = d < fadeBottom ? smoothstep255 ((double) d / fadeBottom) : (uint8_t) 255;
        const uint8_t top = i < fadeTop ? smoothstep255 ((double) i / fadeTop) : (uint8_t) 255;
        fadeMask[(size_t) i] = std::min (bottom, top);
    }
}

bool WaveGlow::advance (const Trace& trace)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return false;

    const int iw = glow.isValid() ? glow.getWidth() : 0;
    const int ih = glow.isValid() ? glow.getHeight() : 0;
    const float centreY = (float) (ih - padTop - padBottom) * 0.5f + (float) padTop;
    const float amplitude = (float) (ih - padBottom - padTop) * strength;

    tracePeak = 0.0f;
    for (const float v : trace)
        tracePeak = std::max (tracePeak, std::abs (v));

    if (glow.isValid())
    {
        if (tracePeak >= silentPeak)
        {
            // Positive values go up; a value that is not a number lies on the centre line.
            const float step = (float) iw / (float) (trace.size() - 1);
            tracePath.clear();
            for (size_t i = 0; i < trace.size(); ++i)
            {
                const float v = std::isfinite (trace[i]) ? trace[i] : 0.0f;
                const juce::Point<float> point (step * (float) i, centreY - v * amplitude);
                if (i == 0)
                    tracePath.startNewSubPath (point);
                else
                    tracePath.lineTo (point);
            }
        }

        clearImage (core);
        clearImage (scratch);
        {
            juce::Graphics g (core);
            drawTrace (g, true);
        }
        {
            juce::Graphics g (scratch);
            drawTrace (g, false);
        }
        applyFadeMask (core);
        applyFadeMask (scratch);

        int s = 0, e = 0;
        {
            const juce::Image::BitmapData pass (scratch, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < ih; ++y)
            {
                if (rowMaxAlpha (pass, y) > 0)
                {
                    if (e == 0)
                        s = y;
                    e = y + 1;
                }
            }
        }

        const int previousStart = std::max (occupiedStart, 0);
        const int previousEnd = std::min (occupiedEnd, ih);
        if (occupiedEnd > occupiedStart)
        {
            if (e > s)
            {
                s = std::min (s, occupiedStart);
                e = std::max (e, occupiedEnd);
            }
            else
            {
                s = occupiedStart;
                e = occupiedEnd;
            }
        }

        if (e <= s)
        {
            maxAlpha = 0;
            occupiedStart = occupiedEnd = 0;
        }
        else
        {
            {
                // The old glow, decayed, joins the new pass.
                const juce::Image::BitmapData old (glow, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData pass (scratch, juce::Image::BitmapData::readWrite);
                const int rowBytes = iw * bytesPerPixel;
                for (int y = previousStart; y < previousEnd; ++y)
                {
                    const auto* from = old.getLinePointer (y);
                    auto* to = pass.getLinePointer (y);
                    for (int i = 0; i < rowBytes; ++i)
                        to[i] = (uint8_t) std::min (255, to[i] + from[i] * decayPer255 / 255);
                }
            }

            for (int repeat = 0; repeat < 2; ++repeat)
            {
                boxBlurPass (scratch, glow, blurRadius, true, s, e);
                boxBlurPass (glow, scratch, blurRadius, false, s, e);
            }
            std::swap (glow, scratch);

            const juce::Image::BitmapData result (glow, juce::Image::BitmapData::readOnly);
            maxAlpha = 0;
            occupiedStart = occupiedEnd = 0;
            for (int y = s; y < e; ++y)
            {
                const int rowAlpha = rowMaxAlpha (result, y);
                if (rowAlpha > 0)
                {
                    if (occupiedEnd == 0)
                        occupiedStart = y;
                    occupiedEnd = y + 1;
                    maxAlpha = std::max (maxAlpha, rowAlpha);
                }
            }
        }
    }

    const bool nowEmpty = maxAlpha < 2;
    const bool changed = ! (wasEmpty && nowEmpty);
    wasEmpty = nowEmpty;
    return changed;
}

void WaveGlow::drawTrace (juce::Graphics& g, bool coreTrace)
{
    if (tracePeak < silentPeak)
        return;

    const juce::PathStrokeType stroke (coreTrace ? 1.1f : 3.0f, juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);
    g.setColour (coreTrace ? colour.interpolatedWith (juce::Colours::white, 0.7f).withAlpha ((juce::uint8) 0xf2)
                           : colour.withAlpha ((juce::uint8) 0x29));
    g.strokePath (tracePath, stroke);
}

void WaveGlow::applyFadeMask (juce::Image& image) const
{
    if (fadeTop == 0 && fadeBottom == 0)
        return;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const int rowBytes = pixels.width * bytesPerPixel;
    for (int y = 0; y < pixels.height && y < (int) fadeMask.size(); ++y)
    {
        const int m = fadeMask[(size_t) y];
        if (m == 255)
            continue;
        auto* p = pixels.getLinePointer (y);
        for (int i = 0; i < rowBytes; ++i)
            p[i] = (uint8_t) ((m * p[i] + 127) / 255);
    }
}

void WaveGlow::boxBlurPass (const juce::Image& source, juce::Image& destination, int radius, bool horizontal,
                            int& firstRow, int& endRow)
{
    const int r = std::max (radius, 0);
    const int k = (2 * r + 65536) / (2 * r + 1);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (destination, juce::Image::BitmapData::readWrite);
    const int width = from.width;
    const int height = from.height;
    auto out = [k] (int sum) { return (uint8_t) std::min (255, (int) (((int64_t) sum * k) >> 16)); };

    if (horizontal)
    {
        for (int y = std::max (firstRow, 0); y < std::min (endRow, height); ++y)
        {
            const auto* src = from.getLinePointer (y);
            auto* dst = to.getLinePointer (y);
            auto at = [src, width] (int x, int c) { return (int) src[std::clamp (x, 0, width - 1) * bytesPerPixel + c]; };

            int sums[bytesPerPixel] {};
            for (int c = 0; c < bytesPerPixel; ++c)
                for (int x = -r; x <= r; ++x)
                    sums[c] += at (x, c);

            for (int x = 0; x < width; ++x)
            {
                for (int c = 0; c < bytesPerPixel; ++c)
                {
                    dst[x * bytesPerPixel + c] = out (sums[c]);
                    sums[c] += at (x + r + 1, c) - at (x - r, c);
                }
            }
        }
        return;
    }

    const int start = std::max (firstRow - r, 0);
    const int end = std::min (endRow + r, height);
    firstRow = start;
    endRow = end;
    if (start >= end)
        return;

    const int rowBytes = width * bytesPerPixel;
    if ((int) columnSums.size() < rowBytes)
        columnSums.resize ((size_t) rowBytes);
    auto row = [&from, height] (int y) { return from.getLinePointer (std::clamp (y, 0, height - 1)); };

    std::fill (columnSums.begin(), columnSums.begin() + rowBytes, 0);
    for (int y = start - r; y <= start + r; ++y)
    {
        const auto* src = row (y);
        for (int i = 0; i < rowBytes; ++i)
            columnSums[(size_t) i] += src[i];
    }

    for (int y = start; y < end; ++y)
    {
        auto* dst = to.getLinePointer (y);
        const auto* entering = row (y + r + 1);
        const auto* leaving = row (y - r);
        for (int i = 0; i < rowBytes; ++i)
        {
            dst[i] = out (columnSums[(size_t) i]);
            columnSums[(size_t) i] += entering[i] - leaving[i];
        }
    }
}

void WaveGlow::draw (juce::Graphics& g) const
{
    if (! glow.isValid() || maxAlpha < 2)
        return;

    const juce::Rectangle<int> target (area.getX(), area.getY() - padTop * padScale, area.getWidth(),
                                       area.getHeight() + (padTop + padBottom) * padScale);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (glow, target.toFloat());
    g.setOpacity (1.0f);
    g.drawImage (core, target.toFloat());
}

} // namespace velkhorn::ui

#include "ui/WaveGlow.h"

#include "ui/FreshAnalysis.h"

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

// The blur's row loops. Each is built twice, for AVX2 and for the baseline instruction
// set, and the AVX2 build is used where the processor has it.
[[gnu::always_inline]] inline void addBytesLoop (uint16_t* sums, const uint8_t* bytes, int from, int to)
{
    for (int i = from; i < to; ++i)
        sums[i] = (uint16_t) (sums[i] + bytes[i]);
}

[[gnu::always_inline]] inline void slideSumsLoop (uint16_t* sums, const uint8_t* entering, const uint8_t* leaving,
                                                  int count)
{
    for (int i = 0; i < count; ++i)
        sums[i] = (uint16_t) (sums[i] + entering[i] - leaving[i]);
}

// sum x k >> 16 for every sum. With k = (2r + 65536) / (2r + 1) and a sum of at most
// 255 (2r + 1) bytes that is below 256 for every radius up to 128.
[[gnu::always_inline]] inline void writeMeansLoop (uint8_t* dst, const uint16_t* sums, int from, int to, uint16_t k)
{
    for (int i = from; i < to; ++i)
        dst[i] = (uint8_t) (((uint32_t) sums[i] * k) >> 16);
}

struct BlurLoops
{
    void (*addBytes) (uint16_t*, const uint8_t*, int, int);
    void (*slideSums) (uint16_t*, const uint8_t*, const uint8_t*, int);
    void (*writeMeans) (uint8_t*, const uint16_t*, int, int, uint16_t);
};

[[gnu::target ("avx2")]] void addBytesAvx2 (uint16_t* sums, const uint8_t* bytes, int from, int to)
{
    addBytesLoop (sums, bytes, from, to);
}
[[gnu::target ("avx2")]] void slideSumsAvx2 (uint16_t* sums, const uint8_t* entering, const uint8_t* leaving, int count)
{
    slideSumsLoop (sums, entering, leaving, count);
}
[[gnu::target ("avx2")]] void writeMeansAvx2 (uint8_t* dst, const uint16_t* sums, int from, int to, uint16_t k)
{
    writeMeansLoop (dst, sums, from, to, k);
}

const BlurLoops& blurLoops()
{
    static const BlurLoops loops = __builtin_cpu_supports ("avx2")
                                       ? BlurLoops { addBytesAvx2, slideSumsAvx2, writeMeansAvx2 }
                                       : BlurLoops { addBytesLoop, slideSumsLoop, writeMeansLoop };
    return loops;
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
    traceRows = {};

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
                const float v = finiteOr (trace[i], 0.0f);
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

        // The rows with any alpha in the new pass; nothing is drawn outside the strokes'
        // bounds, so only those rows are looked at.
        traceRows = {};
        if (tracePeak >= silentPeak)
        {
            const auto bounds = tracePath.getBounds().expanded (0.0f, 3.0f);
            traceRows = { (int) std::clamp (std::floor (bounds.getY()), 0.0f, (float) ih),
                          (int) std::clamp (std::ceil (bounds.getBottom()), 0.0f, (float) ih) };
        }
        int s = 0, e = 0;
        {
            const juce::Image::BitmapData pass (scratch, juce::Image::BitmapData::readOnly);
            for (int y = traceRows.getStart(); y < traceRows.getEnd(); ++y)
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
    // Window sums of at most 255 x 257 bytes fit the 16-bit sums.
    const int r = std::clamp (radius, 0, 128);
    // sum x k >> 16 is the window's mean, rounded a little up so that a window of 255s
    // gives 255 (13108 for radius 2). k fits 16 bits from radius 1 on; radius 0 copies.
    const auto k = (uint32_t) ((2 * r + 65536) / (2 * r + 1));
    auto mean = [k] (uint32_t sum) { return (uint8_t) ((sum * k) >> 16); };

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (destination, juce::Image::BitmapData::readWrite);
    const int width = from.width;
    const int height = from.height;
    const int rowBytes = width * bytesPerPixel;
    if ((int) columnSums.size() < rowBytes)
        columnSums.resize ((size_t) rowBytes);
    auto* sums = columnSums.data();
    const auto& loops = blurLoops();

    // The means of a row of sums.
    auto meansOf = [k, r, &loops] (uint8_t* dst, const uint16_t* rowSums, int fromByte, int toByte)
    {
        if (r == 0)
            std::copy (rowSums + fromByte, rowSums + toByte, dst + fromByte);
        else
            loops.writeMeans (dst, rowSums, fromByte, toByte, (uint16_t) k);
    };

    if (horizontal)
    {
        // Away from the ends the window needs no clamping: its taps are summed over the
        // whole middle of the row at once. The same sums as a running window, and far
        // quicker at this radius, because they vectorise.
        const int plainFrom = std::min (r, width);
        const int plainTo = std::max (plainFrom, width - r);
        const int plainBytesFrom = plainFrom * bytesPerPixel;
        const int plainBytesTo = plainTo * bytesPerPixel;

        for (int y = std::max (firstRow, 0); y < std::min (endRow, height); ++y)
        {
            const auto* src = from.getLinePointer (y);
            auto* dst = to.getLinePointer (y);

            std::fill (sums + plainBytesFrom, sums + plainBytesTo, (uint16_t) 0);
            for (int tap = -r; tap <= r; ++tap)
                loops.addBytes (sums, src + tap * bytesPerPixel, plainBytesFrom, plainBytesTo);
            meansOf (dst, sums, plainBytesFrom, plainBytesTo);

            auto clampedPixel = [src, width] (int x) { return src + std::clamp (x, 0, width - 1) * bytesPerPixel; };
            auto edgePixel = [&] (int x)
            {
                for (int c = 0; c < bytesPerPixel; ++c)
                {
                    uint32_t sum = 0;
                    for (int tap = -r; tap <= r; ++tap)
                        sum += clampedPixel (x + tap)[c];
                    dst[x * bytesPerPixel + c] = r == 0 ? (uint8_t) sum : mean (sum);
                }
            };
            for (int x = 0; x < plainFrom; ++x)
                edgePixel (x);
            for (int x = plainTo; x < width; ++x)
                edgePixel (x);
        }
        return;
    }

    // Vertical: a running sum down every byte column, rows beyond the ends repeating
    // the end rows.
    const int start = std::max (firstRow - r, 0);
    const int end = std::min (endRow + r, height);
    firstRow = start;
    endRow = end;
    if (start >= end)
        return;

    auto row = [&from, height] (int y) { return from.getLinePointer (std::clamp (y, 0, height - 1)); };

    std::fill (sums, sums + rowBytes, (uint16_t) 0);
    for (int y = start - r; y <= start + r; ++y)
        loops.addBytes (sums, row (y), 0, rowBytes);

    for (int y = start; y < end; ++y)
    {
        meansOf (to.getLinePointer (y), sums, 0, rowBytes);
        loops.slideSums (sums, row (y + r + 1), row (y - r), rowBytes);
    }
}

void WaveGlow::draw (juce::Graphics& g) const
{
    if (! glow.isValid() || maxAlpha < 2)
        return;

    const juce::Rectangle<int> target (area.getX(), area.getY() - padTop * padScale, area.getWidth(),
                                       area.getHeight() + (padTop + padBottom) * padScale);

    // Only the rows that hold glow or the sharp trace have anything to draw: the images
    // are drawn whole, clipped to those rows, which spares blending the empty ones.
    juce::Range<int> rows (occupiedStart, occupiedEnd);
    if (! traceRows.isEmpty())
        rows = rows.getUnionWith (traceRows);
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (target.getX(), target.getY() + rows.getStart() * padScale, target.getWidth(),
                        rows.getLength() * padScale);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (glow, target.toFloat());
    g.setOpacity (1.0f);
    g.drawImage (core, target.toFloat());
}

} // namespace velkhorn::ui

// The glowing trace under a section: its images and fade mask, where the sharp trace
// lies, the decay and blur of every frame checked byte for byte against a plain
// reference of the same sums, when it asks for repaints, and how it keeps or drops its
// glow when its area moves or changes size.
#include "support/GuiTestSupport.h"
#include "ui/Palette.h"
#include "ui/WaveGlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::WaveGlow;
namespace palette = velkhorn::ui::Palette;

constexpr double pi = 3.141592653589793238462643383279502884;

WaveGlow::Trace sineTrace (double periods, double amplitude, double phase = 0.0)
{
    WaveGlow::Trace trace {};
    for (size_t i = 0; i < trace.size(); ++i)
        trace[i] = (float) (amplitude * std::sin (2.0 * pi * periods * (double) i / 1535.0 + phase));
    return trace;
}

const WaveGlow::Trace silence {};

/** An image's bytes, four per pixel, row after row. */
struct Pixels
{
    int width = 0, height = 0;
    std::vector<int> bytes;

    int& at (int x, int y, int c) { return bytes[(size_t) ((y * width + x) * 4 + c)]; }
    int at (int x, int y, int c) const { return bytes[(size_t) ((y * width + x) * 4 + c)]; }

    int rowMaxAlpha (int y) const
    {
        int largest = 0;
        for (int x = 0; x < width; ++x)
            largest = std::max (largest, at (x, y, juce::PixelARGB::indexA));
        return largest;
    }
};

Pixels pixelsOf (const juce::Image& image)
{
    Pixels p { image.getWidth(), image.getHeight(), std::vector<int> ((size_t) (image.getWidth() * image.getHeight() * 4)) };
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 4; ++c)
                p.at (x, y, c) = data.getPixelPointer (x, y)[c];
    return p;
}

/** The box blur of radius 2 summed window by window, edges repeating the edge pixel. */
Pixels blurred (const Pixels& source, bool horizontal)
{
    auto result = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int k = -2; k <= 2; ++k)
                    sum += horizontal ? source.at (std::clamp (x + k, 0, source.width - 1), y, c)
                                      : source.at (x, std::clamp (y + k, 0, source.height - 1), c);
                result.at (x, y, c) = std::min (255, (sum * 13108) >> 16);
            }
    return result;
}

/** The fade multiplier of row i of an image of the given height. */
int fadeOf (int i, int height)
{
    auto smooth = [] (double t) { return (int) std::lround (255.0 * t * t * (3.0 - 2.0 * t)); };
    const int d = height - 1 - i;
    return std::min (d < 32 ? smooth (d / 32.0) : 255, i < 22 ? smooth (i / 22.0) : 255);
}

/** The wide, faint pass of a trace as the glow draws it, with the rows faded. */
Pixels maskedGlowPass (const WaveGlow::Trace& trace, juce::Colour colour, float strength, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    float peak = 0.0f;
    for (const float v : trace)
        peak = std::max (peak, std::abs (v));
    if (peak >= 0.0001f)
    {
        const float centre = (float) (height - 32) * 0.5f;
        const float amplitude = (float) (height - 32) * strength;
        juce::Path path;
        for (size_t i = 0; i < trace.size(); ++i)
        {
            const juce::Point<float> point ((float) width / 1535.0f * (float) i, centre - trace[i] * amplitude);
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        juce::Graphics g (image);
        g.setColour (colour.withAlpha ((juce::uint8) 0x29));
        g.strokePath (path, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    auto pass = pixelsOf (image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                pass.at (x, y, c) = (fadeOf (y, height) * pass.at (x, y, c) + 127) / 255;
    return pass;
}

/** The alpha-weighted mean row of one image column. */
double alphaCentroid (const juce::Image& image, int column)
{
    double weighted = 0.0, total = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const double a = image.getPixelAt (column, y).getAlpha();
        weighted += a * ((double) y + 0.5);
        total += a;
    }
    return total > 0.0 ? weighted / total : -1.0;
}

bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** What the glow draws into a transparent image of the given size. */
juce::Image drawnBy (const WaveGlow& glow, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    glow.draw (g);
    return image;
}

TEST (WaveGlow, HasNothingToDrawUntilItHasAnAreaAndATrace)
{
    WaveGlow glow (palette::blue, 0.17f);
    EXPECT_FALSE (glow.advance (sineTrace (2, 1.0)));
    EXPECT_TRUE (isEmpty (drawnBy (glow, 100, 100)));

    glow.setBounds ({ 0, 0, 400, 200 });
    EXPECT_FALSE (glow.advance (silence));
    EXPECT_EQ (glow.getMaxAlpha(), 0);
    EXPECT_TRUE (isEmpty (drawnBy (glow, 400, 240)));

    // No width or height: nothing to do, images of at least 1 x 33.
    WaveGlow flat (palette::orange, 0.17f);
    flat.setBounds ({ 5, 5, 0, 0 });
    EXPECT_FALSE (flat.advance (sineTrace (2, 1.0)));
    EXPECT_EQ (flat.getGlowImage().getWidth(), 1);
    EXPECT_EQ (flat.getGlowImage().getHeight(), 33);
}

TEST (WaveGlow, ImagesCoverTheAreaAnd32RowsBelowWithRowsFadingAtBothEnds)
{
    WaveGlow glow (palette::blue, 0.17f);
    glow.setBounds ({ 8, 0, 400, 200 });
    for (const auto* image : { &glow.getGlowImage(), &glow.getCoreImage() })
    {
        EXPECT_EQ (image->getWidth(), 400);
        EXPECT_EQ (image->getHeight(), 232);
        EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
    }

    const auto& mask = glow.getFadeMask();
    ASSERT_EQ (mask.size(), 232u);
    struct Row
    {
        int index, value;
    };
    // Top: smoothstep over 22 rows; bottom: over 32 rows; the first and last row 0.
    for (const auto& row : { Row { 0, 0 }, Row { 5, 34 }, Row { 11, 128 }, Row { 22, 255 }, Row { 100, 255 },
                             Row { 199, 255 }, Row { 215, 128 }, Row { 223, 40 }, Row { 231, 0 } })
        EXPECT_EQ (mask[(size_t) row.index], row.value) << row.index;
    for (int i = 0; i < 232; ++i)
        EXPECT_EQ (mask[(size_t) i], fadeOf (i, 232)) << i;
}

TEST (WaveGlow, SharpTraceSwingsAPartOfTheAreaAroundItsMiddle)
{
    // Amplitude 1 at strength 0.17 in an area 200 high: 34 px above and below row 100.
    WaveGlow glow (palette::blue, 0.17f);
    glow.setBounds ({ 0, 0, 400, 200 });
    ASSERT_TRUE (glow.advance (sineTrace (2, 1.0)));
    const auto& core = glow.getCoreImage();

    EXPECT_NEAR (alphaCentroid (core, 50), 66.0, 0.3);  // crest
    EXPECT_NEAR (alphaCentroid (core, 150), 134.0, 0.3); // trough
    EXPECT_NEAR (alphaCentroid (core, 250), 66.0, 0.3);
    EXPECT_NEAR (alphaCentroid (core, 100), 100.0, 1.5); // zero crossing

    // The sharp trace is the colour lifted toward white.
    const auto crest = core.getPixelAt (50, 66);
    const auto lifted = palette::blue.interpolatedWith (juce::Colours::white, 0.7f);
    EXPECT_NEAR (crest.getRed(), lifted.getRed(), 3);
    EXPECT_NEAR (crest.getBlue(), lifted.getBlue(), 3);
}

TEST (WaveGlow, TopAndBottomRowsOfTheSharpTraceAreClearAfterMasking)
{
    // A trace that runs off both ends of the image.
    WaveGlow glow (palette::orange, 0.6f);
    glow.setBounds ({ 0, 0, 300, 100 });
    ASSERT_TRUE (glow.advance (sineTrace (3, 1.6)));
    const auto core = pixelsOf (glow.getCoreImage());
    EXPECT_EQ (core.rowMaxAlpha (0), 0);
    EXPECT_EQ (core.rowMaxAlpha (core.height - 1), 0);
    EXPECT_GT (core.rowMaxAlpha (30), 0);
    EXPECT_GT (core.rowMaxAlpha (core.height - 10), 0);
}

TEST (WaveGlow, EachFrameIsTheTwiceBlurredNewPassOverTheDecayedGlow)
{
    const int width = 240, height = 120 + 32;
    const auto colour = palette::orange;
    WaveGlow glow (colour, 0.17f);
    glow.setBounds ({ 8, 0, width, 120 });

    const WaveGlow::Trace frames[] { sineTrace (2, 0.8), sineTrace (3, 0.5, 1.0), silence, silence, sineTrace (1, 1.0) };
    Pixels expected { width, height, std::vector<int> ((size_t) (width * height * 4), 0) };
    for (size_t f = 0; f < std::size (frames); ++f)
    {
        SCOPED_TRACE (f);
        auto input = maskedGlowPass (frames[f], colour, 0.17f, width, height);
        for (size_t i = 0; i < input.bytes.size(); ++i)
            input.bytes[i] = std::min (255, input.bytes[i] + expected.bytes[i] * 224 / 255);
        expected = blurred (blurred (blurred (blurred (input, true), false), true), false);

        glow.advance (frames[f]);
        const auto actual = pixelsOf (glow.getGlowImage());
        ASSERT_EQ (actual.bytes.size(), expected.bytes.size());
        size_t differences = 0;
        for (size_t i = 0; i < actual.bytes.size(); ++i)
            differences += actual.bytes[i] != expected.bytes[i] ? 1 : 0;
        EXPECT_EQ (differences, 0u);

        int first = -1, last = -1, largest = 0;
        for (int y = 0; y < height; ++y)
            if (const int a = expected.rowMaxAlpha (y); a > 0)
            {
                first = first < 0 ? y : first;
                last = y;
                largest = std::max (largest, a);
            }
        EXPECT_EQ (glow.getMaxAlpha(), largest);
        EXPECT_EQ (glow.getOccupiedRows(), first < 0 ? juce::Range<int> (0, 0) : juce::Range<int> (first, last + 1));
    }
}

TEST (WaveGlow, StopsAskingForRepaintsOnceASilentTraceHasFadedOut)
{
    WaveGlow glow (palette::blue, 0.17f);
    glow.setBounds ({ 8, 0, 400, 88 });
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE (glow.advance (sineTrace (2, 0.9, f)));

    // True while the glow is visible, once more in the frame it becomes empty, then false.
    int frames = 0;
    while (glow.getMaxAlpha() >= 2 && frames < 500)
    {
        EXPECT_TRUE (glow.advance (silence)) << frames;
        ++frames;
    }
    ASSERT_LT (frames, 500);
    EXPECT_GT (frames, 2);
    for (int f = 0; f < 20; ++f)
        EXPECT_FALSE (glow.advance (silence)) << f;
    EXPECT_TRUE (isEmpty (drawnBy (glow, 420, 130)));

    // A trace brings it back.
    EXPECT_TRUE (glow.advance (sineTrace (2, 0.9)));
}

TEST (WaveGlow, DrawsTheGlowAndTheTraceOverItsAreaAndTheRowsBelow)
{
    WaveGlow glow (palette::blue, 0.17f);
    glow.setBounds ({ 20, 10, 400, 200 });
    ASSERT_TRUE (glow.advance (sineTrace (2, 1.0)));
    ASSERT_TRUE (glow.advance (sineTrace (2, 1.0)));

    const auto image = drawnBy (glow, 460, 260);
    {
        juce::Image onSection (juce::Image::RGB, 460, 260, false);
        juce::Graphics g (onSection);
        g.fillAll (palette::sectionBackground);
        g.drawImageAt (image, 0, 0);
        saveScreenshot (onSection, "wave-glow");
    }
    // The crest of the trace at x = 20 + 50, y = 10 + 66, on the boundary of two rows.
    EXPECT_GT ((int) image.getPixelAt (70, 75).getAlpha() + (int) image.getPixelAt (70, 76).getAlpha(), 250);
    EXPECT_LT (image.getPixelAt (70, 60).getAlpha(), 60);
    for (int x = 0; x < 460; ++x)
    {
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        for (int y = 242; y < 260; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    }
    for (int y = 0; y < 260; ++y)
        for (int x : { 0, 19, 420, 459 })
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (WaveGlow, AMoveKeepsTheGlowAndAChangeOfSizeStartsAfresh)
{
    WaveGlow glow (palette::orange, 0.17f);
    glow.setBounds ({ 8, 0, 400, 90 });
    ASSERT_TRUE (glow.advance (sineTrace (2, 1.0)));
    const auto before = pixelsOf (glow.getGlowImage());
    const int maxAlpha = glow.getMaxAlpha();

    glow.setBounds ({ 30, 12, 400, 90 });
    EXPECT_EQ (glow.getArea(), juce::Rectangle<int> (30, 12, 400, 90));
    EXPECT_EQ (pixelsOf (glow.getGlowImage()).bytes, before.bytes);
    EXPECT_EQ (glow.getMaxAlpha(), maxAlpha);

    glow.setBounds ({ 30, 12, 401, 90 });
    EXPECT_EQ (glow.getGlowImage().getWidth(), 401);
    EXPECT_TRUE (isEmpty (glow.getGlowImage()));
    EXPECT_EQ (glow.getMaxAlpha(), 0);
    EXPECT_EQ (glow.getOccupiedRows(), juce::Range<int> (0, 0));
    // The area it last drew is repainted once more, then the glow rests.
    EXPECT_TRUE (glow.advance (silence));
    EXPECT_FALSE (glow.advance (silence));
}
} // namespace

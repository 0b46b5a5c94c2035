// The controls' cached drawings against the same controls drawn directly: at every
// editor scale the editor drawn from the caches must look like the editor drawn without
// them, as crisp, with nothing left from an earlier size.
#include "support/CaseName.h"
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace velkhorn::test;

struct ScaleCase
{
    const char* name;
    float scale;
};

std::ostream& operator<< (std::ostream& stream, const ScaleCase& scaleCase)
{
    return stream << scaleCase.name;
}

void collectCached (juce::Component& root, std::vector<juce::Component*>& cached)
{
    for (auto* child : root.getChildren())
    {
        if (child->getCachedComponentImage() != nullptr)
            cached.push_back (child);
        collectCached (*child, cached);
    }
}

/** Whether a pixel lies, channel by channel, within the range of the reference's 3 x 3
    pixels around the same place (widened by a few levels): what a drawing moved by up
    to half a pixel, which blends its neighbours, gives and a wrong drawing does not. */
bool withinNeighbourhood (const juce::Image& image, const juce::Image& reference, int x, int y)
{
    const auto pixel = image.getPixelAt (x, y);
    const int channels[3] { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
    int low[3] { 255, 255, 255 }, high[3] { 0, 0, 0 };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto near = reference.getPixelAt (juce::jlimit (0, reference.getWidth() - 1, x + dx),
                                                    juce::jlimit (0, reference.getHeight() - 1, y + dy));
            const int nearChannels[3] { near.getRed(), near.getGreen(), near.getBlue() };
            for (int i = 0; i < 3; ++i)
            {
                low[i] = juce::jmin (low[i], nearChannels[i]);
                high[i] = juce::jmax (high[i], nearChannels[i]);
            }
        }

    constexpr int slack = 12;
    for (int i = 0; i < 3; ++i)
        if (channels[i] < low[i] - slack || channels[i] > high[i] + slack)
            return false;
    return true;
}

/** The summed brightness steps between neighbouring pixels in an area: a blurred
    drawing has smaller steps than a crisp one. */
double edgeEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
            sum += std::abs (image.getPixelAt (x + 1, y).getBrightness() - image.getPixelAt (x, y).getBrightness());
    return sum;
}

class EditorPaintCache : public ::testing::TestWithParam<ScaleCase>
{
protected:
    EditorFixture fixture;
};

TEST_P (EditorPaintCache, DrawsTheControlsAsCrispAsDrawingThemDirectly)
{
    const auto& c = GetParam();
    auto& editor = fixture.openEditor();

    // Painted first at another size, so that a cache kept from it would show.
    editor.setSize (1711, 1077);
    snapshotOf (editor);
    editor.setSize (juce::roundToInt (1711.0f * c.scale), juce::roundToInt (1077.0f * c.scale));
    snapshotOf (editor);
    const auto cached = snapshotOf (editor);

    std::vector<juce::Component*> controls;
    collectCached (editor, controls);
    ASSERT_GT (controls.size(), 60u);
    std::vector<juce::Rectangle<int>> areas;
    for (auto* control : controls)
    {
        areas.push_back (editor.getLocalArea (control, control->getLocalBounds().toFloat()).getSmallestIntegerContainer()
                         .getIntersection (editor.getLocalBounds()));
        control->setCachedComponentImage (nullptr);
    }
    const auto direct = snapshotOf (editor);
    saveScreenshot (cached, juce::String ("paint-cache-") + c.name + "-cached");
    saveScreenshot (direct, juce::String ("paint-cache-") + c.name + "-direct");

    // A control may land up to half a device pixel from where it lands drawn directly,
    // so its anti-aliased edges may differ, but by no more than such a move; only the
    // glyphs, which the renderer places on its own sub-pixel grid, may differ a little
    // more at some scales.
    long compared = 0, misdrawn = 0;
    double cachedEdges = 0.0, directEdges = 0.0;
    for (const auto& area : areas)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                ++compared;
                misdrawn += withinNeighbourhood (cached, direct, x, y) ? 0 : 1;
            }
        cachedEdges += edgeEnergy (cached, area);
        directEdges += edgeEnergy (direct, area);
    }

    EXPECT_LT ((double) misdrawn / (double) compared, 0.003) << misdrawn << " of " << compared << " pixels";
    EXPECT_GT (cachedEdges / directEdges, 0.97) << "blurred";
    EXPECT_LT (cachedEdges / directEdges, 1.03);
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorPaintCache,
                          ::testing::Values (ScaleCase { "half", 0.5f }, ScaleCase { "design", 1.0f },
                                             ScaleCase { "oneAndAHalf", 1.5f }, ScaleCase { "awkward", 1.2345f }),
                          caseName);
} // namespace

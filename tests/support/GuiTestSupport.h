// Helpers of the GUI tests: the message loop run as a host's UI thread runs it, component
// snapshots, pixel probes with a tolerance and screenshots saved as build artefacts.
#pragma once

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace juce
{
// Geometry in failure messages as JUCE writes it, not as bytes.
template <typename Type>
void PrintTo (const Rectangle<Type>& rectangle, std::ostream* stream)
{
    *stream << "(" << rectangle.toString() << ")";
}

template <typename Type>
void PrintTo (const Point<Type>& point, std::ostream* stream)
{
    *stream << "(" << point.toString() << ")";
}
} // namespace juce

namespace velkhorn::test
{
inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The first component of that name in the tree below root (depth first), or null. */
inline juce::Component* findNamed (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findNamed (*child, name))
            return found;
    }
    return nullptr;
}

/** The showing desktop window of that name, newest first (a popup menu's is "menu"). */
inline juce::Component* desktopComponentNamed (const juce::String& name)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i); component->getName() == name && component->isShowing())
            return component;
    return nullptr;
}

/** How many pixels of an area differ between two pictures. */
inline int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

/** The component and its children painted into an image of its own size. */
inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Checks one pixel against a colour, each channel within a tolerance. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 0)
{
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << image.getWidth()
                                             << " x " << image.getHeight() << " image";

    const auto actual = image.getPixelAt (x, y);
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                         << actual.toDisplayString (false) << ", expected 0x"
                                         << expected.toDisplayString (false) << " within " << tolerance;
}

/** The colour of a translucent colour drawn over an opaque one, as the renderer blends it. */
inline juce::Colour blended (juce::Colour background, juce::Colour overlay)
{
    return background.overlaidWith (overlay);
}

/** The folder of the screenshots that GUI tests leave in the build folder for people to
    look at; no test compares them. */
inline juce::File screenshotFolder()
{
    return juce::File (VELKHORN_SCREENSHOT_DIR);
}

/** Saves an image as <build>/screenshots/<name>.png; returns whether it was written. */
inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
{
    // Tests running side by side may make the folder at the same moment: one of them then
    // finds it made by the other.
    const auto folder = screenshotFolder();
    if (! folder.createDirectory() && ! folder.isDirectory())
        return false;

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace velkhorn::test

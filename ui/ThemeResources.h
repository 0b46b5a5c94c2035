#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace velkhorn::ui
{

/** The theme's process-wide resources: the three JetBrains Mono faces made from the font
    files compiled into the program, and the cached grain texture of the editor sections.

    One instance is shared by everything in the process through a weak cache: it lives
    while somebody holds it (the look-and-feel does for its whole life) and is loaded anew
    by the next get() after the last holder let go. */
struct ThemeResources
{
    ThemeResources();
    ~ThemeResources();

    /** The shared instance, made when none is alive; never empty. Any thread. */
    static std::shared_ptr<ThemeResources> get();

    /** Family "JetBrains Mono": 0 Regular, 1 Medium, 2 Bold. They never change after
        construction. */
    std::array<juce::Typeface::Ptr, 3> typefaces;
    /** The base colour the grain image was last built for. The two grain members belong
        to the section painter (message thread only); nothing else touches them. */
    juce::Colour grainColour { 0x00000000u };
    /** The 128 x 128 grain texture of the sections; null until first painted. */
    juce::Image grainImage;

    JUCE_DECLARE_NON_COPYABLE (ThemeResources)
};

} // namespace velkhorn::ui

// The lane lookups and the translucent palette colours.
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::ui;

// Compares whole ARGB values, so a change of alpha fails as well as a change of hue.
TEST (Lanes, EachLaneHasItsAccentAndDeepTint)
{
    struct Case
    {
        Lane lane;
        juce::uint32 accent;
        juce::uint32 deepTint;
    };
    const Case cases[] { { Lane::voice, 0xff4ec9a8, 0xff08120f }, { Lane::sub, 0xff2f9de3, 0xff05121c },
                         { Lane::grind, 0xffe8912f, 0xff150c02 }, { Lane::mod, 0xffa98ce0, 0xff0f0a18 },
                         { Lane::master, 0xffe8776b, 0xff150807 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (laneAccent (c.lane).getARGB(), c.accent) << (int) c.lane;
        EXPECT_EQ (laneDeepTint (c.lane).getARGB(), c.deepTint) << (int) c.lane;
    }
    // The lookups hand out the palette constants themselves.
    EXPECT_EQ (&laneAccent (Lane::grind), &Palette::orange);
    // Taking the address only compiles if the lookups return references. A lookup that returned a
    // reference to an equal copy would pass the ARGB table above but fail here.
    EXPECT_EQ (&laneDeepTint (Lane::sub), &Palette::blueDeep);
}

TEST (Lanes, ValuesOutsideOneToFiveAreNeutral)
{
    // 0 and 6 are the neighbours of the valid range 1 to 5. The others are far outside it, where a
    // lookup that indexed a table without a range check would read beyond its end.
    for (int value : { 0, 6, -1, 255, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        // The neutral accent is translucent (alpha 0xa2), unlike the opaque lane accents. The
        // neutral deep tint stays opaque.
        EXPECT_EQ (laneAccent (static_cast<Lane> (value)).getARGB(), 0xa2eceef2u) << value;
        EXPECT_EQ (laneDeepTint (static_cast<Lane> (value)).getARGB(), 0xff08080au) << value;
    }
}

TEST (Palette, TranslucentColoursKeepTheirAlphaAndAccentsAreOpaque)
{
    EXPECT_EQ (Palette::hairline.getAlpha(), 0x1b);
    EXPECT_EQ (Palette::textLabel.getAlpha(), 0xa2);
    EXPECT_EQ (Palette::textFaint.getAlpha(), 0x59);
    EXPECT_EQ (Palette::knobShadow.getAlpha(), 0x99);
    for (const auto* accent : { &Palette::teal, &Palette::blue, &Palette::orange, &Palette::purple, &Palette::red })
        EXPECT_EQ (accent->getAlpha(), 0xff);

    // Equal values, separate roles.
    EXPECT_EQ (Palette::outlineStrong, Palette::switchTrack);
    // Different addresses mean two constants, so one role can be recoloured without moving the
    // other.
    EXPECT_NE (&Palette::outlineStrong, &Palette::switchTrack);
    EXPECT_EQ (Palette::knobBodyShade, Palette::barTrack);
}
} // namespace

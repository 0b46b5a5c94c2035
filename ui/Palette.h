#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace velkhorn::ui
{

/** The theme's 42 colours by role: near-black backgrounds, grey outlines, white and grey
    texts (some white at reduced alpha), widget colours, five lane accents each with a
    deep tint, and a warning yellow. Every colour the editor, its widgets, the
    look-and-feel and the standalone window draw comes from here.

    juce::Colour is not constexpr, so the constants are inline variables of this one
    header rather than constants copied into each file: an inline variable is
    initialised before every static that a file defines after including this header,
    so a start-up copy of a colour (a widget's static) never reads it unset.
    hairline, textLabel, textFaint and knobShadow carry alpha below 0xff and draw
    blended. */
namespace Palette
{
inline const juce::Colour windowBackground { 0xff08080au };
inline const juce::Colour editorBackground { 0xff0c0c0eu };
inline const juce::Colour sectionBackground { 0xff0f0f12u };
inline const juce::Colour headerBackground { 0xff0e0e11u };
inline const juce::Colour controlBackground { 0xff131317u };
inline const juce::Colour outline { 0xff1c1c21u };
inline const juce::Colour outlineStrong { 0xff26262cu };
inline const juce::Colour hairline { 0x1beceef2u };
inline const juce::Colour textPrimary { 0xffeceef2u };
inline const juce::Colour textSecondary { 0xffd6d6dcu };
inline const juce::Colour textValue { 0xffc7c7ceu };
inline const juce::Colour textLabel { 0xa2eceef2u };
inline const juce::Colour textMuted { 0xff6d6d76u };
inline const juce::Colour textDisabled { 0xff55555eu };
inline const juce::Colour textFaint { 0x59eceef2u };
inline const juce::Colour textDim { 0xff8b8b94u };
inline const juce::Colour knobTrack { 0xff2c2c33u };
inline const juce::Colour knobBodyLight { 0xff33333au };
inline const juce::Colour knobBodyShade { 0xff17171bu };
inline const juce::Colour knobPointer { 0xffe7e7ebu };
inline const juce::Colour knobShadow { 0x99000000u };
inline const juce::Colour switchTrack { 0xff26262cu };
inline const juce::Colour switchThumbOff { 0xff6b6b74u };
inline const juce::Colour switchThumbOn { 0xff0d0d0fu };
inline const juce::Colour navigatorLine { 0xff24242au };
inline const juce::Colour arrow { 0xff7b7b85u };
inline const juce::Colour warmOutline { 0xff221c14u };
inline const juce::Colour warmFill { 0xff161009u };
inline const juce::Colour warmFillDeep { 0xff100c07u };
inline const juce::Colour barTrack { 0xff17171bu };
inline const juce::Colour barNeutral { 0xff4f4f58u };
inline const juce::Colour teal { 0xff4ec9a8u };
inline const juce::Colour tealDeep { 0xff08120fu };
inline const juce::Colour blue { 0xff2f9de3u };
inline const juce::Colour blueDeep { 0xff05121cu };
inline const juce::Colour orange { 0xffe8912fu };
inline const juce::Colour orangeDeep { 0xff150c02u };
inline const juce::Colour purple { 0xffa98ce0u };
inline const juce::Colour purpleDeep { 0xff0f0a18u };
inline const juce::Colour red { 0xffe8776bu };
inline const juce::Colour redDeep { 0xff150807u };
inline const juce::Colour yellow { 0xffe3ae28u };
} // namespace Palette

/** The five editor sections that colour a section and its controls. Any other value is
    valid and means the neutral colours. */
enum class Lane : int
{
    voice = 1,
    sub = 2,
    grind = 3,
    mod = 4,
    master = 5
};

namespace detail
{
// References to the palette constants, not copies: a lookup reads the constant itself.
inline const std::array<std::reference_wrapper<const juce::Colour>, 5> laneAccents {
    Palette::teal, Palette::blue, Palette::orange, Palette::purple, Palette::red
};
inline const std::array<std::reference_wrapper<const juce::Colour>, 5> laneDeepTints {
    Palette::tealDeep, Palette::blueDeep, Palette::orangeDeep, Palette::purpleDeep, Palette::redDeep
};

inline bool isColouredLane (Lane lane) noexcept
{
    // Lane minus 1 taken as unsigned: 0, negative values and values above 5 all fail.
    return static_cast<unsigned int> (static_cast<int> (lane)) - 1u <= 4u;
}
} // namespace detail

/** The lane's accent colour; Palette::textLabel for a value outside 1..5. */
inline const juce::Colour& laneAccent (Lane lane) noexcept
{
    return detail::isColouredLane (lane) ? detail::laneAccents[(size_t) ((int) lane - 1)].get()
                                         : Palette::textLabel;
}

/** The lane's deep tint (a near-black shade of its accent); Palette::windowBackground
    for a value outside 1..5. */
inline const juce::Colour& laneDeepTint (Lane lane) noexcept
{
    return detail::isColouredLane (lane) ? detail::laneDeepTints[(size_t) ((int) lane - 1)].get()
                                         : Palette::windowBackground;
}

} // namespace velkhorn::ui

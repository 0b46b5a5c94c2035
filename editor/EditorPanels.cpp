// The editor's surfaces: the sections, the content panel and the paint hooks that the
// editor installs on them.
#include "editor/PluginEditor.h"

#include "ui/TextStyles.h"
#include "ui/ThemeResources.h"

#include <cmath>

namespace palette = velkhorn::ui::Palette;
using velkhorn::ui::TextStyle;
using velkhorn::ui::drawDashedLine;
using velkhorn::ui::drawStyledText;
using velkhorn::ui::styledTextWidth;

namespace
{
/** The section background: the base colour with its brightness jittered by up to +-0.02
    per pixel from a fixed 48-bit linear congruential sequence, so every run, editor and
    instance draws the same texture. */
juce::Image makeGrain (juce::Colour base)
{
    constexpr int size = 128;
    juce::Image image (juce::Image::RGB, size, size, false);

    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    base.getHSB (hue, saturation, brightness);

    juce::uint64 state = 1986358379u;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            state = state * 0x5DEECE66Du + 11u;
            const auto bits = (juce::uint32) (state >> 16);
            const float r = juce::jmin ((float) bits * 0x1.0p-32f, 0.99999988f);
            const float jittered = juce::jlimit (0.0f, 1.0f, brightness + (2.0f * r - 1.0f) * 0.02f);
            image.setPixelAt (x, y, juce::Colour (hue, saturation, jittered, base.getAlpha()));
        }
    }
    return image;
}

/** The shared grain tile, built on first use and again only when the base colour changed.
    Message thread only, like every section paint. */
juce::Image sectionGrain()
{
    const auto resources = velkhorn::ui::ThemeResources::get();
    if (! resources->grainImage.isValid() || resources->grainColour != palette::sectionBackground)
    {
        resources->grainColour = palette::sectionBackground;
        resources->grainImage = makeGrain (palette::sectionBackground);
    }
    return resources->grainImage;
}
} // namespace

PluginEditor::Section::Section (juce::String titleToUse, juce::String subtitleToUse, velkhorn::ui::Lane laneToUse,
                                int contentTopToUse)
    : title (std::move (titleToUse)), subtitle (std::move (subtitleToUse)), lane (laneToUse), contentTop (contentTopToUse)
{
    setOpaque (true);
}

PluginEditor::Section::~Section() = default;

void PluginEditor::Section::paint (juce::Graphics& g)
{
    const auto& laneColour = velkhorn::ui::laneAccent (lane);

    paintGrain (g);

    if (underlay)
        underlay (g);

    g.setColour (laneColour);
    g.fillRect (0, 0, 8, getHeight());

    drawStyledText (g, title, { 36.0f, 18.0f, (float) (getWidth() - 36), 17.0f }, TextStyle::sectionTitle, laneColour,
                    juce::Justification::centredLeft);

    if (subtitle.isNotEmpty())
    {
        const float x = styledTextWidth (TextStyle::sectionTitle, title) + 14.0f + 36.0f;
        drawStyledText (g, subtitle, { x, 18.0f, juce::jmax ((float) getWidth() - x, 0.0f), 17.0f },
                        TextStyle::sectionSubtitle, palette::textFaint, juce::Justification::centredLeft);
    }

    if (overlay)
        overlay (g);
}

// The 128-pixel grain tile drawn at half size, so it repeats every 64 design pixels. A
// resampled tiled fill of the whole editor costs more than a 60 Hz frame, so the tile is
// resampled once to the device's pixels, four periods square, and copied whole.
void PluginEditor::Section::paintGrain (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& tile = grainAtDeviceScale (deviceScale);

    // Each copy lands on whole device pixels. The tile holds one pixel more than its step
    // on each side, so copies whose places round apart still meet, and the first one also
    // covers an edge pixel that the section only partly covers.
    const float step = (float) (tile.getWidth() - 2) / deviceScale;
    const auto toDevice = juce::AffineTransform::translation (-1.0f, -1.0f).scaled (1.0f / deviceScale);
    const auto area = g.getClipBounds().getIntersection (getLocalBounds()).toFloat();

    // The component's own clip is widened to whole device pixels; an edge that falls
    // inside a pixel gets its share of grain only, as a filled rectangle would, so a
    // divider painted beside the section stays in sight.
    juce::Path outline;
    outline.addRectangle (getLocalBounds().toFloat());
    g.reduceClipRegion (outline);

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    for (int row = (int) std::floor (area.getY() / step); (float) row * step < area.getBottom(); ++row)
        for (int column = (int) std::floor (area.getX() / step); (float) column * step < area.getRight(); ++column)
            g.drawImageTransformed (tile, toDevice.translated ((float) column * step, (float) row * step));
}

const juce::Image& PluginEditor::Section::grainAtDeviceScale (float deviceScale)
{
    auto grain = sectionGrain();
    if (deviceGrain.isValid() && deviceScale == deviceGrainScale && grain.getPixelData() == grainSource.getPixelData())
        return deviceGrain;

    // Four periods of 64 design pixels in whole device pixels. Where a period is a whole
    // number of pixels (at the scales 0.5, 1 and 1.5 among others) this is exactly the
    // half-size tile; elsewhere the four periods round to the nearest pixel, which no eye
    // can tell in grain.
    const int span = juce::jmax (1, juce::roundToInt (256.0f * deviceScale));
    deviceGrain = juce::Image (juce::Image::RGB, span + 2, span + 2, false);
    {
        juce::Graphics tileGraphics (deviceGrain);
        tileGraphics.setFillType (juce::FillType (
            grain, juce::AffineTransform::scale ((float) span / (4.0f * (float) grain.getWidth())).translated (1.0f, 1.0f)));
        tileGraphics.fillAll();
    }
    grainSource = grain;
    deviceGrainScale = deviceScale;
    return deviceGrain;
}

PluginEditor::Panel::Panel() = default;
PluginEditor::Panel::~Panel() = default;

void PluginEditor::Panel::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}

void PluginEditor::paintPanel (juce::Graphics& g)
{
    const int width = panel.getWidth();

    g.fillAll (palette::editorBackground);
    g.setColour (palette::headerBackground);
    g.fillRect (0, 0, width, 56);

    drawStyledText (g, "VELKHORN", { 28.0f, 0.0f, (float) (width < 29 ? 0 : width - 28), 56.0f }, TextStyle::title,
                    palette::textPrimary, juce::Justification::centredLeft);

    g.setColour (palette::headerBackground);
    g.fillRect (metersRow.getBounds());

    // One divider in the free pixel row below the header and below each row.
    g.setColour (palette::outline);
    for (int y : { 55, voiceSection.getBottom(), grindSection.getBottom(), modSection.getBottom(), metersRow.getBottom() })
        g.fillRect (0, y, width, 1);
}

// The glows' areas are the top of their sections right of the accent strip, so the
// traces glow behind the section titles.
void PluginEditor::paintSubGlow (juce::Graphics& g)
{
    subGlow.draw (g);
}

void PluginEditor::paintGrindGlow (juce::Graphics& g)
{
    grindGlow.draw (g);
}

void PluginEditor::paintGrindOverlay (juce::Graphics& g)
{
    for (const auto& caption : grindCaptions)
        drawStyledText (g, caption.text,
                        juce::Rectangle<int> (caption.x, caption.y, caption.width, caption.height).toFloat(),
                        TextStyle::caption, palette::textLabel, juce::Justification::centredLeft);

    g.setColour (palette::hairline);
    for (const auto& guide : grindGuides)
        drawDashedLine (g, guide.from, guide.to);
}

void PluginEditor::paintModOverlay (juce::Graphics& g)
{
    for (const auto& group : modGroupTitles)
    {
        drawStyledText (g, group.text, juce::Rectangle<int> (group.x, group.y, group.width, group.height).toFloat(),
                        TextStyle::caption, group.accent ? palette::purple : palette::textLabel,
                        juce::Justification::centredLeft);

        if (group.subtext.isNotEmpty())
        {
            const float subX = (float) group.x + styledTextWidth (TextStyle::caption, group.text) + 12.0f;
            drawStyledText (g, group.subtext,
                            { subX, (float) group.y, juce::jmax ((float) (group.x + group.width) - subX, 0.0f),
                              (float) group.height },
                            TextStyle::caption, palette::textFaint, juce::Justification::centredLeft);
        }
    }

    for (const auto& header : matrixColumnHeaders)
        drawStyledText (g, header.text, juce::Rectangle<int> (header.x, header.y, header.width, header.height).toFloat(),
                        TextStyle::columnHeader, palette::textLabel, juce::Justification::centred);

    // 52 is the dial height of the matrix knobs, so each label centres on its row's dials.
    for (const auto& label : matrixRowLabels)
        drawStyledText (g, label.text, juce::Rectangle<int> (label.x, label.y, label.width, 52).toFloat(),
                        TextStyle::label, palette::textDim, juce::Justification::centredLeft);

    g.setColour (palette::hairline);
    for (const auto& guide : modGuides)
        drawDashedLine (g, guide.from, guide.to);
}

void PluginEditor::addLaneCaption (const juce::Component& laneComponent, int dx, int dy, const juce::String& text,
                                   int width)
{
    grindCaptions.push_back ({ text, {}, laneComponent.getX() + dx, laneComponent.getY() + dy, width, 13, false });
}

void PluginEditor::addGroupTitle (int x, int y, const juce::String& titleText, int width, bool accent,
                                  const juce::String& subtitleText)
{
    modGroupTitles.push_back ({ titleText, subtitleText, x, y, width, 13, accent });
}

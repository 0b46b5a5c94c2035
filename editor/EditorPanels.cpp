// The editor's surfaces: the sections, the content panel and the paint hooks that the
// editor installs on them.
#include "editor/PluginEditor.h"

#include "ui/TextStyles.h"

namespace palette = velkhorn::ui::Palette;
using velkhorn::ui::TextStyle;
using velkhorn::ui::drawDashedLine;
using velkhorn::ui::drawStyledText;
using velkhorn::ui::styledTextWidth;

PluginEditor::Section::Section (juce::String titleToUse, juce::String subtitleToUse, velkhorn::ui::Lane laneToUse,
                                int contentTopToUse)
    : title (std::move (titleToUse)), subtitle (std::move (subtitleToUse)), lane (laneToUse), contentTop (contentTopToUse)
{
    setOpaque (true);
}

PluginEditor::Section::~Section() = default;

void PluginEditor::Section::paint (juce::Graphics& g)
{
    g.fillAll (palette::sectionBackground);

    if (underlay)
        underlay (g);

    g.setColour (velkhorn::ui::laneAccent (lane));
    g.fillRect (0, 0, 8, getHeight());

    if (overlay)
        overlay (g);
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

void PluginEditor::paintSubGlow (juce::Graphics&)
{
}

void PluginEditor::paintGrindGlow (juce::Graphics&)
{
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

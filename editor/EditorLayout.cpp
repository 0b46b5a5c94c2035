// PluginEditor::resized: every rectangle is in design pixels inside the panel, which
// keeps the design size and is drawn scaled; only the resize grip is in real pixels.
// Controls are placed through plain component operations, and a control that is
// missing is skipped (it counts as 0 x 0 at the origin where others are placed by it).
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/TextStyles.h"

#include <initializer_list>

using velkhorn::ui::TextStyle;

namespace
{
/** Sets the size and place. */
void place (juce::Component* component, int x, int y, int width, int height)
{
    if (component != nullptr)
        component->setBounds (x, y, width, height);
}

/** Moves it, keeping the size it gave itself. */
void moveTo (juce::Component* component, int x, int y)
{
    if (component != nullptr)
        component->setTopLeftPosition (x, y);
}

int widthOf (const juce::Component* component)
{
    return component != nullptr ? component->getWidth() : 0;
}

int heightOf (const juce::Component* component)
{
    return component != nullptr ? component->getHeight() : 0;
}

int topOf (const juce::Component* component)
{
    return component != nullptr ? component->getY() : 0;
}

int bottomOf (const juce::Component* component)
{
    return component != nullptr ? component->getBottom() : 0;
}

int rightOf (const juce::Component* component)
{
    return component != nullptr ? component->getRight() : 0;
}

int tallestOf (std::initializer_list<const juce::Component*> components)
{
    int tallest = 0;
    for (const auto* component : components)
        tallest = juce::jmax (tallest, heightOf (component));
    return tallest;
}

/** Where a section's right-hand controls end: 36 pixels in from its right edge, or 28
    from its left edge when it is too narrow for that. */
int rightEdgeOf (const juce::Component& section)
{
    return section.getWidth() < 65 ? 28 : section.getWidth() - 36;
}

/** A glow covers the top of its section right of the accent strip, down to an even row
    70 pixels below the content top. */
juce::Rectangle<int> glowAreaOf (const PluginEditor::Section& section)
{
    return { 8, 0, section.getWidth() - 8, ((section.contentTop + 70) / 2) * 2 };
}

juce::Point<float> at (float x, float y)
{
    return { x, y };
}
} // namespace

void PluginEditor::resized()
{
    // Scale.
    const float scale = (float) getWidth() / (float) designWidth;
    panel.setBounds (0, 0, designWidth, designHeight);
    panel.setTransform (juce::AffineTransform::scale (scale));
    processor.getEditorScale().exchange (scale);

    // Resize grip, 16 x 16 real pixels in the bottom-right corner.
    const int gripWidth = juce::jmin (getWidth(), resizeHandle.getWidth());
    const int gripHeight = juce::jmin (getHeight(), resizeHandle.getHeight());
    resizeHandle.setBounds (getWidth() - gripWidth, getHeight() - gripHeight, gripWidth, gripHeight);

    layOutHeaderAndRows();

    subGlow.setBounds (glowAreaOf (subSection));
    grindGlow.setBounds (glowAreaOf (grindSection));

    layOutMeters();
    layOutVoice();
    layOutMaster();
    layOutSub();
    layOutGrind();
    layOutMod();

    // The division knob shares the rate knob's place; only one of them shows.
    if (lfoRateKnob != nullptr && lfoDivKnob != nullptr)
        lfoDivKnob->setBounds (lfoRateKnob->getBounds());
}

void PluginEditor::layOutHeaderAndRows()
{
    const int width = panel.getWidth();
    const int height = panel.getHeight();

    // Header; the brand link follows the product title that the panel paints.
    const int headerHeight = juce::jmin (height, 56);
    brandLink.setTopLeftPosition (juce::roundToInt (velkhorn::ui::styledTextWidth (TextStyle::title, "VELKHORN")) + 42, 0);
    presetNavigator.setBounds (width / 2 - 184, headerHeight / 2 - 17, 368, 34);
    const int footerEnd = width < 29 ? 0 : width - 28;
    const int footerWidth = juce::jmin (footerEnd, 300);
    statusFooter.setBounds (footerEnd - footerWidth, 0, footerWidth, headerHeight);
    titleReadout.setBounds (statusFooter.getX() - 250, 0, 226, headerHeight);

    // Rows: each gives its sections its height less one pixel row, where the panel
    // paints a divider.
    int rowTop = headerHeight;
    int free = height - headerHeight;
    auto takeRow = [&] (int nominalHeight)
    {
        const int rowHeight = juce::jmin (free, nominalHeight);
        const int top = rowTop;
        rowTop += rowHeight;
        free -= rowHeight;
        return juce::Range<int> (top, top + (rowHeight < 2 ? 0 : rowHeight - 1));
    };

    // VOICE is as wide as its wider left-hand control plus its knobs; SUB PATH takes the rest.
    const int voiceWidth = juce::jmin (width, juce::jmax (widthOf (modeControl), widthOf (glideLegatoSwitch)) + 426);
    const auto row1 = takeRow (188);
    voiceSection.setBounds (0, row1.getStart(), voiceWidth, row1.getLength());
    subSection.setBounds (voiceWidth, row1.getStart(), width - voiceWidth, row1.getLength());

    const auto row2 = takeRow (268);
    grindSection.setBounds (0, row2.getStart(), width, row2.getLength());

    const int masterWidth = juce::jmin (width, 228);
    const auto row3 = takeRow (407);
    modSection.setBounds (0, row3.getStart(), width - masterWidth, row3.getLength());
    masterSection.setBounds (width - masterWidth, row3.getStart(), masterWidth, row3.getLength());

    const auto row4 = takeRow (158);
    metersRow.setBounds (0, row4.getStart(), width, row4.getLength());
}

void PluginEditor::layOutMeters()
{
    // Three meters side by side with 40-pixel gaps; the last takes what rounding leaves.
    const int inner = metersRow.getWidth() - 36 < 29 ? 28 : metersRow.getWidth() - 36;
    const int available = inner - 28;
    const int third = (inner - 108) / 3;
    const int spectrumWidth = juce::jmin (available, third);
    const int gap1 = juce::jmin (available - spectrumWidth, 40);
    const int correlationWidth = juce::jmin (available - spectrumWidth - gap1, third);
    const int gap2 = juce::jmin (available - spectrumWidth - gap1 - correlationWidth, 40);
    const int loudnessWidth = available - spectrumWidth - gap1 - correlationWidth - gap2;
    spectrumMeter.setBounds (36, 20, spectrumWidth, 113);
    correlationMeter.setBounds (36 + spectrumWidth + gap1, 20, correlationWidth, 113);
    loudnessMeter.setBounds (36 + spectrumWidth + gap1 + correlationWidth + gap2, 20, loudnessWidth, 113);
}

void PluginEditor::layOutVoice()
{
    const int top = voiceSection.contentTop;
    const int right = rightEdgeOf (voiceSection);

    moveTo (modeControl, 36, top + 37);
    moveTo (glideLegatoSwitch, 36, bottomOf (modeControl) + 22);
    place (glideTimeKnob, right - 300, top + 35, 92, 114);
    place (bendRangeKnob, right - 192, top + 35, 92, 114);
    place (velocityKnob, right - 84, top + 35, 92, 114);
}

void PluginEditor::layOutMaster()
{
    // The output knob and the ceiling switch share one centre line.
    const int top = masterSection.contentTop;
    const int centre = masterSection.getWidth() < 65 ? 0 : (masterSection.getWidth() - 64) / 2;

    place (outTrimKnob, centre - 34, top + 35, 140, 140);
    moveTo (softClipOnSwitch, centre + 36 - widthOf (softClipOnSwitch) / 2, bottomOf (outTrimKnob) + 26);
}

void PluginEditor::layOutSub()
{
    const int top = subSection.contentTop;
    const int right = rightEdgeOf (subSection);

    moveTo (subWaveControl, 36, top + 37);
    moveTo (subOctControl, widthOf (subWaveControl) + 76, top + 37);
    place (subLevelKnob, right - 408, top + 35, 92, 114);
    place (subDriveKnob, right - 300, top + 35, 92, 114);
    place (subRelOfsKnob, right - 192, top + 35, 92, 114);
    place (knockKnob, right - 84, top + 35, 92, 114);
}

void PluginEditor::layOutGrind()
{
    grindCaptions.clear();
    grindGuides.clear();

    const int laneTop = grindSection.contentTop + 35;
    const int laneHeight = grindSection.getHeight() - laneTop < 21 ? 0 : grindSection.getHeight() - laneTop - 20;
    auto& [oscLane, filterLane, shaperLane, busLane] = grindLanes;
    oscLane.setBounds (36, laneTop, 408, laneHeight);
    filterLane.setBounds (444, laneTop, 294, laneHeight);
    shaperLane.setBounds (738, laneTop, 297, laneHeight);
    busLane.setBounds (1035, laneTop, 648, laneHeight);

    // Oscillator: the position knob, then a column of unison knobs and one of level and drop.
    addLaneCaption (oscLane, 0, 0, juce::String::fromUTF8 ("OSC \xc2\xb7 UNISON \xc2\xb7 DROP"), 384);
    place (grindPosKnob, -4, 31, 96, 140);
    const int unisonColumn = rightOf (grindPosKnob) + 16;
    moveTo (uniVoicesKnob, unisonColumn, 35);
    moveTo (uniDetuneKnob, unisonColumn, bottomOf (uniVoicesKnob) + 10);
    moveTo (uniSpreadKnob, unisonColumn, bottomOf (uniDetuneKnob) + 10);
    const int levelColumn = unisonColumn + widthOf (uniSpreadKnob) + 40;
    place (grindLevelKnob, levelColumn, topOf (uniVoicesKnob), 114, 44);
    place (grindDropKnob, levelColumn, bottomOf (grindLevelKnob) + 10, 114, 44);
    place (grindDropMsKnob, levelColumn, bottomOf (grindDropKnob) + 10, 114, 44);

    // Filter: the cutoff knob and a column of three.
    addLaneCaption (filterLane, 24, 0, "FILTER", 246);
    place (cutoffSemisKnob, 20, 31, 96, 140);
    const int filterColumn = rightOf (cutoffSemisKnob) + 16;
    moveTo (resKnob, filterColumn, 35);
    moveTo (keytrackKnob, filterColumn, bottomOf (resKnob) + 10);
    moveTo (fltDriveKnob, filterColumn, bottomOf (keytrackKnob) + 10);

    // Shaper: the flavour centred over a row of three knobs.
    addLaneCaption (shaperLane, 24, 0, "SHAPER", 249);
    moveTo (shapeFlavorControl, (249 - widthOf (shapeFlavorControl)) / 2 + 24, 27);
    const int shaperRow = bottomOf (shapeFlavorControl) + 18;
    place (shapeDriveKnob, 24, shaperRow, 75, 114);
    place (shapeBiasKnob, 111, shaperRow, 75, 114);
    place (shapeMixKnob, 198, shaperRow, 75, 114);

    // Bus: cleanup, chorus and width groups from left to right.
    addLaneCaption (busLane, 24, 0, "BUS", 624);
    moveTo (cleanupModeControl, 24, 56);
    const int cleanupWidth = juce::jmax (widthOf (cleanupHzKnob), widthOf (cleanupModeControl));
    moveTo (cleanupHzKnob, (cleanupWidth - widthOf (cleanupHzKnob)) / 2 + 24, bottomOf (cleanupModeControl) + 22);
    addLaneCaption (busLane, 24, 31, "CLEANUP", cleanupWidth);

    moveTo (chorusOnSwitch, cleanupWidth + 72, 56);
    moveTo (chorusStereoSwitch, cleanupWidth + widthOf (chorusOnSwitch) + 84, 56);
    const int chorusRow = bottomOf (chorusOnSwitch) + 20;
    place (chorusRateKnob, cleanupWidth + 72, chorusRow, 64, 90);
    place (chorusDepthKnob, cleanupWidth + 148, chorusRow, 64, 90);
    place (chorusMixKnob, cleanupWidth + 224, chorusRow, 64, 90);
    addLaneCaption (busLane, cleanupWidth + 72, 31, "CHORUS", 216);

    place (haasMsKnob, cleanupWidth + 312, 56, 92, 100);
    place (haasLevelKnob, cleanupWidth + 416, 56, 92, 100);
    addLaneCaption (busLane, cleanupWidth + 336, 31, "WIDTH", 184);

    // Dashed lines between the bus groups and between the lanes, on pixel centres.
    const auto busX = (float) busLane.getX();
    const auto busY = (float) busLane.getY();
    const auto busBottom = (float) busLane.getBottom();
    for (const float x : { busX + (float) cleanupWidth + 48.5f, busX + (float) cleanupWidth + 312.5f })
        grindGuides.push_back ({ at (x, busY + 31.0f), at (x, busBottom) });
    for (const auto* laneComponent : { &filterLane, &shaperLane, &busLane })
    {
        const float x = (float) laneComponent->getX() + 0.5f;
        grindGuides.push_back ({ at (x, (float) laneTop), at (x, (float) (laneTop + laneHeight)) });
    }
}

void PluginEditor::layOutMod()
{
    modGroupTitles.clear();
    modGuides.clear();
    matrixColumnHeaders.clear();
    matrixRowLabels.clear();

    const int top = modSection.contentTop;
    const int right = rightEdgeOf (modSection);
    const int titleTop = top + 35;
    const int envelopeBottom = 86 + tallestOf ({ envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob });
    const int ampBottom = 82 + tallestOf ({ ampAttackKnob, ampDecayKnob, ampSustainKnob, ampReleaseKnob });
    const int lowerTop = juce::jmax (envelopeBottom, ampBottom);
    const int matrixShift = (right - 1268) / 2;

    // Upper left: the modulation envelope; upper right: the amplitude envelope of both paths.
    addGroupTitle (36, titleTop, "ENV", 428, false, {});
    int x = 12;
    for (auto* knob : { envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob })
    {
        place (knob, x, top + 66, 104, 114);
        x += 116;
    }

    addGroupTitle (right - 420, titleTop, "AMP ENV", 428, true, "BOTH PATHS");
    x = right - 444;
    for (auto* knob : { ampAttackKnob, ampDecayKnob, ampSustainKnob, ampReleaseKnob })
    {
        place (knob, x, top + 62, 104, 114);
        x += 116;
    }

    // Lower left: the LFO's rate (or division) knob beside its three switches.
    addGroupTitle (36, lowerTop + 40, "LFO", 428, false, {});
    place (lfoRateKnob, 12, lowerTop + 67, 104, 100);
    if (lfoDivKnob != nullptr)
        lfoDivKnob->setBounds (12, lowerTop + 67, 104, 100);
    const int switchColumn = rightOf (lfoRateKnob) + 28;
    moveTo (lfoSyncSwitch, switchColumn, lowerTop + 69 + (26 - heightOf (lfoSyncSwitch)) / 2);
    moveTo (lfoTriggerControl, switchColumn, lowerTop + 109 + (26 - heightOf (lfoTriggerControl)) / 2);
    moveTo (lfoShapeControl, switchColumn, lowerTop + 149 + (26 - heightOf (lfoShapeControl)) / 2);

    // Lower right: the level tilt.
    addGroupTitle (right - 420, lowerTop + 40, "TILT", 428, false, {});
    x = right - 444;
    for (auto* knob : { tiltSubDbKnob, tiltGrindDbKnob, tiltPivotKnob })
    {
        place (knob, x, lowerTop + 71, 104, 114);
        x += 116;
    }

    // Centre: the modulation matrix, named by its column headers and row labels.
    addGroupTitle (matrixShift + 488, titleTop, "MOD AMOUNT", 336, false, {});
    const int firstColumn = matrixShift + 554;
    const char* const columnNames[] { "WT POS", "CUTOFF", "RES", "DRIVE" };
    for (int column = 0; column < 4; ++column)
        matrixColumnHeaders.push_back ({ columnNames[column], {}, firstColumn + 70 * column, top + 62, 60, 13, false });

    const char* const rowNames[] { "LFO", "ENV", "WHEEL" };
    int rowTop = top + 92;
    for (size_t row = 0; row < modMatrixKnobs.size(); ++row)
    {
        int tallest = 0;
        for (size_t column = 0; column < 4; ++column)
        {
            auto* knob = modMatrixKnobs[row][column];
            place (knob, firstColumn + 70 * (int) column, rowTop, 60, 71);
            tallest = juce::jmax (tallest, heightOf (knob));
        }
        matrixRowLabels.push_back ({ rowNames[row], {}, matrixShift + 488, rowTop, 56, tallest, false });
        rowTop += tallest + 16;
    }

    // Dashed lines: down the sides of the matrix, and under the two upper groups. The
    // left one stays beside the envelope group wherever the matrix sits.
    const int heightBelowTitles = modSection.getHeight() - titleTop;
    const int linesEnd = top + 15 + (heightBelowTitles < 21 ? 20 : heightBelowTitles);
    for (const float lineX : { 488.5f, (float) right - 443.5f })
        modGuides.push_back ({ at (lineX, (float) titleTop), at (lineX, (float) linesEnd) });
    const float underY = (float) lowerTop + 20.5f;
    modGuides.push_back ({ at (36.0f, underY), at (464.0f, underY) });
    modGuides.push_back ({ at ((float) right - 444.0f, underY), at ((float) right + 8.0f, underY) });
}

// PluginEditor::resized: every rectangle is in design pixels inside the panel, which
// keeps the design size and is drawn scaled; only the resize grip is in real pixels.
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/TextStyles.h"

using velkhorn::ui::TextStyle;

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

    const int width = panel.getWidth();
    const int height = panel.getHeight();

    // Header.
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

    const int leftControlsWidth = juce::jmax (modeControl != nullptr ? modeControl->getWidth() : 0,
                                              glideLegatoSwitch != nullptr ? glideLegatoSwitch->getWidth() : 0);
    const int voiceWidth = juce::jmin (width, leftControlsWidth + 426);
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

    // Meters, inside the meters row.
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

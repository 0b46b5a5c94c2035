// The editor's 33 ms tick: the live state of the processor brought onto the screen. The
// knobs' modulation rings follow liveModulation, the two glows take the newest scope
// traces, and the VOICE subtitle names the held note. Each part repaints only what
// changed; the meters and the level readout tick on their own timers.
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/FreshAnalysis.h"
#include "ui/TextStyles.h"

#include <cmath>

namespace
{
/** The knob's ring at the offset; the knob clamps it and skips changes below its step.
    A knob that is missing shows nothing. */
void showModulation (velkhorn::ui::Knob* knob, float offset)
{
    if (knob != nullptr)
        knob->setModulation (offset);
}

/** The glow's area and the rows below it, within the section. */
void repaintGlow (const velkhorn::ui::WaveGlow& glow, juce::Component& section)
{
    const auto area = glow.getArea();
    const int left = std::max (area.getX(), 0);
    const int right = std::min (section.getWidth(), area.getRight());
    const int top = std::max (area.getY(), 0);
    const int bottom = std::min (section.getHeight(), area.getBottom() + velkhorn::ui::WaveGlow::padBelow);
    if (right > left && bottom > top)
        section.repaint (left, top, right - left, bottom - top);
}
} // namespace

juce::String PluginEditor::heldNoteText (int note)
{
    if (note < 0)
        return "no note";

    const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return velkhorn::ui::noteName (note) + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (hz, hz < 100.0 ? 2 : 1)
           + " Hz";
}

void PluginEditor::timerCallback()
{
    const auto& modulation = processor.getLiveModulation();
    showModulation (grindPosKnob, modulation[0].load (std::memory_order_relaxed));
    showModulation (cutoffSemisKnob, modulation[1].load (std::memory_order_relaxed));
    showModulation (resKnob, modulation[2].load (std::memory_order_relaxed));
    showModulation (shapeDriveKnob, modulation[3].load (std::memory_order_relaxed));

    MeterSnapshot snapshot;
    velkhorn::ui::copyFreshSnapshot (processor.getMeterFeed(), firstPublication, snapshot);

    if (subGlow.advance (snapshot.scopeSub))
        repaintGlow (subGlow, subSection);
    if (grindGlow.advance (snapshot.scopeGrind))
        repaintGlow (grindGlow, grindSection);

    const int note = snapshot.heldNote;
    if (note == lastHeldNote)
        return;
    lastHeldNote = note;

    auto text = heldNoteText (note);
    if (voiceSection.subtitle != text)
    {
        voiceSection.subtitle = std::move (text);
        voiceSection.repaint();
    }
}

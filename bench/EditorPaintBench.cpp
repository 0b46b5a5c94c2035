// The editor's cost on the host's message thread: one full paint of the editor at the
// design size and at one and a half times, one knob's and one segmented control's
// drawing, and the text functions every widget calls while it paints (each takes
// the theme's lock and builds a font, so they must stay cheap while the look-and-feel
// keeps the faces loaded).
#include "bench/JuceBenchmarkMain.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "ui/Knob.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyles.h"
#include "ui/VelkhornLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace velkhorn::ui;

/** One paint of the whole editor into an image of its size, as the host's first paint
    after opening or resizing it: every section's grain fill, strip and titles, the
    overlays' captions and dashed lines, and every widget. "frames" is the share of one
    60 Hz frame that the paint takes. */
void BM_EditorPaint (benchmark::State& state)
{
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    const auto scale = (float) state.range (0) / 100.0f;
    editor->setSize (juce::roundToInt (1711.0f * scale), juce::roundToInt (1077.0f * scale));
    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (4, 150));
    }

    // Iterations per second inverted and divided by 60: seconds per paint x 60.
    state.counters["frames"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
BENCHMARK (BM_EditorPaint)->ArgName ("scalePercent")->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

/** One section's own surface, without its controls: the grain, the accent strip, the
    title and subtitle, at the width of the GRIND PATH row. */
void BM_SectionPaint (benchmark::State& state)
{
    const auto lookAndFeel = sharedLookAndFeel();
    PluginEditor::Section section ("GRIND PATH", "stereo", Lane::grind, 20);
    section.setBounds (0, 0, 1711, 267);
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::RGB, juce::roundToInt (1711.0f * scale), juce::roundToInt (267.0f * scale), false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        section.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (4, 150));
    }
}
BENCHMARK (BM_SectionPaint)->ArgName ("scalePercent")->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// One knob's drawing, as it is renewed into its cached image on each value change during a
// drag and on each visible step of its modulation ring: the large style, with a secondary
// text and a ring.
void BM_KnobPaint (benchmark::State& state)
{
    const auto lookAndFeel = sharedLookAndFeel();
    Knob knob ("WT pos", Lane::grind, KnobStyle::large, false);
    knob.setSecondaryFormatter ([] (double) { return juce::String ("square"); });
    knob.setModulation (0.25f);
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (40, 40));
    }
}
BENCHMARK (BM_KnobPaint)->Unit (benchmark::kMicrosecond);

void BM_SegmentedControlPaint (benchmark::State& state)
{
    const auto lookAndFeel = sharedLookAndFeel();
    SegmentedControl control ({}, { "Clip", "Tanh", "Sine", "Linear", "Cubic" }, Lane::grind, 10, true, 2);
    control.setSize (control.getPreferredWidth(), 27);
    juce::Image image (juce::Image::ARGB, control.getWidth(), control.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        control.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (4, 4));
    }
}
BENCHMARK (BM_SegmentedControlPaint)->Unit (benchmark::kMicrosecond);

void BM_StyledTextWidth (benchmark::State& state)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const juce::String text ("LEGATO ONLY");
    for (auto _ : state)
        benchmark::DoNotOptimize (styledTextWidth (TextStyle::label, text));
}
BENCHMARK (BM_StyledTextWidth);

void BM_DrawStyledTextTracked (benchmark::State& state)
{
    const auto lookAndFeel = sharedLookAndFeel();
    juce::Image image (juce::Image::RGB, 200, 20, true);
    juce::Graphics g (image);
    for (auto _ : state)
        drawStyledText (g, "OSC UNISON DROP", { 0.0f, 0.0f, 200.0f, 20.0f }, TextStyle::caption, Palette::textLabel,
                        juce::Justification::centredLeft);
}
BENCHMARK (BM_DrawStyledTextTracked);
} // namespace

int main (int argc, char** argv)
{
    return velkhorn::bench::runBenchmarksWithJuce (argc, argv);
}

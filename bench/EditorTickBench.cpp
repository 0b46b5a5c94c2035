// The editor's live work on the host's message thread, fed with analysis of the
// reference bass line: the editor's 33 ms tick alone (snapshot copy, both glows, the
// subtitle), one glow's advance, and a whole 33 ms frame: every widget timer once (the
// spectrum, on a 16 ms timer, twice) and the repaint of everything they mark, painted
// as the window paints it (the editor clipped to the marked rectangles). "tickPercent"
// is the share of a 33 ms tick that the work takes, in wall-clock time. The meter
// thread's own cost is MeterHop.
#include "bench/JuceBenchmarkMain.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/BassLine.h"
#include "ui/WaveGlow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double tickSeconds = 0.033;

/** Times the benchmark's loop by the wall clock and reports it as a share of the ticks. */
class TickShare
{
public:
    explicit TickShare (benchmark::State& stateToReport) : state (stateToReport) {}
    ~TickShare()
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (state.iterations() > 0)
            state.counters["tickPercent"] = 100.0 * elapsed.count() / ((double) state.iterations() * tickSeconds);
    }

private:
    benchmark::State& state;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

/** Snapshots and peaks of the bass line as the meter thread publishes them, one per
    editor tick, for four seconds. */
struct LiveAnalysis
{
    explicit LiveAnalysis (PluginProcessor& processor)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        auto& feed = processor.getMeterFeed();
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        const int blocks = (int) (4.0 * rate / blockSize);
        const int blocksPerTick = (int) (tickSeconds * rate / blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            auto midi = velkhorn::test::bassLineBlock (block, blockSize, rate);
            const auto published = feed.publicationCount();
            processor.processBlock (buffer, midi);
            // One hop a block: wait for the meter thread, so that no output is dropped.
            for (int wait = 0; wait < 2000 && feed.publicationCount() == published; ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (50));

            if (block % blocksPerTick == blocksPerTick - 1)
            {
                snapshots.emplace_back();
                feed.copySnapshot (snapshots.back());
                peaks.push_back (feed.takePeak());
            }
        }
        processor.releaseResources();
    }

    /** Publishes the next tick's analysis as the meter thread would. */
    void publishNext (MeterFeed& feed)
    {
        feed.publish (snapshots[next]);
        feed.raisePeak (peaks[next]);
        next = (next + 1) % snapshots.size();
    }

    std::vector<MeterSnapshot> snapshots;
    std::vector<float> peaks;
    size_t next = 0;
};

/** An editor on a processor that has played, with every widget timer stopped so that
    only the benchmark ticks them. */
struct LiveEditor
{
    LiveEditor() : analysis (processor), editor (processor.createEditorIfNeeded())
    {
        for (auto* timer : allTimers())
            timer->stopTimer();
    }

    ~LiveEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component* named (const juce::String& name) const
    {
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& root) -> juce::Component*
        {
            for (auto* child : root.getChildren())
            {
                if (child->getName() == name)
                    return child;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        return find (*editor);
    }

    juce::Timer& timerOf (const juce::String& name) const { return *dynamic_cast<juce::Timer*> (named (name)); }

    std::vector<juce::Timer*> allTimers() const
    {
        std::vector<juce::Timer*> timers { dynamic_cast<juce::Timer*> (editor.get()) };
        for (const auto* name : { "outputReadout", "spectrum", "correlation", "loudness" })
            timers.push_back (&timerOf (name));
        return timers;
    }

    /** What one frame marks for repainting, in the editor's coordinates: the readout, the
        meters and the top band of the two traced sections. */
    juce::RectangleList<int> markedArea() const
    {
        juce::RectangleList<int> area;
        for (const auto* name : { "outputReadout", "spectrum", "correlation", "loudness" })
        {
            auto* widget = named (name);
            area.add (editor->getLocalArea (widget, widget->getLocalBounds()));
        }
        for (const auto* name : { "sub", "grind" })
        {
            auto* section = named (name);
            area.add (editor->getLocalArea (section, juce::Rectangle<int> (8, 0, section->getWidth() - 8, 122)
                                                         .getIntersection (section->getLocalBounds())));
        }
        return area;
    }

    PluginProcessor processor;
    LiveAnalysis analysis;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void BM_EditorTimerTick (benchmark::State& state)
{
    LiveEditor live;
    auto& editorTimer = *dynamic_cast<juce::Timer*> (live.editor.get());
    const TickShare share (state);
    for (auto _ : state)
    {
        live.analysis.publishNext (live.processor.getMeterFeed());
        editorTimer.timerCallback();
    }
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMicrosecond);

void BM_WaveGlowAdvance (benchmark::State& state)
{
    PluginProcessor processor;
    LiveAnalysis analysis (processor);
    // The GRIND PATH glow at the design size.
    velkhorn::ui::WaveGlow glow (juce::Colour (0xffe8912fu), 0.17f);
    glow.setBounds ({ 8, 0, 1703, 90 });
    size_t frame = 0;
    const TickShare share (state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (glow.advance (analysis.snapshots[frame].scopeGrind));
        frame = (frame + 1) % analysis.snapshots.size();
    }
}
BENCHMARK (BM_WaveGlowAdvance)->Unit (benchmark::kMicrosecond);

void BM_LiveFrame (benchmark::State& state)
{
    LiveEditor live;
    auto& feed = live.processor.getMeterFeed();
    auto& spectrum = live.timerOf ("spectrum");
    const auto timers = live.allTimers();
    const auto marked = live.markedArea();
    juce::Image window (juce::Image::RGB, live.editor->getWidth(), live.editor->getHeight(), true);

    const TickShare share (state);
    for (auto _ : state)
    {
        live.analysis.publishNext (feed);
        for (auto* timer : timers)
            timer->timerCallback();
        {
            juce::Graphics g (window);
            g.reduceClipRegion (marked);
            live.editor->paintEntireComponent (g, true);
        }
        // The spectrum's second tick of the frame.
        live.analysis.publishNext (feed);
        spectrum.timerCallback();
        {
            juce::Graphics g (window);
            g.reduceClipRegion (marked.getRectangle (1));
            live.editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (window.getPixelAt (100, 950));
    }
}
BENCHMARK (BM_LiveFrame)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    return velkhorn::bench::runBenchmarksWithJuce (argc, argv);
}

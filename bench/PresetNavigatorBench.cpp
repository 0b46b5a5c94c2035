// The preset bar's cost on the host's message thread: its 100 ms poll (a copy and compare
// of the whole parameter state, which must stay far below a frame), its paint, and the
// menu it builds on a click, which rescans the user folder (here 200 presets in folders).
#include "bench/JuceBenchmarkMain.h"
#include "processor/PluginProcessor.h"
#include "support/TemporaryHome.h"
#include "ui/PresetNavigator.h"
#include "ui/VelkhornLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
using velkhorn::ui::PresetNavigator;

struct Bar
{
    TemporaryHome home;
    PluginProcessor processor;
    std::shared_ptr<velkhorn::ui::VelkhornLookAndFeel> lookAndFeel { velkhorn::ui::sharedLookAndFeel() };
    PresetNavigator navigator { processor, processor.getPresetStore(), processor.getPresetLock(),
                                [this] (int index) { return processor.loadPreset (index); } };
};

void BM_PresetNavigatorPoll (benchmark::State& state)
{
    Bar bar;
    for (auto _ : state)
        bar.navigator.timerCallback();
}
BENCHMARK (BM_PresetNavigatorPoll)->Unit (benchmark::kMicrosecond);

void BM_PresetNavigatorPaint (benchmark::State& state)
{
    Bar bar;
    juce::Image image (juce::Image::ARGB, PresetNavigator::width, PresetNavigator::height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        bar.navigator.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (200, 4));
    }
}
BENCHMARK (BM_PresetNavigatorPaint)->Unit (benchmark::kMicrosecond);

void BM_PresetMenuWithTwoHundredUserPresets (benchmark::State& state)
{
    Bar bar;
    auto& store = bar.processor.getPresetStore();
    for (int i = 0; i < 200; ++i)
    {
        const auto name = "Preset " + juce::String (i);
        auto file = store.userFolder.getChildFile ("Folder " + juce::String (i % 10)).getChildFile (name + ".velkhorn");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\"?><VELKHORN_PRESET name=\"" + name + "\"><VELKHORN/></VELKHORN_PRESET>");
    }

    for (auto _ : state)
    {
        const juce::ScopedLock lock (bar.processor.getPresetLock());
        const auto& entries = store.rescan();
        benchmark::DoNotOptimize (PresetNavigator::createMenu (entries, store.currentIndex).getNumItems());
    }
}
BENCHMARK (BM_PresetMenuWithTwoHundredUserPresets)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return velkhorn::bench::runBenchmarksWithJuce (argc, argv);
}

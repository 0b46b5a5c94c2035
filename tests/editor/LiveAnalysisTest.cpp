// End to end: a processor plays the reference bass line on an audio thread of its own,
// paced as a sound card paces it, while its editor is open in a real window; the
// meters, the level readout, the VOICE subtitle and the two glows follow the music.
// Two screenshots taken a moment apart are left in the build folder.
#include "support/BassLine.h"
#include "support/EditorFixture.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace
{
using namespace velkhorn::test;

#if defined(__SANITIZE_THREAD__)
constexpr bool builtWithThreadSanitizer = true;
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
constexpr bool builtWithThreadSanitizer = true;
 #else
constexpr bool builtWithThreadSanitizer = false;
 #endif
#else
constexpr bool builtWithThreadSanitizer = false;
#endif

/** Renders the bass line block by block in real time until stopped. */
class AudioThread
{
public:
    AudioThread (PluginProcessor& processorToPlay, double rateToUse, int blockSizeToUse)
        : processor (processorToPlay), rate (rateToUse), blockSize (blockSizeToUse)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
        processor.releaseResources();
    }

    std::atomic<int> blocksPlayed { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        const auto start = std::chrono::steady_clock::now();
        const auto blockDuration = std::chrono::duration<double> ((double) blockSize / rate);
        for (int block = 0; ! stop.load(); ++block)
        {
            auto midi = bassLineBlock (block, blockSize, rate);
            buffer.clear();
            {
                const juce::ScopedLock callback (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            blocksPlayed.store (block + 1);
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                       blockDuration * (block + 1)));
        }
    }

    PluginProcessor& processor;
    double rate;
    int blockSize;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The component's bounds in the editor's coordinates. */
juce::Rectangle<int> boundsInEditor (juce::Component& editor, juce::Component& component)
{
    return editor.getLocalArea (&component, component.getLocalBounds());
}

TEST (LiveAnalysis, MetersReadoutSubtitleAndGlowsFollowABassLinePlayedOnAnAudioThread)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display";

    EditorFixture fixture;
    // A stereo chorus and the widener, so that the correlation above the split moves.
    setPlain (*fixture.processor, "chorusOn", 1.0f);
    setPlain (*fixture.processor, "chorusStereo", 1.0f);
    setPlain (*fixture.processor, "haasMs", 12.0f);
    AudioThread audio (*fixture.processor, 48000.0, 512);

    auto& editor = fixture.openEditor();
    // Under ThreadSanitizer, which runs this test for the races between the audio, meter
    // and message threads, a window's own repaints outrun the frame timers, and JUCE's
    // message loop never drains; there the pictures come from snapshots alone.
    if (! builtWithThreadSanitizer)
    {
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
    }

    auto* voice = dynamic_cast<PluginEditor::Section*> (findNamed (editor, "voice"));
    ASSERT_NE (voice, nullptr);
    std::set<juce::String> subtitles;
    auto play = [&] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            runMessageLoopFor (10);
            subtitles.insert (voice->subtitle);
        }
    };

    const auto meters = { "spectrum", "correlation", "loudness", "outputReadout" };
    const auto meterPictures = [&editor, &meters]
    {
        std::vector<juce::Image> pictures;
        for (const auto* name : meters)
            if (auto* widget = findNamed (editor, name))
                pictures.push_back (snapshotOf (*widget));
        return pictures;
    };
    const auto changedPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        return pixelsDiffering (a, b, a.getBounds().getIntersection (b.getBounds()));
    };

    play (1500);
    const auto first = snapshotOf (editor);
    const auto metersBefore = meterPictures();
    ASSERT_EQ (metersBefore.size(), meters.size());
    // The meters are compared once every one of them has moved, or after three seconds:
    // a sanitizer build may play and paint far slower than real time, and a level can
    // hold for a while. Only the meters are painted meanwhile, which is quick.
    auto metersAfter = metersBefore;
    for (const auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < 3000;)
    {
        play (100);
        metersAfter = meterPictures();
        bool allMoved = true;
        for (size_t i = 0; i < metersBefore.size(); ++i)
            allMoved = allMoved && changedPixels (metersBefore[i], metersAfter[i]) > 50;
        if (allMoved)
            break;
    }
    const auto second = snapshotOf (editor);
    saveScreenshot (first, "live-analysis-1");
    saveScreenshot (second, "live-analysis-2");
    ASSERT_GT (audio.blocksPlayed.load(), 50);

    size_t index = 0;
    for (const auto* name : meters)
    {
        SCOPED_TRACE (name);
        EXPECT_GT (changedPixels (metersBefore[index], metersAfter[index]), 50);
        ++index;
    }

    // The per-note meter lists the notes played, so it no longer asks to play.
    auto* loudness = dynamic_cast<velkhorn::ui::NoteLoudnessMeter*> (findNamed (editor, "loudness"));
    ASSERT_NE (loudness, nullptr);
    MeterSnapshot live;
    fixture.processor->getMeterFeed().copySnapshot (live);
    EXPECT_GT (live.noteCount, 3);

    // The bass line's notes showed in the VOICE subtitle. A sanitizer build on a busy
    // machine may play far slower than real time and tick the editor's timer seldom, so
    // the line plays on, for up to ten seconds, until both have shown.
    const auto bothShown = [&subtitles]
    {
        return subtitles.count (PluginEditor::heldNoteText (36)) == 1 && subtitles.count (PluginEditor::heldNoteText (48)) == 1;
    };
    for (const auto start = juce::Time::getMillisecondCounter();
         ! bothShown() && juce::Time::getMillisecondCounter() - start < 10000;)
        play (100);
    for (const int note : { 36, 48 })
        EXPECT_EQ (subtitles.count (PluginEditor::heldNoteText (note)), 1u) << note;

    // The glows lie over the top of their sections.
    for (const auto* name : { "sub", "grind" })
    {
        SCOPED_TRACE (name);
        auto* section = findNamed (editor, name);
        ASSERT_NE (section, nullptr);
        auto band = boundsInEditor (editor, *section).withTrimmedLeft (8);
        band.setHeight (juce::jmin (band.getHeight(), 90));
        EXPECT_GT (pixelsDiffering (first, second, band), 200);
    }
}
} // namespace

// The one seam through which the editor reaches the browser and the file manager.
#include "ui/DesktopLauncher.h"

#include <gtest/gtest.h>

namespace
{
using namespace velkhorn::ui;

TEST (DesktopLauncher, AnOverrideRecordsRequestsAndTheNewestOneWins)
{
    DesktopLauncher::ScopedOverride outer;
    EXPECT_TRUE (openInBrowser (juce::URL ("https://example.invalid/velkhorn")));
    {
        DesktopLauncher::ScopedOverride inner;
        revealInFileManager (juce::File ("/tmp/presets"));
        EXPECT_TRUE (openInBrowser (juce::URL ("https://example.invalid/update")));
        ASSERT_EQ (inner.getOpenedUrls().size(), 1u);
        EXPECT_EQ (inner.getOpenedUrls()[0].toString (false), "https://example.invalid/update");
        ASSERT_EQ (inner.getRevealedFiles().size(), 1u);
        EXPECT_EQ (inner.getRevealedFiles()[0], juce::File ("/tmp/presets"));
    }
    // The outer override is back once the inner one goes.
    revealInFileManager (juce::File ("/tmp/other"));
    ASSERT_EQ (outer.getOpenedUrls().size(), 1u);
    EXPECT_EQ (outer.getOpenedUrls()[0].toString (false), "https://example.invalid/velkhorn");
    ASSERT_EQ (outer.getRevealedFiles().size(), 1u);
    EXPECT_EQ (outer.getRevealedFiles()[0], juce::File ("/tmp/other"));
}
} // namespace

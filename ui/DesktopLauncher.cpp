/*
 * Passes addresses and files to the desktop, or appends them to the newest living override
 * instead. Overrides form a stack: a file-level pointer names the newest and each remembers the
 * one before, so they must be destroyed in reverse order of construction.
 */
#include "ui/DesktopLauncher.h"

#include <juce_events/juce_events.h>

namespace velkhorn::ui
{
namespace
{
DesktopLauncher::ScopedOverride* currentOverride = nullptr;
} // namespace

DesktopLauncher::ScopedOverride::ScopedOverride()
    : previous (currentOverride)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentOverride = this;
}

DesktopLauncher::ScopedOverride::~ScopedOverride()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (currentOverride == this);
    currentOverride = previous;
}

bool openInBrowser (const juce::URL& url)
{
    if (currentOverride != nullptr)
    {
        currentOverride->openedUrls.push_back (url);
        return true;
    }
    return url.launchInDefaultBrowser();
}

void revealInFileManager (const juce::File& file)
{
    if (currentOverride != nullptr)
    {
        currentOverride->revealedFiles.push_back (file);
        return;
    }
    file.revealToUser();
}

} // namespace velkhorn::ui

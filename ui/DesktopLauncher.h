#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velkhorn::ui
{

/** Opens an address in the default web browser. Every page the editor opens goes
    through here. Returns false when no browser could be started. */
bool openInBrowser (const juce::URL& url);

/** Shows a file or folder in the desktop's file manager. Every folder the editor reveals
    goes through here. */
void revealInFileManager (const juce::File& file);

/** The seam between the program and the desktop. */
class DesktopLauncher
{
public:
    /** While one lives, openInBrowser and revealInFileManager record their requests here
        instead of reaching the desktop; the newest override wins and the previous one
        comes back when it goes. Message thread only. */
    class ScopedOverride
    {
    public:
        ScopedOverride();
        ~ScopedOverride();

        const std::vector<juce::URL>& getOpenedUrls() const noexcept { return openedUrls; }
        const std::vector<juce::File>& getRevealedFiles() const noexcept { return revealedFiles; }

    private:
        friend bool openInBrowser (const juce::URL&);
        friend void revealInFileManager (const juce::File&);

        ScopedOverride* previous = nullptr;
        std::vector<juce::URL> openedUrls;
        std::vector<juce::File> revealedFiles;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

    DesktopLauncher() = delete;
};

} // namespace velkhorn::ui

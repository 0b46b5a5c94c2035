#pragma once

#include "ui/AttachedMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velkhorn::ui
{

/** The status area at the right end of the editor's header: the version label "v1.1.1",
    right-aligned, and on any click a menu that opens the maker's update page or shows
    the user preset folder. Draws no background of its own. Message thread only. */
class StatusFooter : public juce::Component
{
public:
    /** The processor is read only for the wrapper type, which picks the format word of
        the update address. */
    explicit StatusFooter (juce::AudioProcessor& processorToReport);
    ~StatusFooter() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The menu's choice: 2 opens the update page, 3 shows the presets folder, made if
        missing; anything else (0 when dismissed) does nothing. */
    void onMenuResult (int result);

    /** "Check for updates…", a separator, "Show presets folder". */
    static juce::PopupMenu buildMenu();

    /** "v" and the version. */
    static juce::String versionText();

    enum MenuItem
    {
        checkForUpdates = 2,
        showPresetsFolder = 3
    };

private:
    juce::AudioProcessor& processor;
    AttachedMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusFooter)
};

} // namespace velkhorn::ui

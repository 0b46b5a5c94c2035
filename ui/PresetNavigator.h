#pragma once

#include "parameters/PresetStore.h"
#include "ui/AttachedMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velkhorn::ui
{

/** The preset bar in the editor's header: a 368 x 34 strip with a previous arrow, the
    current preset's name (a click on it opens the preset menu) and a next arrow.

    Everything it shows comes from the processor's PresetStore; a 100 ms poll follows
    changes made elsewhere (a host program change, a state restore, a parameter edit).
    Its menu loads, saves, saves as, deletes, imports and exports presets; each of these
    keeps the preset file it was started on and acts on that file only, whatever another
    instance did to the folder meanwhile. Menus, prompts, confirmations and file choosers
    are all asynchronous and do nothing once the navigator is gone.

    Every use of the store holds the store's lock. Message thread only. */
class PresetNavigator : public juce::Component,
                        public juce::Timer
{
public:
    /** Loads the entry at an index of the store's list, as it stands, and tells the host
        of the new values and of the program change. */
    using PresetLoader = std::function<bool (int)>;

    /** The editor passes its processor, that processor's preset store, the lock that
        guards it and the processor's own way of loading a preset. Without a loader,
        presets load through PresetStore::load and the bar tells the host itself. */
    PresetNavigator (juce::AudioProcessor& processorToNotify, parameters::PresetStore& presetStore,
                     juce::CriticalSection& presetStoreLock, PresetLoader loader = {});
    ~PresetNavigator() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** After every change the navigator makes itself: tells the host when a factory
        preset is current, re-reads the name and the modified mark, repaints. */
    void refresh();

    /** The text the bar shows: the preset's name, with " *" while it is modified, or
        "(unsaved)" when no preset is current. */
    juce::String getShownText() const;

    /** The preset menu as it opens on that list with that current index: the FACTORY
        and USER folder trees with the current preset ticked, then the commands. */
    static juce::PopupMenu createMenu (const std::vector<parameters::PresetEntry>& entries, int currentIndex);

    static constexpr int width = 368;
    static constexpr int height = 34;
    static constexpr int pollIntervalMs = 100;

    // Menu item ids; a preset's id is its list index plus one.
    static constexpr int noUserPresetsId = -1;
    static constexpr int saveId = 100000;
    static constexpr int saveAsId = 100001;
    static constexpr int deleteId = 100002;
    static constexpr int importId = 100003;
    static constexpr int exportId = 100004;
    static constexpr int showFolderId = 100005;

private:
    /** What the menu showed when it opened, for the answer that comes later. */
    struct MenuSnapshot
    {
        std::vector<parameters::PresetEntry> entries;
        /** The current user preset's file, empty when none was current. */
        juce::File currentFile;
        juce::String currentDisplayName;
    };

    /** Runs with the file the user agreed to replace, or an empty file when nothing
        was there to replace. */
    using ReplaceAction = std::function<void (const juce::File&)>;

    // The bar (PresetNavigator.cpp).
    void step (int direction);
    bool loadPreset (int index);
    bool loadPresetFile (const juce::File& file);
    /** refresh after a load, without a second notice when the loader told the host. */
    void refreshAfterLoad();
    void refresh (bool tellHost);
    juce::String currentName() const;
    juce::File userFolder() const;

    // The menu and its actions (PresetMenuActions.cpp).
    void openMenu();
    static bool addFolderItems (const std::vector<parameters::PresetEntry>& entries, int currentIndex,
                                juce::PopupMenu& menu, bool factory, const juce::String& prefix);
    void onMenuResult (int result, const MenuSnapshot& snapshot);
    void save (const MenuSnapshot& snapshot);
    void saveAs();
    void saveAs (const juce::String& initialText);
    void askForName (const juce::String& title, const juce::String& initialText,
                     std::function<void (const juce::String&)> continuation);
    void onSaveAsName (const juce::String& typedName);
    void confirmReplace (const juce::File& existing, const juce::String& shownName, ReplaceAction action);
    void saveUserPreset (const juce::String& typedName, const juce::File& replacing);
    void deleteCurrent();
    void onDeleteAnswered (int result, const juce::File& file);
    void importPreset();
    void onImportChosen (const juce::File& chosen);
    void importFile (const juce::File& chosen, const juce::File& replacing);
    void exportPreset();
    void onExportChosen (const juce::File& chosen);
    void exportTo (const juce::File& file);
    void showFolder();
    void launchChooser (const juce::String& title, const juce::File& start, int flags,
                        void (PresetNavigator::*chosen) (const juce::File&));
    static void showFailure (const juce::String& message, std::function<void()> afterwards = {});

    juce::AudioProcessor& processor;
    parameters::PresetStore& store;
    juce::CriticalSection& storeLock;
    PresetLoader presetLoader;
    juce::String cachedName;
    bool cachedModified = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    AttachedMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNavigator)
};

} // namespace velkhorn::ui

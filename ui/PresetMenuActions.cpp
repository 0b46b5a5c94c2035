// The preset bar's menu and every action behind it: choosing a preset, Save, Save As
// with its name prompt and replace confirmation, Delete, Import, Export and showing the
// presets folder.
//
// Each action takes the preset file it was started on (the chosen menu item, the current
// preset when the menu opened, the file named in a confirmation) and acts on that file
// after rescanning, never on whatever entry has meanwhile moved to its old index. Every
// asynchronous answer reaches the navigator through a safe pointer.
#include "ui/PresetNavigator.h"

#include "parameters/FactoryPresets.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetPaths.h"
#include "ui/DesktopLauncher.h"

#include <algorithm>

namespace velkhorn::ui
{
namespace
{
namespace params = velkhorn::parameters;

const juce::String ellipsis = juce::String::charToString (0x2026);

juce::String presetPattern()
{
    return juce::String ("*") + params::presetFileExtension;
}

/** The folder itself when it exists, else its nearest existing parent: a chooser shows
    that folder. */
juce::File existingFolderOrParent (juce::File folder)
{
    // The root folder is its own parent, so the second test ends the climb there even when no
    // folder on the way exists.
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
juce::PopupMenu PresetNavigator::createMenu (const std::vector<params::PresetEntry>& entries, int currentIndex)
{
    // Factory presets are the entries without a file. Both sections are filled from the same full
    // list, so an item's ID gives its index in that list whichever section it stands in.
    juce::PopupMenu menu;

    menu.addSectionHeader ("FACTORY");
    addFolderItems (entries, currentIndex, menu, true, {});

    menu.addSectionHeader ("USER");
    const bool anyUserPreset = std::any_of (entries.begin(), entries.end(),
                                            [] (const params::PresetEntry& e) { return e.file != juce::File(); });
    if (anyUserPreset)
        addFolderItems (entries, currentIndex, menu, false, {});
    else
        menu.addItem (juce::PopupMenu::Item ("(no user presets yet)").setID (noUserPresetsId).setEnabled (false));

    // Indices below factoryPresetCount are factory presets, which have no file to overwrite or
    // remove. An index of -1, no current preset, turns Save and Delete off as well.
    const bool userPresetIsCurrent = currentIndex >= params::factoryPresetCount;

    menu.addSeparator();
    menu.addItem (saveId, "Save", userPresetIsCurrent);
    menu.addItem (saveAsId, "Save As" + ellipsis);
    menu.addItem (deleteId, "Delete" + ellipsis, userPresetIsCurrent);

    menu.addSeparator();
    menu.addItem (importId, "Import" + ellipsis);
    menu.addItem (exportId, "Export" + ellipsis);
    menu.addItem (showFolderId, "Show presets folder");
    return menu;
}

// Fills one menu level with the presets whose category is exactly prefix, then calls itself once
// for each folder directly below. The result tells the caller whether the current preset is
// anywhere inside, so that it can tick the submenu that leads there.
bool PresetNavigator::addFolderItems (const std::vector<params::PresetEntry>& entries, int currentIndex,
                                      juce::PopupMenu& menu, bool factory, const juce::String& prefix)
{
    bool holdsCurrent = false;
    juce::StringArray childFolders;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        if ((entry.file == juce::File()) != factory)
            continue;

        // An entry filed directly at this level. The top level has an empty prefix, so presets
        // without a category land there.
        if (entry.category == prefix)
        {
            const bool ticked = (int) i == currentIndex;
            // IDs are the index plus 1, because a popup menu reports 0 when it is dismissed: entry
            // 0 has ID 1, and onMenuResult subtracts the 1 again.
            menu.addItem ((int) i + 1, entry.name, true, ticked);
            holdsCurrent = holdsCurrent || ticked;
            continue;
        }

        // What is left of the category below this level. With prefix "Bass", the category
        // "Bass/Dark/Old" leaves "Dark/Old"; "Bassline" is skipped, because the slash is part of
        // the comparison.
        juce::String rest;
        if (prefix.isEmpty())
            rest = entry.category;
        else if (entry.category.startsWith (prefix + "/"))
            rest = entry.category.substring (prefix.length() + 1);
        else
            continue;

        // Only the next folder name is kept, so "Dark/Old" adds "Dark", once however many presets
        // share it. The comparison respects case, as the category tests above do; if it did not,
        // presets under a second spelling of a folder would get no submenu.
        childFolders.addIfNotAlreadyThere (rest.upToFirstOccurrenceOf ("/", false, false), false);
    }

    // Folders come after the level's own presets, in the order in which their first preset appears
    // in the list.
    for (const auto& child : childFolders)
    {
        juce::PopupMenu subMenu;
        const bool childHoldsCurrent = addFolderItems (entries, currentIndex, subMenu, factory,
                                                       prefix.isEmpty() ? child : prefix + "/" + child);
        menu.addSubMenu (child, subMenu, true, nullptr, childHoldsCurrent);
        holdsCurrent = holdsCurrent || childHoldsCurrent;
    }
    return holdsCurrent;
}

void PresetNavigator::openMenu()
{
    // The lock covers only the rescan and the copying. The menu is then built from the copies and
    // the same copies travel with the callback, so a result is matched to the list that was shown
    // even if the store changes while the menu is open.
    MenuSnapshot snapshot;
    int current = -1;
    {
        const juce::ScopedLock lock (storeLock);
        snapshot.entries = store.rescan();
        current = store.currentIndex;
        snapshot.currentFile = store.currentFile();
        snapshot.currentDisplayName = store.currentDisplayName();
    }

    auto items = createMenu (snapshot.entries, current);
    // The area is in the navigator's own coordinates, turned into screen coordinates because the
    // menu is placed against a screen rectangle.
    const auto nameField = localAreaToGlobal (juce::Rectangle<int> (34, 0, 300, 34));
    menu.show (std::move (items),
               juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (nameField),
               [safe = SafePointer<PresetNavigator> (this), snapshot = std::move (snapshot)] (int result)
               {
                   if (auto* navigator = safe.getComponent())
                       navigator->onMenuResult (result, snapshot);
               });
}

// Action IDs are tested before preset IDs, so they must stay outside 1 to the number of entries; a
// preset whose ID matched one would run that action instead of loading.
void PresetNavigator::onMenuResult (int result, const MenuSnapshot& snapshot)
{
    switch (result)
    {
        case saveId:       save (snapshot); return;
        case saveAsId:     saveAs(); return;
        case deleteId:     deleteCurrent(); return;
        case importId:     importPreset(); return;
        case exportId:     exportPreset(); return;
        case showFolderId: showFolder(); return;
        default:           break;
    }

    // Stops a dismissed menu, which gives 0, and protects the index into the snapshot below.
    if (result < 1 || result > (int) snapshot.entries.size())
        return;

    // The entry as the menu showed it: a user preset by its file, wherever it stands now.
    const auto& entry = snapshot.entries[(size_t) result - 1];
    // A factory preset has no file to be found by, so it is loaded by its index, the ID less 1.
    if (entry.file == juce::File())
        loadPreset (result - 1);
    else
        loadPresetFile (entry.file);
    refreshAfterLoad();
}

//==============================================================================
void PresetNavigator::save (const MenuSnapshot& snapshot)
{
    // With no file to write over, saving needs a name first. The prompt is asynchronous, so the
    // refresh here runs before it is answered; saveUserPreset refreshes again after the actual
    // save.
    if (snapshot.currentFile == juce::File())
    {
        saveAs();
        refresh();
        return;
    }

    bool saved = false;
    {
        // Only the preset that was current when the menu opened, and only while it still is.
        const juce::ScopedLock lock (storeLock);
        saved = store.saveCurrent (snapshot.currentFile);
    }
    // Runs after a failed save too, and with the lock already released.
    refresh();
    if (saved)
        return;

    // Once the message is dismissed, the name prompt opens with the name the preset had when the
    // menu opened, so the user can try to save it under another name or folder.
    showFailure ("Could not save the preset.",
                 [safe = SafePointer<PresetNavigator> (this), name = snapshot.currentDisplayName]
                 {
                     if (auto* navigator = safe.getComponent())
                         navigator->saveAs (name);
                 });
}

// Suggests the current name only for a user preset; from a factory preset the field starts empty.
void PresetNavigator::saveAs()
{
    juce::String initialText;
    {
        const juce::ScopedLock lock (storeLock);
        if (store.currentIndex >= params::factoryPresetCount)
            initialText = store.currentDisplayName();
    }
    saveAs (initialText);
}

// The first step of a chain of callbacks: the typed name goes to onSaveAsName, through
// confirmReplace, and on to saveUserPreset, which writes. Cancelling at either question ends the
// chain with nothing saved.
void PresetNavigator::saveAs (const juce::String& initialText)
{
    askForName ("Save preset as", initialText,
                [safe = SafePointer<PresetNavigator> (this)] (const juce::String& typedName)
                {
                    if (auto* navigator = safe.getComponent())
                        navigator->onSaveAsName (typedName);
                });
}

// Returns while the prompt is still open. The continuation runs later, and only for OK; it gets
// the text as typed, an empty field included.
void PresetNavigator::askForName (const juce::String& title, const juce::String& initialText,
                                  std::function<void (const juce::String&)> continuation)
{
    auto* window = new juce::AlertWindow (title, "Folder/Name files it in a folder.", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", initialText, "Name", false);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window goes once its answer is handled.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, continuation = std::move (continuation)] (int result)
                                 {
                                     // The 1 is the value given to the OK button above; Cancel and
                                     // Escape give 0.
                                     if (result == 1)
                                         continuation (window->getTextEditorContents ("name"));
                                 }),
                             true);

    if (auto* editor = window->getTextEditor ("name"))
    {
        // First in the window's focus order, so the field also takes the focus when the
        // window system hands it to the prompt later (a window manager on mapping it, or on
        // the way back from another program), not the OK button.
        editor->setExplicitFocusOrder (1);
        editor->grabKeyboardFocus();
        // With the suggested name selected, typing replaces it at once.
        editor->selectAll();
    }
}

void PresetNavigator::onSaveAsName (const juce::String& typedName)
{
    // The lock is held for the lookup only, never while the question waits for its answer.
    juce::File existing;
    {
        const juce::ScopedLock lock (storeLock);
        existing = store.existingPresetFor (typedName);
    }
    // The question shows the name read from the file that would be replaced, not the name just
    // typed.
    confirmReplace (existing, params::readPresetName (existing),
                    [safe = SafePointer<PresetNavigator> (this), typedName] (const juce::File& replacing)
                    {
                        if (auto* navigator = safe.getComponent())
                            navigator->saveUserPreset (typedName, replacing);
                    });
}

// The action's argument tells it what was agreed: an empty file when there was nothing to replace,
// or the existing file after a confirmation. On Cancel it is not called. Without an existing file
// it runs before this method returns, otherwise after the answer, so callers must not rely on
// either order.
void PresetNavigator::confirmReplace (const juce::File& existing, const juce::String& shownName, ReplaceAction action)
{
    if (! existing.existsAsFile())
    {
        action ({});
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace preset",
                                        quoted (shownName) + " already exists. Replace it?", "Replace", "Cancel", this,
                                        juce::ModalCallbackFunction::create (
                                            [existing, action = std::move (action)] (int result)
                                            {
                                                if (result != 0)
                                                    action (existing);
                                            }));
}

// The agreed file goes to the store along with the name, so the store can tell a confirmed
// replacement from a name that was free when it was looked up.
void PresetNavigator::saveUserPreset (const juce::String& typedName, const juce::File& replacing)
{
    bool saved = false;
    {
        const juce::ScopedLock lock (storeLock);
        saved = store.saveAs (typedName, replacing);
    }
    if (! saved)
        showFailure ("Could not save the preset.");
    refresh();
}

//==============================================================================
void PresetNavigator::deleteCurrent()
{
    juce::File file;
    juce::String name;
    {
        const juce::ScopedLock lock (storeLock);
        // Brings the list up to date before the index, file and name are read from it. All three
        // are read under the same lock, so they describe the same preset.
        store.rescan();
        if (store.currentIndex < params::factoryPresetCount)
            return;
        file = store.currentFile();
        // The index is checked against the list before use; the name serves only the question,
        // while the deletion goes by the file.
        if (store.currentIndex < (int) store.entries.size())
            name = store.entries[(size_t) store.currentIndex].name;
    }
    if (file == juce::File())
        return;

    // The answer deletes the file that the question named, nothing else.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete preset",
                                        "Delete " + quoted (name) + "? This removes the file.", "Delete", "Cancel", this,
                                        juce::ModalCallbackFunction::create (
                                            [safe = SafePointer<PresetNavigator> (this), file] (int result)
                                            {
                                                if (auto* navigator = safe.getComponent())
                                                    navigator->onDeleteAnswered (result, file);
                                            }));
}

void PresetNavigator::onDeleteAnswered (int result, const juce::File& file)
{
    // 0 is Cancel: nothing has changed, so there is nothing to refresh.
    if (result == 0)
        return;
    {
        const juce::ScopedLock lock (storeLock);
        store.deletePreset (file);
    }
    refresh();
}

//==============================================================================
void PresetNavigator::launchChooser (const juce::String& title, const juce::File& start, int flags,
                                     void (PresetNavigator::*whenChosen) (const juce::File&))
{
    // JUCE's own chooser: it takes the theme, and it is a component like any other.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, presetPattern(), false, false, nullptr);
    // This call returns while the dialog is open, and the chooser object has to live until the
    // answer, so it is held in a member. Starting another chooser replaces it and thereby ends the
    // earlier one.
    fileChooser->launchAsync (flags,
                              [safe = SafePointer<PresetNavigator> (this), whenChosen] (const juce::FileChooser& chooser)
                              {
                                  if (auto* navigator = safe.getComponent())
                                      (navigator->*whenChosen) (chooser.getResult());
                              });
}

// Returns a copy made under the lock, so callers can check or create the folder on disk without
// holding it.
juce::File PresetNavigator::userFolder() const
{
    const juce::ScopedLock lock (storeLock);
    return store.userFolder;
}

void PresetNavigator::importPreset()
{
    launchChooser ("Import preset", existingFolderOrParent (userFolder()),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &PresetNavigator::onImportChosen);
}

void PresetNavigator::onImportChosen (const juce::File& chosen)
{
    // A cancelled chooser returns an empty file.
    if (chosen == juce::File())
        return;

    // The question is about the very file the import will write.
    juce::File target;
    {
        const juce::ScopedLock lock (storeLock);
        target = store.importTargetFor (chosen);
    }
    confirmReplace (target, params::readPresetName (target),
                    [safe = SafePointer<PresetNavigator> (this), chosen] (const juce::File& replacing)
                    {
                        if (auto* navigator = safe.getComponent())
                            navigator->importFile (chosen, replacing);
                    });
}

// Imports in two steps: the chosen file is copied into the user folder, then the copy is loaded,
// so the preset in use is the one in the folder and not the file picked.
void PresetNavigator::importFile (const juce::File& chosen, const juce::File& replacing)
{
    juce::File copy;
    {
        const juce::ScopedLock lock (storeLock);
        copy = store.copyToUserFolder (chosen, replacing);
    }
    // An empty result means the copy failed, and the || then skips the load. Both failures give
    // the same message, and the refresh below follows in either case.
    if (copy == juce::File() || ! loadPresetFile (copy))
        showFailure ("That file is not a Velkhorn preset.");
    refreshAfterLoad();
}

void PresetNavigator::exportPreset()
{
    // Suggests a file named after the current preset. The user folder may not exist yet, so the
    // chooser starts in its nearest existing parent then.
    const auto stem = params::presetFileStem (currentName());
    const auto start = existingFolderOrParent (userFolder()).getChildFile (stem + params::presetFileExtension);
    launchChooser ("Export preset", start,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   &PresetNavigator::onExportChosen);
}

void PresetNavigator::onExportChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    // A name typed without the extension, such as "Lead", becomes a different file here, one that
    // may already exist although the chooser saw no conflict.
    const auto file = params::withPresetExtension (chosen);
    // The chooser asked about the file it returned; a file that only the new extension
    // names has not been asked about yet.
    if (file == chosen)
    {
        exportTo (file);
        return;
    }
    // Exports at once when that file does not exist. The argument is ignored because the target is
    // the same with or without a replacement.
    confirmReplace (file, file.getFileName(),
                    [safe = SafePointer<PresetNavigator> (this), file] (const juce::File&)
                    {
                        if (auto* navigator = safe.getComponent())
                            navigator->exportTo (file);
                    });
}

void PresetNavigator::exportTo (const juce::File& file)
{
    // The result is carried out of the locked block so that the message is shown after the lock is
    // released.
    bool written = false;
    {
        const juce::ScopedLock lock (storeLock);
        written = store.exportPreset (file);
    }
    if (! written)
        showFailure ("Could not export the preset.");
}

void PresetNavigator::showFolder()
{
    const auto folder = userFolder();
    // Makes the folder if it is missing, so there is something to show; an existing folder is left
    // as it is.
    folder.createDirectory();
    revealInFileManager (folder);
}

// Returns before the message is dismissed, so anything that must wait for that belongs in
// afterwards.
void PresetNavigator::showFailure (const juce::String& message, std::function<void()> afterwards)
{
    juce::ModalComponentManager::Callback* callback = nullptr;
    // An empty function would throw when called, so it gets no callback at all. JUCE takes
    // ownership of the callback object and deletes it after use.
    if (afterwards != nullptr)
        callback = juce::ModalCallbackFunction::create ([afterwards = std::move (afterwards)] (int) { afterwards(); });
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Velkhorn", message, {}, nullptr,
                                            callback);
}

} // namespace velkhorn::ui

/*
 * Keeps one list of presets, factory entries first and user files after them, and moves parameter
 * state between the value tree and preset files. rescan rebuilds the list and can shift every user
 * index, so work on a user preset identifies it by its file and looks the index up again after the
 * scan. A completed load or save ends by copying the state into savedState, the reference
 * isModified compares with. Writes into the user folder pick their target through targetIn unless
 * they save over the current file.
 */
#include "PresetStore.h"

#include "FactoryPresets.h"
#include "ParameterLayout.h"
#include "PresetFile.h"
#include "PresetPaths.h"
#include "StateTree.h"

#include <algorithm>
#include <cmath>

#ifndef VELKHORN_VERSION_STRING
 #error "VELKHORN_VERSION_STRING must come from the build"
#endif

namespace velkhorn::parameters
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

juce::StringArray categoryTokens (const juce::String& category)
{
    juce::StringArray tokens;
    tokens.addTokens (category, "/", {});
    juce::StringArray kept;
    for (const auto& token : tokens)
        if (token.trim().isNotEmpty())
            kept.add (token);
    return kept;
}

juce::String presetPattern()
{
    return juce::String ("*") + presetFileExtension;
}

/** Copies a preset file whole, through a temporary file, so that the target stays
    intact when the copy fails; the copy carries the given name. */
bool copyPresetFile (const juce::File& source, const juce::File& target, const juce::String& name)
{
    // Only a copy that needs another name is parsed and written anew; otherwise the bytes are
    // copied unchanged, with whatever layout the source has.
    if (readPresetName (source) != name)
    {
        auto document = loadPresetXml (source);
        if (document == nullptr)
            return false;
        document->setAttribute ("name", name);
        return replaceFileAtomically (target, presetDocumentText (*document));
    }

    juce::MemoryBlock bytes;
    // The size is checked again after reading because the file may have grown since the first
    // check.
    if (source.getSize() > maxPresetFileBytes || ! source.loadFileAsData (bytes)
        || (juce::int64) bytes.getSize() > maxPresetFileBytes)
        return false;
    return replaceFileAtomically (target, bytes.getData(), bytes.getSize());
}

// Makes the folder and any missing parents, one level at a time. Another instance making a level
// in the same instant fails our mkdir with the folder there after all, so what counts at each
// level is whether it is there.
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    // At the top of the file system a folder is its own parent, which ends the recursion.
    if (parent == folder || ! makeFolder (parent))
        return false;
    folder.createDirectory();
    return folder.isDirectory();
}
} // namespace

// Compares categories element by element and without regard to case, then by depth, then by name.
// Presets without a category come first, and "Bass" comes before "Bass/Deep". Comparing whole
// strings would put "Bass 2" between those two, because a space sorts before a slash.
bool presetOrder (const juce::String& categoryA, const juce::String& nameA,
                  const juce::String& categoryB, const juce::String& nameB)
{
    const auto a = categoryTokens (categoryA);
    const auto b = categoryTokens (categoryB);
    const int shared = std::min (a.size(), b.size());

    for (int i = 0; i < shared; ++i)
    {
        const int order = a[i].compareIgnoreCase (b[i]);
        if (order != 0)
            return order < 0;
    }

    if (a.size() != b.size())
        return a.size() < b.size();

    return nameA.compareIgnoreCase (nameB) < 0;
}

PresetStore::PresetStore (juce::AudioProcessorValueTreeState& state, juce::File folder)
    : valueTreeState (state), userFolder (std::move (folder))
{
    rescan();
    // The state at construction is the first reference for isModified.
    savedState = valueTreeState.copyState();
}

PresetStore::~PresetStore()
{
    entries.clear();
    savedState = {};
    userFolder = juce::File();
}

void PresetStore::setCurrentIndex (int index)
{
    // Stored before the callback runs, so a listener that asks for the current preset gets the new
    // one. The callback also runs when the index has not changed.
    currentIndex = index;
    if (onCurrentIndexChanged != nullptr)
        onCurrentIndexChanged (index);
}

void PresetStore::makeCurrentStateInit()
{
    setCurrentIndex (0);
    savedState = valueTreeState.copyState();
}

bool PresetStore::isUserIndex (int index) const
{
    // Factory entries carry an empty file, and -1 fails the first test, so a true result means
    // that the entry can be read and has a file.
    return index >= factoryPresetCount && index < (int) entries.size()
           && entries[(size_t) index].file != juce::File();
}

juce::File PresetStore::currentFile() const
{
    return isUserIndex (currentIndex) ? entries[(size_t) currentIndex].file : juce::File();
}

int PresetStore::indexOfFile (const juce::File& file) const
{
    if (file == juce::File())
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == file)
            return (int) i;
    return -1;
}

const std::vector<PresetEntry>& PresetStore::rescan()
{
    // Both values must be taken before the list is cleared, because currentFile looks the file up
    // in it.
    const bool userPresetIsCurrent = isUserIndex (currentIndex);
    const auto previousFile = currentFile();

    entries.clear();
    // Factory presets go in first and in their own order, so a factory index is the same in this
    // list and in factoryPresets. Their file stays empty.
    for (const auto& preset : factoryPresets())
        entries.push_back ({ preset.name, {}, preset.category });

    if (userFolder.isDirectory())
    {
        // Symbolic links are followed, but never into a folder already visited.
        auto files = userFolder.findChildFiles (juce::File::findFiles, true, presetPattern(),
                                                juce::File::FollowSymlinks::noCycles);
        // Listing order depends on the file system; sorting by path first makes
        // the order of equal rows the same on every scan.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

        std::vector<PresetEntry> user;
        for (const auto& file : files)
        {
            const auto name = readPresetName (file);
            // An empty name means an unreadable file, another root tag or a missing name; such
            // files are not listed.
            if (name.isEmpty())
                continue;
            auto category = file.getParentDirectory().getRelativePathFrom (userFolder).replaceCharacter ('\\', '/');
            // A file directly in the user folder has the relative path "." and gets the empty
            // category, which sorts ahead of the named ones.
            if (category == ".")
                category = {};
            user.push_back ({ name, file, category });
        }

        // The sort has to be stable, or entries with equal category and name would lose the path
        // order made above.
        std::stable_sort (user.begin(), user.end(), [] (const PresetEntry& a, const PresetEntry& b)
                          { return presetOrder (a.category, a.name, b.category, b.name); });
        entries.insert (entries.end(), user.begin(), user.end());
    }

    // A current user preset is found again by its file and becomes -1 when that file is gone. A
    // factory index does not move, so it is left alone and no callback runs.
    if (userPresetIsCurrent)
        setCurrentIndex (indexOfFile (previousFile));

    return entries;
}

juce::ValueTree PresetStore::factoryState (int index)
{
    // What the tree holds for parameters this program does not know stays, as it does when
    // the parameters are set one by one.
    juce::ValueTree values (valueTreeState.state.getType());
    // A ValueTree node has one parent, and appending the child itself would take it out of the
    // tree this loop walks, so a copy is appended.
    for (const auto& child : valueTreeState.copyState())
        if (parameterIndex (child.getProperty (idProperty).toString()) < 0)
            values.appendChild (child.createCopy(), nullptr);

    // Values the preset gives for no parameter of this program, or that are not numbers,
    // leave their parameter at its default.
    for (const auto& [id, value] : factoryPresets()[(size_t) index].values)
    {
        if (valueTreeState.getParameter (id) == nullptr || ! std::isfinite (value))
            continue;
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, static_cast<double> (value), nullptr);
        values.appendChild (child, nullptr);
    }
    return prepareStateForInstall (values, valueTreeState);
}

// Expects an index that load has already checked against the factory list. With an installer the
// preset is handed over as one complete state; without one the parameters are set individually.
bool PresetStore::loadFactory (int index, const StateInstaller& installer)
{
    if (installer != nullptr)
    {
        installer (factoryState (index));
    }
    else
    {
        // Every parameter to its default, then the preset's values, the host told of each.
        const auto& preset = factoryPresets()[(size_t) index];
        // The reset comes first so that parameters the preset does not mention end at their
        // defaults instead of keeping the previous sound.
        for (auto* parameter : valueTreeState.processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (const auto& [id, value] : preset.values)
            if (auto* parameter = valueTreeState.getParameter (id))
                if (std::isfinite (value))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    if (entries.empty())
        rescan();

    setCurrentIndex (index);
    // Taken after the values are in place. An installer must therefore have applied its state
    // before it returns, or the preset would show as modified once the state arrives.
    savedState = valueTreeState.copyState();
    return true;
}

bool PresetStore::load (int index, const StateInstaller& installer)
{
    if (index < 0)
        return false;
    if (index < (int) factoryPresets().size())
        return loadFactory (index, installer);

    // A user entry is identified by the file it named in the list as it stands.
    if (! isUserIndex (index))
        return false;
    const auto file = entries[(size_t) index].file;
    return loadFile (file, installer);
}

// Every check on the file is made before the installer or replaceState is reached, so a file that
// is refused leaves the parameters as they were. The list may still have been rebuilt by then.
bool PresetStore::loadFile (const juce::File& fileToLoad, const StateInstaller& installer)
{
    // A copy: the caller's file may be an entry of the list that the rescan rebuilds.
    const auto file = fileToLoad;
    if (file == juce::File() || ! isInsideFolder (file, userFolder))
        return false;

    // The scan must come before the lookup, so that the index belongs to the new list; a file no
    // longer listed is refused.
    rescan();
    const int index = indexOfFile (file);
    if (! isUserIndex (index))
        return false;

    const auto root = loadPresetXml (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
        return false;

    const auto type = valueTreeState.state.getType().toString();
    const juce::XmlElement* stateElement = nullptr;
    // Takes the first child whose tag matches the type of the live state, ignoring case. Other
    // children of the root are passed over.
    for (auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (type))
        {
            stateElement = child;
            break;
        }
    }
    if (stateElement == nullptr)
        return false;

    const auto incoming = juce::ValueTree::fromXml (*stateElement);
    if (! incoming.isValid())
        return false;

    const auto state = prepareStateForInstall (incoming, valueTreeState);
    if (installer != nullptr)
    {
        installer (state);
    }
    else
    {
        // The tree is replaced first because applyStateToParameters receives only valueTreeState
        // and must find the new values there.
        valueTreeState.replaceState (state);
        applyStateToParameters (valueTreeState);
    }

    setCurrentIndex (index);
    savedState = valueTreeState.copyState();
    return true;
}

// Pairs the children of both states by ID, so their order does not matter. An ID that savedState
// lacks counts as a change, and a missing value is read as 0.
bool PresetStore::isModified()
{
    const auto current = valueTreeState.copyState();

    for (const auto& child : current)
    {
        const auto& id = child.getProperty (idProperty);
        juce::ValueTree saved;
        for (const auto& candidate : savedState)
        {
            if (candidate.getProperty (idProperty) == id)
            {
                saved = candidate;
                break;
            }
        }
        if (! saved.isValid())
            return true;

        const double now = child.getProperty (valueProperty, 0.0);
        const double then = saved.getProperty (valueProperty, 0.0);
        // The tolerance hides rounding noise: 0.5 against 0.5000004 is unchanged, 0.5 against
        // 0.50001 is a change.
        if (std::abs (now - then) > 1e-6)
            return true;
    }
    return false;
}

juce::String PresetStore::displayNameOf (int index) const
{
    if (index < 0 || index >= (int) entries.size())
        return {};
    const auto& entry = entries[(size_t) index];
    return entry.category.isNotEmpty() ? entry.category + "/" + entry.name : entry.name;
}

juce::String PresetStore::currentDisplayName() const
{
    return displayNameOf (currentIndex);
}

std::unique_ptr<juce::XmlElement> PresetStore::createPresetXml (const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement> (presetRootTag);
    root->setAttribute ("name", name);
    root->setAttribute ("schema", 2);
    root->setAttribute ("version", VELKHORN_VERSION_STRING);

    auto state = valueTreeState.copyState().createXml();
    // An empty element of the state's type still gives the document the child that loadFile
    // searches for.
    if (state == nullptr)
        state = std::make_unique<juce::XmlElement> (valueTreeState.state.getType());
    canonicaliseParamValues (*state, valueTreeState);
    sortParamElementsById (*state);

    // The root takes ownership of the released element and deletes it with itself.
    root->addChildElement (state.release());
    return root;
}

bool PresetStore::writeInsideUserFolder (const juce::String& name, const juce::File& target)
{
    if (! isInsideFolder (target, userFolder) || target.isDirectory())
        return false;
    const auto document = createPresetXml (name);
    return writePresetFile (*document, target);
}

// The file to replace is accepted only if it still exists, lies in this very folder and still
// carries the name. Otherwise a free file name is chosen, so nothing the caller did not mean is
// overwritten. If "Lead.velkhorn" now holds a preset called "Pad", saving "Lead" goes to "Lead
// 2.velkhorn".
juce::File PresetStore::targetIn (const juce::File& folder, const juce::String& name, const juce::File& replacing)
{
    if (replacing != juce::File() && replacing.getParentDirectory() == folder && replacing.existsAsFile()
        && readPresetName (replacing) == name)
        return replacing;
    return newPresetFileFor (folder, name);
}

bool PresetStore::saveCurrent (const juce::File& expectedFile)
{
    // Brings the list up to date first: if the current file has vanished, the index becomes -1 and
    // the save is refused instead of creating the file again.
    rescan();
    if (! isUserIndex (currentIndex))
        return false;

    const auto entry = entries[(size_t) currentIndex];
    // An empty expectedFile accepts whichever preset is current; any other must still be the
    // current one, or nothing is written.
    if (expectedFile != juce::File() && entry.file != expectedFile)
        return false;
    if (! writeInsideUserFolder (entry.name, entry.file))
        return false;

    savedState = valueTreeState.copyState();
    return true;
}

juce::File PresetStore::existingPresetFor (const juce::String& typedName) const
{
    const auto parts = splitPresetPath (typedName);
    if (parts.isEmpty())
        return {};

    const auto folder = categoryFolder (userFolder, parts);
    if (! folder.isDirectory())
        return {};

    // Looks at the name inside each file, so a preset is also found when its file name has a
    // number or was changed.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, presetPattern()))
        if (readPresetName (file) == parts[parts.size() - 1])
            return file;
    return {};
}

bool PresetStore::saveAs (const juce::String& typedName)
{
    // This form replaces a preset that already has the name. Passing an empty file to the other
    // overload saves beside it under a new file name.
    return saveAs (typedName, existingPresetFor (typedName));
}

bool PresetStore::saveAs (const juce::String& typedName, const juce::File& replacing)
{
    const auto parts = splitPresetPath (typedName);
    if (parts.isEmpty())
        return false;

    const auto name = parts[parts.size() - 1];
    const auto folder = categoryFolder (userFolder, parts);
    // A name without a category gives the user folder itself, which isInsideFolder does not count
    // as inside, so it is allowed separately.
    if (folder != userFolder && ! isInsideFolder (folder, userFolder))
        return false;
    if (! makeFolder (folder))
        return false;

    const auto target = targetIn (folder, name, replacing);
    if (! writeInsideUserFolder (name, target))
        return false;

    // The new file gets its index only from a fresh scan. If another user preset was current, that
    // scan reports its index first, and the saved preset follows.
    rescan();
    const int index = indexOfFile (target);
    if (index >= 0)
        setCurrentIndex (index);
    savedState = valueTreeState.copyState();
    return true;
}

bool PresetStore::deletePreset (const juce::File& fileToDelete)
{
    // The argument may refer to the file of a list entry, which the scan below destroys, so a copy
    // is kept.
    const auto file = fileToDelete;
    rescan();
    // Only a file the scan has just listed as a user preset can be deleted; factory entries have
    // no file to match.
    if (! isUserIndex (indexOfFile (file)) || ! isInsideFolder (file, userFolder))
        return false;
    if (! file.deleteFile())
        return false;

    // The current preset follows its file; when the deleted file was current there is none.
    rescan();
    return true;
}

// Tells where an import would go without writing anything. The result is an existing file when a
// preset directly in the user folder has the same name, and an empty file when the chosen one has
// no usable name.
juce::File PresetStore::importTargetFor (const juce::File& chosen) const
{
    const auto name = sanitisePresetName (readPresetName (chosen));
    if (name.isEmpty())
        return {};
    return presetFileFor (userFolder, name);
}

bool PresetStore::importPreset (const juce::File& chosen)
{
    const auto target = importTargetFor (chosen);
    // importTargetFor also returns names that are still free; only an existing file is passed on
    // as one to replace.
    return importPreset (chosen, target.existsAsFile() ? target : juce::File());
}

juce::File PresetStore::copyToUserFolder (const juce::File& chosenFile, const juce::File& replacing)
{
    const auto chosen = chosenFile;
    // An imported name obeys the rules of a typed one.
    const auto name = sanitisePresetName (readPresetName (chosen));
    if (name.isEmpty())
        return {};
    if (! makeFolder (userFolder))
        return {};

    const auto target = targetIn (userFolder, name, replacing);
    if (! isInsideFolder (target, userFolder))
        return {};

    // A chosen file that is already the target needs no copy and is returned as it is.
    if (chosen != target && ! copyPresetFile (chosen, target, name))
        return {};
    return target;
}

bool PresetStore::importPreset (const juce::File& chosen, const juce::File& replacing)
{
    const auto target = copyToUserFolder (chosen, replacing);
    // Loading the copy rescans the list and makes the imported preset the current one.
    return target != juce::File() && loadFile (target);
}

// Writes the live state to a place that need not be in the user folder, named after the
// destination file and not after the current preset. The current index and savedState stay
// untouched, so unsaved changes still count as unsaved.
bool PresetStore::exportPreset (const juce::File& destination)
{
    const auto file = withPresetExtension (destination);
    if (file == juce::File())
        return false;
    const auto name = sanitisePresetName (file.getFileNameWithoutExtension());
    if (name.isEmpty())
        return false;
    const auto document = createPresetXml (name);
    return writePresetFile (*document, file);
}

} // namespace velkhorn::parameters

// Arbitrary bytes as a preset file in the user preset folder, as a download or
// a damaged disk would leave one: the defensive reader, the name reader, the
// scan, and loading the file into a processor (the tree made safe, installed
// and pushed to the parameters). The processor must then still write a preset
// that reads back, save its state, and play finite samples.
#include "FuzzSupport.h"
#include "parameters/PresetFile.h"
#include "parameters/PresetPaths.h"
#include "parameters/StateTree.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace params = velkhorn::parameters;

std::string scratchHome;

void removeScratchHome()
{
    std::error_code error;
    std::filesystem::remove_all (scratchHome, error);
}

/** A home folder of the run's own, so that the user's real presets are never touched. */
void useScratchHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velkhorn-fuzz-home-XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    scratchHome = pattern;
    ::setenv ("HOME", scratchHome.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (scratchHome + "/.config").c_str(), 1);
    std::atexit (removeScratchHome);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    useScratchHome();
    velkhorn::fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) params::maxPresetFileBytes + 16)
        return -1;

    static auto* processor = [] {
        auto* p = new PluginProcessor();
        p->prepareToPlay (48000.0, 64);
        return p;
    }();
    auto& store = processor->getPresetStore();
    const auto folder = store.userFolder.getChildFile ("Fuzz");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Input.velkhorn");
    if (! file.replaceWithData (data, size))
        std::abort();

    // The readers on their own.
    if (auto root = params::loadPresetXml (file))
    {
        for (auto* child : root->getChildIterator())
        {
            params::canonicaliseParamValues (*child, processor->getParameterTree());
            params::sortParamElementsById (*child);
        }
    }
    const auto name = params::readPresetName (file);

    // The scan lists the file exactly when it has a name; loading applies it.
    store.rescan();
    const int index = store.indexOfFile (file);
    if ((index >= 0) != name.isNotEmpty())
        std::abort();
    const bool loaded = store.loadFile (file);

    // Whatever the file held, the state written now is a preset that reads back.
    if (loaded)
    {
        if (! store.saveCurrent())
            std::abort();
        if (params::readPresetName (file) != name)
            std::abort();
        for (auto* parameter : processor->getParameters())
            if (! std::isfinite (parameter->getValue()))
                std::abort();
    }

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    if (state.getSize() <= 9)
        std::abort();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);
    velkhorn::fuzz::requireFinite (buffer);
    processor->reset();

    file.deleteFile();
    return 0;
}

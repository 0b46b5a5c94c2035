// The factory preset files as embedded by juce_add_binary_data (parameters/CMakeLists.txt):
// resource k is the file at factoryPresetPaths[k].
#include "FactoryPresets.h"

#include "FactoryPresetPaths.h"
#include "VelkhornPresetsData.h"

#include <array>
#include <iterator>

namespace velkhorn::parameters
{
namespace
{
constexpr std::size_t presetFileCount = std::size (factoryPresetPaths);
// Stops the build when the path list and the embedded resources differ in number. It compares
// counts only; the matching order has to come from the build script.
static_assert (presetFileCount == (std::size_t) velkhorn_presets_data::namedResourceListSize);

std::array<EmbeddedPreset, presetFileCount> embeddedRows()
{
    std::array<EmbeddedPreset, presetFileCount> rows {};
    for (std::size_t k = 0; k < presetFileCount; ++k)
    {
        int size = 0;
        const auto* data = velkhorn_presets_data::getNamedResource (velkhorn_presets_data::namedResourceList[k], size);
        // Stores pointers to the embedded bytes, not copies.
        rows[k] = { factoryPresetPaths[k], reinterpret_cast<const unsigned char*> (data), (std::size_t) size };
    }
    return rows;
}

// Filled during static initialisation, so another file's static initialiser may run earlier and
// find empty rows. Read the table from code that runs later, as factoryPresets() does on its first
// call.
const std::array<EmbeddedPreset, presetFileCount> rows = embeddedRows();
} // namespace

const EmbeddedPreset* const embeddedPresets = rows.data();
const std::size_t embeddedPresetCount = presetFileCount;

} // namespace velkhorn::parameters

/*
 * Makes the theme's typefaces from font data compiled into the program and hands out one shared
 * instance of them.
 */
#include "ui/ThemeResources.h"

#include "ui/SharedInstanceCache.h"

#include "ThemeFontData.h"

#include <juce_core/juce_core.h>

namespace velkhorn::ui
{
namespace
{
juce::Typeface::Ptr typefaceFromData (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

// The order here fixes the indexes that ThemeFace names: Regular 0, Medium 1, Bold 2.
ThemeResources::ThemeResources()
    : typefaces { typefaceFromData (velkhorn_theme_fonts::JetBrainsMonoRegular_ttf,
                                    velkhorn_theme_fonts::JetBrainsMonoRegular_ttfSize),
                  typefaceFromData (velkhorn_theme_fonts::JetBrainsMonoMedium_ttf,
                                    velkhorn_theme_fonts::JetBrainsMonoMedium_ttfSize),
                  typefaceFromData (velkhorn_theme_fonts::JetBrainsMonoBold_ttf,
                                    velkhorn_theme_fonts::JetBrainsMonoBold_ttfSize) }
{
}

// Members go in reverse order: the grain image first, then the faces from Bold back to Regular.
ThemeResources::~ThemeResources() = default;

std::shared_ptr<ThemeResources> ThemeResources::get()
{
    // Made on the first call, which C++ guards against concurrent callers. The factory runs again
    // if the earlier instance has died.
    static SharedInstanceCache<ThemeResources> cache;
    return cache.get ([] { return new ThemeResources(); });
}

} // namespace velkhorn::ui

#include "ui/ThemeResources.h"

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

/** The process-wide cache: no strong reference, so the resources go with their last
    holder. Made on first use; at exit it only drops the weak reference. */
struct ThemeResourcesCache
{
    juce::SpinLock lock;
    std::weak_ptr<ThemeResources> instance;
};

ThemeResourcesCache& themeResourcesCache()
{
    static ThemeResourcesCache cache;
    return cache;
}
} // namespace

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
    auto& cache = themeResourcesCache();
    // The faces load inside the lock, so a second caller meanwhile waits for the first.
    const juce::SpinLock::ScopedLockType lock (cache.lock);

    if (auto live = cache.instance.lock())
        return live;

    std::shared_ptr<ThemeResources> made (new ThemeResources());
    cache.instance = made;
    return made;
}

} // namespace velkhorn::ui

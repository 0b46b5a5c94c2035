/*
 * Keeps a component's drawing in an image and redraws just its stale parts. paint() first fits the
 * image to the current scale and size, then renders what validArea does not cover, then copies the
 * result out. The invalidate calls only shrink validArea, so the drawing itself waits for the next
 * paint.
 */
#include "ui/DevicePixelCache.h"

#include <cmath>

namespace velkhorn::ui
{

DevicePixelCache::DevicePixelCache (juce::Component& ownerToCache) noexcept : owner (ownerToCache) {}
DevicePixelCache::~DevicePixelCache() = default;

void DevicePixelCache::attachTo (juce::Component& component)
{
    // The component takes ownership of the cache, which therefore needs no other holder.
    component.setCachedComponentImage (new DevicePixelCache (component));
}

void DevicePixelCache::paint (juce::Graphics& g)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto bounds = owner.getLocalBounds();
    // Rounded up so that a fractional edge keeps its pixels: 33 units at a scale of 1.5 are 49.5,
    // which gives 50.
    const int width = juce::jmax (1, (int) std::ceil ((float) bounds.getWidth() * scale));
    const int height = juce::jmax (1, (int) std::ceil ((float) bounds.getHeight() * scale));

    if (image.isNull() || scale != imageScale || image.getWidth() != width || image.getHeight() != height)
    {
        const bool opaque = owner.isOpaque();
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, ! opaque);
        imageScale = scale;
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));

        // With the valid rectangles cut from the clip, neither the clearing nor the component's
        // painting below touches pixels that are still good.
        for (const auto& valid : validArea)
            context.excludeClipRectangle (valid);

        if (! owner.isOpaque())
        {
            context.setFill (juce::Colours::transparentBlack);
            // The true replaces pixels; blending transparent black would leave the old drawing in
            // place.
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        owner.paintEntireComponent (imageGraphics, true);
        validArea = bounds;
    }

    // The image matches the device scale, so the only thing left in the transform is the
    // component's position; low quality makes the renderer round that to a whole pixel
    // and copy instead of resampling.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale), false);
}

bool DevicePixelCache::invalidateAll()
{
    validArea.clear();
    // True lets the repaint go on to the window, which then calls paint().
    return true;
}

bool DevicePixelCache::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void DevicePixelCache::releaseResources()
{
    image = {};
    validArea.clear();
}

} // namespace velkhorn::ui

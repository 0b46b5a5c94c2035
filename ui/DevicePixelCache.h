#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velkhorn::ui
{

/** A component's drawing kept in an image at the pixel scale of the context it is drawn
    into, and copied back one image pixel to one device pixel.

    JUCE's own buffering draws its image back through a scale that lands between device
    pixels whenever the editor's scale puts a control at a fractional position (every odd
    design coordinate at 1.5), and the renderer then resamples the whole image bilinearly:
    slow, and a half-pixel blur. This cache is drawn at the nearest whole device pixel
    instead, a plain copy, so it stays as crisp as drawing directly and costs a blit.

    The image is renewed for a new pixel scale or size, and for the areas the component
    repaints; its opacity is applied when it is copied, so a fade reuses it. It assumes a
    uniform scale without rotation, which is how the editor and its hosts draw it.
    Message thread only. */
class DevicePixelCache : public juce::CachedComponentImage
{
public:
    explicit DevicePixelCache (juce::Component& owner) noexcept;
    ~DevicePixelCache() override;

    /** Gives the component a cache of its own (replacing any other cached image). */
    static void attachTo (juce::Component& component);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    juce::Image image;
    float imageScale = 0.0f;
    juce::RectangleList<int> validArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePixelCache)
};

} // namespace velkhorn::ui

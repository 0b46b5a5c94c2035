// The test display seen from outside a program, as a user or a window manager sees it:
// another process's top-level windows found by their process id, moved and resized
// through the X server, clicked with the X test extension, and captured as images.
#pragma once

// Include after JUCE's GUI headers: Xlib defines macros such as KeyPress.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace velkhorn::test
{
struct X11Window
{
    ::Window id = 0;
    juce::String name;
    /** On the screen. */
    juce::Rectangle<int> bounds;
    /** Menus and tooltips; not placed by a window manager. */
    bool overrideRedirect = false;
};

class X11Desktop
{
public:
    X11Desktop() : display (XOpenDisplay (nullptr)) {}
    ~X11Desktop()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    /** The viewable top-level windows of a process, bottom first. */
    std::vector<X11Window> windowsOf (pid_t pid) const
    {
        std::vector<X11Window> result;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return result;

        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            if (processOf (children[i], pidAtom) != pid)
                continue;

            X11Window window;
            window.id = children[i];
            window.bounds = { attributes.x, attributes.y, attributes.width, attributes.height };
            window.overrideRedirect = attributes.override_redirect != 0;
            window.name = nameOf (children[i]);
            result.push_back (window);
        }
        if (children != nullptr)
            XFree (children);
        return result;
    }

    /** Waits for a viewable window of the process that matches; empty when none came. */
    std::optional<X11Window> waitForWindow (pid_t pid, const std::function<bool (const X11Window&)>& matches,
                                            int timeoutMilliseconds) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        do
        {
            for (const auto& window : windowsOf (pid))
                if (matches (window))
                    return window;
            juce::Thread::sleep (20);
        } while (juce::Time::getMillisecondCounter() < deadline);
        return std::nullopt;
    }

    std::optional<X11Window> waitForWindowNamed (pid_t pid, const juce::String& name, int timeoutMilliseconds) const
    {
        return waitForWindow (pid, [&] (const X11Window& w) { return w.name == name && ! w.overrideRedirect; },
                              timeoutMilliseconds);
    }

    /** The window's current place on the screen, or empty when it is gone. */
    std::optional<juce::Rectangle<int>> boundsOf (::Window window) const
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return std::nullopt;
        return juce::Rectangle<int> { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    /** Asks the X server to place the window, as a window manager or the user would. */
    void moveAndResize (::Window window, juce::Rectangle<int> bounds) const
    {
        XMoveResizeWindow (display, window, bounds.getX(), bounds.getY(), (unsigned int) bounds.getWidth(),
                           (unsigned int) bounds.getHeight());
        XSync (display, False);
    }

    /** Puts the window above the others on the screen (other tests' windows among them). */
    void raise (::Window window) const
    {
        XRaiseWindow (display, window);
        XSync (display, False);
    }

    /** A press and release of the left button at a screen position. */
    void click (juce::Point<int> position) const
    {
        XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    /** A press of the left button at one screen position, moved in steps to another and
        released there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10) const
    {
        XTestFakeMotionEvent (display, -1, from.x, from.y, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (60);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        for (int i = 1; i <= steps; ++i)
        {
            juce::Thread::sleep (30);
            const auto at = from + (to - from) * i / steps;
            XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
            XSync (display, False);
        }
        juce::Thread::sleep (60);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    /** Moves the pointer out of the way. */
    void movePointer (juce::Point<int> position) const
    {
        XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
        XSync (display, False);
    }

    /** What the window shows now, read back from the X server. */
    juce::Image capture (::Window window) const
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return {};
        auto* ximage = XGetImage (display, window, 0, 0, (unsigned int) attributes.width,
                                  (unsigned int) attributes.height, AllPlanes, ZPixmap);
        if (ximage == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto value = XGetPixel (ximage, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & ximage->red_mask) >> 16),
                                                               (juce::uint8) ((value & ximage->green_mask) >> 8),
                                                               (juce::uint8) (value & ximage->blue_mask)));
                }
        }
        XDestroyImage (ximage);
        return image;
    }

    /** The window captured again and again until `isShown` holds for what it shows (its
        first paint can come well after it maps on a loaded machine), or until the time is
        up; the last capture either way. */
    juce::Image captureOnceShown (::Window window, const std::function<bool (const juce::Image&)>& isShown,
                                  int timeoutMilliseconds) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        for (;;)
        {
            auto image = capture (window);
            if ((image.isValid() && isShown (image)) || juce::Time::getMillisecondCounter() >= deadline)
                return image;
            juce::Thread::sleep (50);
        }
    }

private:
    /** WM_NAME in whichever text type the program wrote it (JUCE writes UTF-8). */
    juce::String nameOf (::Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String name;
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                                &remaining, &data)
                == Success
            && data != nullptr)
        {
            if (format == 8)
                name = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
            XFree (data);
        }
        return name;
    }

    pid_t processOf (::Window window, Atom pidAtom) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t result = 0;
        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                &remaining, &data)
                == Success
            && data != nullptr)
        {
            if (items == 1 && format == 32)
                result = (pid_t) *reinterpret_cast<unsigned long*> (data);
            XFree (data);
        }
        return result;
    }

    Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (X11Desktop)
};
} // namespace velkhorn::test

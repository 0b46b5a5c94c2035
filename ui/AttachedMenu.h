#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velkhorn::ui
{

/** A pop-up menu that goes when the component that opened it goes.

    JUCE takes a menu down when its target component is deleted only through the
    keyboard-focus check of its mouse timer: while a window of this process keeps the
    focus (the menu's own, once the host has closed the editor under it), an orphaned
    menu stays on screen. The owner holds one of these as a member; when it is destroyed
    with its menu still open, the menu is dismissed and answers 0.

    The answer reaches the callback on the message thread as JUCE delivers it; a callback
    that touches the owner must hold a safe pointer to it. Message thread only. */
class AttachedMenu
{
public:
    AttachedMenu() = default;
    ~AttachedMenu();

    void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
               std::function<void (int)> onResult);

    bool isOpen() const noexcept { return *open; }

private:
    // Shared with the menu's callback, which may come after this object has gone.
    std::shared_ptr<bool> open = std::make_shared<bool> (false);

    JUCE_DECLARE_NON_COPYABLE (AttachedMenu)
};

} // namespace velkhorn::ui

#include "ui/AttachedMenu.h"

namespace velkhorn::ui
{

AttachedMenu::~AttachedMenu()
{
    // Menus are modal: the one open now is the one this owner showed.
    if (*open)
        juce::PopupMenu::dismissAllActiveMenus();
}

void AttachedMenu::show (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                         std::function<void (int)> onResult)
{
    *open = true;
    menu.showMenuAsync (options, [isOpen = open, onResult = std::move (onResult)] (int result)
                        {
                            *isOpen = false;
                            if (onResult)
                                onResult (result);
                        });
}

} // namespace velkhorn::ui

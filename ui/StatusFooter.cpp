/*
 * Paints the version label and turns a mouse press on it into a popup menu. mouseDown builds a
 * fresh menu, and the choice comes back through a callback to onMenuResult, which opens the update
 * page or the presets folder. The MenuItem ids tie buildMenu to the switch in onMenuResult, so the
 * two change together.
 */
#include "ui/StatusFooter.h"

#include "parameters/PresetPaths.h"
#include "ui/DesktopLauncher.h"
#include "ui/MakerLinks.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

namespace velkhorn::ui
{

StatusFooter::StatusFooter (juce::AudioProcessor& processorToReport)
    : processor (processorToReport)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StatusFooter::~StatusFooter() = default;

juce::String StatusFooter::versionText()
{
    return juce::String ("v") + VELKHORN_VERSION_STRING;
}

void StatusFooter::paint (juce::Graphics& g)
{
    drawStyledText (g, versionText(), getLocalBounds().toFloat(), TextStyle::caption, Palette::textFaint,
                    juce::Justification::centredRight);
}

juce::PopupMenu StatusFooter::buildMenu()
{
    juce::PopupMenu menu;
    // The ellipsis is three UTF-8 bytes; juce::String's plain char constructor expects ASCII,
    // hence fromUTF8.
    menu.addItem (checkForUpdates, juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (showPresetsFolder, "Show presets folder");
    return menu;
}

void StatusFooter::mouseDown (const juce::MouseEvent&)
{
    // The SafePointer turns null when the footer is deleted, so a choice that arrives afterwards
    // is dropped.
    menu.show (buildMenu(), juce::PopupMenu::Options().withTargetComponent (this),
               [footer = juce::Component::SafePointer<StatusFooter> (this)] (int result)
               {
                   if (footer != nullptr)
                       footer->onMenuResult (result);
               });
}

void StatusFooter::onMenuResult (int result)
{
    switch (result)
    {
        case checkForUpdates:
            openInBrowser (juce::URL::createWithoutParsing (updateAddress (processor.wrapperType)));
            break;
        case showPresetsFolder:
        {
            // The preset store's user folder, reached without the store.
            const auto folder = velkhorn::parameters::dataDirectory().getChildFile ("Presets");
            // Makes missing parent folders too, and leaves an existing folder as it is.
            folder.createDirectory();
            revealInFileManager (folder);
            break;
        }
        default:
            break;
    }
}

} // namespace velkhorn::ui

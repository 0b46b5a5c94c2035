// The preset menu: its sections, folder sub-menus, ids, ticks and enabled commands for the
// stores a musician may have, where it opens, and choosing a preset from it while other
// instances change the folder underneath.
#include "PresetBarFixture.h"

#include <optional>

namespace
{
using namespace velkhorn::test;
using velkhorn::ui::PresetNavigator;

/** The menu as indented lines: "[SECTION]", "id text", "Folder/" before its items, "---"
    for a separator; "(disabled)" and "(ticked)" where they apply. */
juce::StringArray outline (const juce::PopupMenu& menu, int depth = 0)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // The order of the tests matters: a separator or heading has no id worth showing, and a
        // folder is known by its sub-menu, so the id is written only for what is left.
        const auto& item = it.getItem();
        auto line = juce::String::repeatedString ("  ", depth);
        if (item.isSeparator)
            line << "---";
        else if (item.isSectionHeader)
            line << "[" << item.text << "]";
        else if (item.subMenu != nullptr)
            line << item.text << "/";
        else
            line << item.itemID << " " << item.text;
        // Separators and headings cannot be chosen, so their enabled state is kept out of the
        // outline; folders and plain items do report it.
        if (! item.isSeparator && ! item.isSectionHeader && ! item.isEnabled)
            line << " (disabled)";
        // A folder can be ticked as well as a preset, which is how the path down to the current
        // preset shows, as in "Bass/ (ticked)".
        if (item.isTicked)
            line << " (ticked)";
        lines.add (line);
        // The folder's own line goes in before its contents, which recurse one level deeper and so
        // gain two more spaces of indent.
        if (item.subMenu != nullptr)
            lines.addArray (outline (*item.subMenu, depth + 1));
    }
    return lines;
}

// One character, not three dots; given as a code point it does not depend on the encoding of the
// source.
const juce::String ellipsis = juce::String::charToString (0x2026);

/** The factory part as the bank gives it: the top-level presets, then the author's folder. */
juce::StringArray factoryOutline (int ticked)
{
    // The bank is walked once and split in two, so an id follows the place in the bank even where
    // the menu lists the preset under the folder.
    juce::StringArray top, author;
    const auto& bank = velkhorn::parameters::factoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        // Ids are the index plus one, because a popup menu gives 0 when nothing was chosen. Index
        // 33 therefore reads "34 SubWa", and the first user preset after the 34 factory ones is
        // 35.
        const auto line = juce::String ((int) i + 1) + " " + bank[i].name + ((int) i == ticked ? " (ticked)" : "");
        if (bank[i].category.isEmpty())
            top.add (line);
        else
            author.add ("  " + line);
        // Anything with a category lands in the one author list, so a preset of a second category
        // would be filed under the wrong heading; this names it instead.
        EXPECT_TRUE (bank[i].category.isEmpty() || bank[i].category == "ZEPH") << bank[i].category;
    }
    // The range check comes first, so that -1 is not cast to a huge unsigned index.
    const bool authorTicked = ticked >= 0 && bank[(size_t) ticked].category.isNotEmpty();
    juce::StringArray lines ("[FACTORY]");
    lines.addArray (top);
    lines.add ("ZEPH/" + juce::String (authorTicked ? " (ticked)" : ""));
    lines.addArray (author);
    return lines;
}

// Save and Delete need a user preset to act on; with a factory preset or none current they are
// expected greyed out, while the other commands stay enabled.
juce::StringArray commands (bool userPresetIsCurrent)
{
    const juce::String off = userPresetIsCurrent ? "" : " (disabled)";
    return { "---", "100000 Save" + off, "100001 Save As" + ellipsis, "100002 Delete" + ellipsis + off, "---",
             "100003 Import" + ellipsis, "100004 Export" + ellipsis, "100005 Show presets folder" };
}

// The table fills this by position, so the order of the fields must match the rows below.
struct MenuCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;   // path, preset name
    /** The current preset: a factory index, a user file's path, or none (-1). */
    int factoryCurrent;
    // When set, this takes precedence over factoryCurrent; the rows that use it leave that at -1.
    const char* userCurrent;
    // The expected lines from the user heading on, up to the separator before the commands.
    std::vector<const char*> userLines;
};

class PresetMenuStructure : public PresetBarTest, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P (PresetMenuStructure, ShowsFoldersTicksAndCommands)
{
    const auto& c = GetParam();
    for (const auto& [path, name] : c.files)
        writePreset (path, name, 10.0f);

    std::vector<velkhorn::parameters::PresetEntry> entries;
    int current = -1;
    {
        // One lock spans the rescan, the choice of the current preset and the copies, so the list
        // and the index taken out belong together.
        const juce::ScopedLock lock (processor->getPresetLock());
        store().rescan();
        if (c.userCurrent != nullptr)
            ASSERT_TRUE (store().loadFile (presets.getChildFile (c.userCurrent)));
        else if (c.factoryCurrent >= 0)
            ASSERT_TRUE (store().load (c.factoryCurrent));
        else
            store().setCurrentIndex (-1);
        // A copy, so the menu can be built after the lock is released.
        entries = store().entries;
        current = store().currentIndex;
    }

    // With a user preset current no factory line may be ticked, hence -1.
    auto expected = factoryOutline (c.userCurrent == nullptr ? c.factoryCurrent : -1);
    for (const auto* line : c.userLines)
        expected.add (juce::String::fromUTF8 (line));
    expected.addArray (commands (c.userCurrent != nullptr));

    // Joined into one string, the lines are compared with their order and number at once.
    const auto shown = outline (PresetNavigator::createMenu (entries, current));
    EXPECT_EQ (shown.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// The bank fills ids 1 to 34, so user presets count on from 35. In the nested case Alpha is 35,
// Deep 36, High 37, Low 38 and Saw 39: Low is written before High, yet the menu sorts them by
// name.
INSTANTIATE_TEST_SUITE_P (Table, PresetMenuStructure, ::testing::Values (
    MenuCase { "factory_only_at_init", {}, 0, nullptr, { "[USER]", "-1 (no user presets yet) (disabled)" } },
    MenuCase { "factory_author_preset_ticks_its_folder", {}, 33, nullptr,
               { "[USER]", "-1 (no user presets yet) (disabled)" } },
    MenuCase { "nested_user_folders_tick_the_path_to_the_current_preset",
               { { "Alpha.velkhorn", "Alpha" }, { "Bass/Deep.velkhorn", "Deep" }, { "Bass/Sub/Low.velkhorn", "Low" },
                 { "Bass/Sub/High.velkhorn", "High" }, { "Lead/Saw.velkhorn", "Saw" } },
               -1, "Bass/Sub/Low.velkhorn",
               { "[USER]", "35 Alpha", "Bass/ (ticked)", "  36 Deep", "  Sub/ (ticked)", "    37 High", "    38 Low (ticked)",
                 "Lead/", "  39 Saw" } },
    MenuCase { "top_level_user_preset_current",
               { { "Alpha.velkhorn", "Alpha" }, { "Bass/Deep.velkhorn", "Deep" } }, -1, "Alpha.velkhorn",
               { "[USER]", "35 Alpha (ticked)", "Bass/", "  36 Deep" } },
    MenuCase { "no_current_preset_ticks_nothing",
               { { "Alpha.velkhorn", "Alpha" }, { "Bass/Deep.velkhorn", "Deep" } }, -1, nullptr,
               { "[USER]", "35 Alpha", "Bass/", "  36 Deep" } }),
    velkhorn::test::caseName);

// ---- Opening and choosing ----------------------------------------------------------------------

TEST_F (PresetBarTest, MenuOpensBelowTheNameField)
{
    writePreset ("Bass/Sub/Low.velkhorn", "Low", 10.0f);
    auto* menu = openMenuByClick();
    ASSERT_NE (menu, nullptr);
    // Painted at once, before another process on the display can take the focus away.
    EXPECT_TRUE (saveScreenshot (snapshotOf (*menu), "preset-menu"));

    // The name field spans x = 34 to 334 in the bar's own coordinates; it is turned into screen
    // coordinates to be compared with the menu's window.
    const auto nameField = navigator->localAreaToGlobal (juce::Rectangle<int> (34, 0, 300, 34));
    const auto area = menu->getScreenBounds();
    EXPECT_NEAR (area.getX(), nameField.getX(), 8);
    // The menu may overlap the field by one pixel row at most.
    EXPECT_GE (area.getY(), nameField.getBottom() - 1);

    ASSERT_TRUE (pressMenuItem ({ "Bass", "Sub" }));
    // The sub-menu's window may be missing here, or the newest one may still be the main menu;
    // then its picture is skipped and the test does not fail.
    if (auto* subMenu = newestMenuWindow(); subMenu != nullptr && subMenu != menu)
    {
        EXPECT_TRUE (saveScreenshot (snapshotOf (*subMenu), "preset-menu-user-folder"));
    }
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (PresetBarTest, ChoosingAPresetLoadsTheOneShownEvenAfterAnotherSortsBeforeIt)
{
    writePreset ("Mid.velkhorn", "Mid", 20.0f);
    ASSERT_NE (openMenuByClick(), nullptr);

    // Meanwhile another instance files a preset that takes Mid's place in the list.
    otherInstance();
    // Mid stood at index 34 when the menu opened and now stands at 35, with Aaa at 34. Loading by
    // the old index would give a knock of 90 instead of 20.
    writePreset ("Aaa.velkhorn", "Aaa", 90.0f);
    // Taken after the other instance has written its file, so a difference found later comes from
    // the choice itself.
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressMenuItem ({ "Mid" }));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return currentDisplayName() == "Mid"; }));
    EXPECT_FLOAT_EQ (plain ("knock"), 20.0f);
    EXPECT_EQ (navigator->getShownText(), "Mid");
    expectUnchangedExcept (before);
}

TEST_F (PresetBarTest, ChoosingAPresetWhoseFileVanishedLeavesTheCurrentOne)
{
    const auto doomed = writePreset ("Doomed.velkhorn", "Doomed", 20.0f);
    // Once Doomed is gone this preset moves up to its index, so a choice made by index would load
    // a knock of 90.
    writePreset ("Later.velkhorn", "Later", 90.0f);
    // An unsaved edit on Init: if the failed choice reloaded or reset anything, this value or the
    // mark would be lost.
    setPlain ("knock", 33.0f);
    ASSERT_NE (openMenuByClick(), nullptr);
    ASSERT_TRUE (doomed.deleteFile());
    const auto before = filesBelow (home.getFolder());

    ASSERT_TRUE (pressMenuItem ({ "Doomed" }));
    // Nothing is expected to happen, so there is no condition to wait for and the loop runs for a
    // fixed time.
    runMessageLoopFor (100);
    EXPECT_EQ (currentIndex(), 0);
    EXPECT_FLOAT_EQ (plain ("knock"), 33.0f);
    EXPECT_EQ (navigator->getShownText(), "Init *");
    EXPECT_EQ (frontModal<juce::AlertWindow>(), nullptr) << "a failed choice is silent";
    expectUnchangedExcept (before);
}

TEST_F (PresetBarTest, ChoosingAFactoryPresetInTheAuthorsFolderTellsTheHostOnce)
{
    ProgramChangeCounter host;
    processor->addListener (&host);
    ASSERT_NE (openMenuByClick(), nullptr);
    ASSERT_TRUE (pressMenuItem ({ "ZEPH", "SubWa" }));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return currentIndex() == 33; }));
    EXPECT_TRUE (runMessageLoopUntil ([&host] { return host.programChanges > 0; }));
    // The first notice has come by now; the extra time lets a second one arrive and be counted.
    runMessageLoopFor (50);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (navigator->getShownText(), "SubWa");
    processor->removeListener (&host);
}

TEST_F (PresetBarTest, DismissingTheMenuChangesNothing)
{
    writePreset ("Mid.velkhorn", "Mid", 20.0f);
    setPlain ("knock", 5.0f);
    const auto before = filesBelow (home.getFolder());
    ASSERT_NE (openMenuByClick(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    releaseMouse();
    runMessageLoopFor (100);
    EXPECT_EQ (currentIndex(), 0);
    EXPECT_FLOAT_EQ (plain ("knock"), 5.0f);
    EXPECT_EQ (frontModal<juce::Component>(), nullptr);
    expectUnchangedExcept (before);
}

TEST_F (PresetBarTest, MenuOfAClosedEditorAnswersNothing)
{
    writePreset ("Mid.velkhorn", "Mid", 20.0f);
    // The window may be deleted while messages run after the editor closes; the safe pointer then
    // turns null, which is why it is tested again below.
    juce::Component::SafePointer<juce::Component> menu (openMenuByClick());
    ASSERT_NE (menu, nullptr);
    releaseMouse();
    closeEditor();
    // The keyboard focus stays in this process, as when a host closes the editor under
    // an open menu: only the bar can take its menu down then.
    if (auto* peer = menu != nullptr ? menu->getPeer() : nullptr)
        peer->grabFocus();
    EXPECT_TRUE (runMessageLoopUntil ([] { return newestMenuWindow() == nullptr; }))
        << "the menu goes with the editor";
    // Index 0 is Init, so taking the menu down did not count as choosing Mid.
    EXPECT_EQ (currentIndex(), 0);
}
} // namespace

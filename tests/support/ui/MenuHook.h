#pragma once

// Menus shown through ui::showListAt, read and answered by the test instead of the screen.

#include "face/Menus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qmtest
{
/** One item of a menu as the hook saw it. */
struct MenuEntry
{
    int id;
    juce::String text;
    juce::Colour colour;
    bool ticked, separator, header, enabled;
};

/** The top-level items of the menu, in order. */
inline std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.colour, item.isTicked, item.isSeparator, item.isSectionHeader,
                             item.isEnabled });
    }
    return entries;
}

/** While it lives, every menu shown is recorded and answered with answer (0: dismissed), on
    the next turn of the message loop as a real menu would be. */
struct MenuHook
{
    explicit MenuHook (int answerWith = 0) : answer (answerWith)
    {
        ui::setListAnswerForTests ([this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
            menus.push_back (entriesOf (menu));
            shown.push_back (menu);
            return answer;
        });
    }
    ~MenuHook() { ui::setListAnswerForTests ({}); }
    MenuHook (const MenuHook&) = delete;
    MenuHook& operator= (const MenuHook&) = delete;

    int answer;
    std::vector<std::vector<MenuEntry>> menus;
    /** The menus themselves, sub-menus included. */
    std::vector<juce::PopupMenu> shown;
};

/** Runs the message loop long enough for a hooked menu's answer to arrive. */
inline void settleMenus()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace qmtest

#pragma once

// Menus shown through ui::showListAt, read and answered by the test instead of the screen.

#include "face/Menus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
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

/** One top-level item of a menu and its height as the menu's window sizes it. */
struct MenuRow
{
    juce::PopupMenu::Item item;
    int height;
};

/** The look and feel that draws the menu shown with the options: the target's, else the default. */
inline juce::LookAndFeel& lookOf (const juce::PopupMenu::Options& options)
{
    return options.getTargetComponent() != nullptr ? options.getTargetComponent()->getLookAndFeel()
                                                   : juce::LookAndFeel::getDefaultLookAndFeel();
}

/** The menu's top-level items at their ideal sizes, and in width the widest of them. */
inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, int& width)
{
    auto& look = lookOf (options);
    std::vector<MenuRow> rows;
    width = options.getStandardItemHeight();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        if (item.isSectionHeader)
        {
            // As the window sizes a section header: its text's item size, half as tall again.
            look.getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, w, h, options);
            h += h / 2;
            w += w / 4;
        }
        else
        {
            const auto measured = item.shortcutKeyDescription.isEmpty() ? item.text
                                                                        : item.text + "   " + item.shortcutKeyDescription;
            look.getIdealPopupMenuItemSizeWithOptions (measured, item.isSeparator, options.getStandardItemHeight(), w,
                                                       h, options);
        }
        width = std::max (width, w);
        rows.push_back ({ item, h });
    }
    return rows;
}

/** Where each top-level item's middle lies down the menu's window, from its top edge: for
    pressing through a menu another copy of the framework shows. */
inline std::vector<int> rowCentresOf (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    int width = 0;
    std::vector<int> centres;
    int y = lookOf (options).getPopupMenuBorderSizeWithOptions (options);
    for (const auto& row : rowsOf (menu, options, width))
    {
        centres.push_back (y + row.height / 2);
        y += row.height;
    }
    return centres;
}

/** The menu as its window draws it: each item at its ideal size, stacked in one column inside
    the border, painted by the look and feel that shows it (the target component's, else the
    default). For the pictures of menus the hook answers without showing. */
inline juce::Image pictureOf (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options = {})
{
    auto& look = lookOf (options);
    int width = 0;
    const auto rows = rowsOf (menu, options, width);
    const int border = look.getPopupMenuBorderSizeWithOptions (options);
    int height = 2 * border;
    for (const auto& row : rows)
        height += row.height;
    juce::Image image (juce::Image::ARGB, width + 2 * border, std::max (1, height), true);
    juce::Graphics g (image);
    look.drawPopupMenuBackgroundWithOptions (g, image.getWidth(), image.getHeight(), options);
    int y = border;
    for (const auto& row : rows)
    {
        // As the window lays them out: an item spans the whole width, a header's text sits
        // inside the border.
        juce::Graphics::ScopedSaveState state (g);
        if (row.item.isSectionHeader)
        {
            g.setOrigin ({ border, y });
            look.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, width, row.height }, row.item.text, options);
        }
        else
        {
            g.setOrigin ({ 0, y });
            look.drawPopupMenuItemWithOptions (g, { 0, 0, image.getWidth(), row.height }, false, row.item, options);
        }
        y += row.height;
    }
    return image;
}

/** While it lives, every menu shown is recorded and answered with answer (0: dismissed), on
    the next turn of the message loop as a real menu would be. */
struct MenuHook
{
    explicit MenuHook (int answerWith = 0) : answer (answerWith)
    {
        ui::setListAnswerForTests ([this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
            menus.push_back (entriesOf (menu));
            shown.push_back (menu);
            pictures.push_back (pictureOf (menu, options));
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
    /** Each menu as its window would have drawn it. */
    std::vector<juce::Image> pictures;
};

/** Runs the message loop long enough for a hooked menu's answer to arrive. */
inline void settleMenus()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace qmtest

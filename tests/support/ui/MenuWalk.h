#pragma once

// Reading built popup menus the way a user sees them: every item with the submenu path that
// leads to it, and the id of an item found by its path; and the amp the menus are built on.

#include "face/PlainValue.h"
#include "processor/AmpProcessor.h"
#include "support/Fixtures.h"
#include "support/ui/ParameterRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qmtest
{
/** A processor of a product with its own home, on the message thread. */
struct MenuAmp
{
    explicit MenuAmp (const Product& product) : processor (product) {}

    juce::AudioProcessorValueTreeState& tree() { return processor.parameters(); }
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = tree().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
    void set (const char* id, float plain) { setPlainValue (parameter (id), plain); }
    float plain (const char* id) { return plainValue (parameter (id)); }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor;
};

/** One item of a menu or of one of its submenus. */
struct WalkedItem
{
    /** Submenu titles from the top, joined by " / "; empty at the top level. */
    juce::String path;
    juce::String text;
    int id;
    bool enabled, ticked, separator, header, submenu;
};

inline void walkInto (const juce::PopupMenu& menu, const juce::String& path, std::vector<WalkedItem>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ path, item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator,
                         item.isSectionHeader, item.subMenu != nullptr });
        if (item.subMenu != nullptr)
            walkInto (*item.subMenu, path.isEmpty() ? item.text : path + " / " + item.text, out);
    }
}

/** Every item, submenus walked in place after their own entry. */
inline std::vector<WalkedItem> walk (const juce::PopupMenu& menu)
{
    std::vector<WalkedItem> out;
    walkInto (menu, {}, out);
    return out;
}

/** The items of one submenu (path as WalkedItem::path), separators and headers included. */
inline std::vector<WalkedItem> itemsAt (const juce::PopupMenu& menu, const juce::String& path)
{
    std::vector<WalkedItem> out;
    for (auto& item : walk (menu))
        if (item.path == path)
            out.push_back (item);
    return out;
}

/** The id of the item with this text in the submenu at path; 0 when there is none. */
inline int idOf (const juce::PopupMenu& menu, const juce::String& path, const juce::String& text)
{
    for (auto& item : walk (menu))
        if (item.path == path && item.text == text && ! item.submenu)
            return item.id;
    return 0;
}

/** Listens to every parameter of the processor. */
inline std::unique_ptr<ParameterRecorder> recordAll (AmpProcessor& processor)
{
    return std::make_unique<ParameterRecorder> (processor.getParameters());
}
} // namespace qmtest

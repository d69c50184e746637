#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Menus opened inside a block panel begin with the block's power item. Message thread. */
namespace onfirst
{
/** A component whose menus lead with its power switch: every block panel. */
class Owner
{
public:
    virtual ~Owner() = default;
    /** The block's on/off parameter, or null when it has none. */
    virtual juce::RangedAudioParameter* powerParameter() const = 0;
};

/** The id of the "ON" item put on top of a block's menus. */
inline constexpr int onItemId = 0x3f000001;

/** Shows the menu without blocking. Inside an Owner with a power parameter the menu shown is
    "ON" (ticked while on), a separator, then the menu's own items; choosing "ON" flips the
    parameter in one gesture and does not call back. Every other answer, 0 when dismissed,
    goes to the callback. Outside an owner the menu is shown as it is. No call comes once the
    component is gone. */
void show (const juce::PopupMenu& menu, juce::Component* component, juce::PopupMenu::Options options,
           std::function<void (int)> chosen);
} // namespace onfirst

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class GuardRail;

/** Plain values of the tree's parameters by id: a missing id reads 0 and ignores writes, so a
    menu item of a parameter the product lacks is silent. Message thread. */
namespace params
{
/** The value in the parameter's own range, snapped; 0 when the tree has no such parameter. */
float plainById (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
/** Sets the value, snapped, as one gesture the host hears; nothing for a missing id. */
void setPlainById (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain);

/** The index values of bass_hpf and bass_lpf. */
enum BassHpf : int
{
    fiveString = 0,
    fourString = 1
};
enum BassLpf : int
{
    fingers = 0,
    slap = 1
};
} // namespace params

/** The text of a frequency: "28 Hz", "62.5 Hz", "5.5 Hz", "1.5 kHz". */
juce::String frequencyText (float hz);

/** The block panels' popup menus: a block's power item, pick lists of its settings and a
    reset, built from small builders. Message thread. */
namespace bass
{
/** A popup menu whose items carry their own actions: the item with id n runs actions[n - 1].
    Ids start at 1 and have no gaps, submenus and disabled entries included. */
struct Menu
{
    juce::PopupMenu menu;
    std::vector<std::function<void()>> actions;

    /** Appends the action (empty for an entry that does nothing) and returns its item id. */
    int add (std::function<void()> action);
};

/** A component that opens block menus on behalf of everything inside it. */
class MenuOpener
{
public:
    virtual ~MenuOpener() = default;
    virtual void openMenu (const juce::String& block) = 0;
};

using Format = std::function<juce::String (float)>;

/** An item ticked while the switch is on; it flips the switch from how it was when built. */
void addToggle (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                const juce::String& text);
/** A submenu of the choice parameter's choices, upper-cased; nothing for another kind. */
void addChoices (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& title);
/** One item per step (ascending); with mark the matching steps are ticked and a value between
    them is listed as a disabled, ticked "(custom)" entry. A step's action sets the value,
    then runs after. */
void addSteps (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
               const std::vector<float>& steps, const Format& format, bool mark, std::function<void()> after);
/** addSteps into a submenu of its own, marked. */
void addStepMenu (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& title,
                  const std::vector<float>& steps, const Format& format);
/** The bass high-pass frequencies of both string counts; a pick also chooses its section
    and switches the filter on. */
void addHpf (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree);
/** The bass low-pass frequencies of both playing styles, likewise. */
void addLpf (Menu& m, juce::PopupMenu& target, juce::AudioProcessorValueTreeState& tree);
/** A separator and "RESET" when the block has values to restore. */
void addReset (Menu& m, juce::AudioProcessorValueTreeState& tree, const juce::String& block);

Menu compMenu (juce::AudioProcessorValueTreeState& tree, Menu m);
Menu filterMenu (juce::AudioProcessorValueTreeState& tree, Menu m);
Menu delayMenu (juce::AudioProcessorValueTreeState& tree, Menu m);
Menu reverbMenu (juce::AudioProcessorValueTreeState& tree, Menu m);
Menu ampMenu (juce::AudioProcessorValueTreeState& tree, Menu m);
Menu cabMenu (juce::AudioProcessorValueTreeState& tree, Menu m);

/** The ids RESET restores for a block, in the processor's order: its values, never a switch,
    a presence or a device choice. */
juce::StringArray resetIds (juce::AudioProcessorValueTreeState& tree, const juce::String& block);
/** A block's whole menu: "ON" when it has a switch, its own items, then RESET. */
Menu blockMenu (juce::AudioProcessorValueTreeState& tree, const juce::String& block);
/** Where a menu opens: at the pointer that opened it (a right press), or under the button
    that opened it. */
enum class Place
{
    atPointer,
    underButton
};
/** Shows the menu without blocking and runs the chosen action, unless the component is gone
    meanwhile; at the pointer, or under the component (at the pointer when it is null). */
void show (Menu menu, juce::Component* component, Place place = Place::atPointer);
/** Hands the request to the nearest MenuOpener at or above the component, else shows the
    block's menu at it. */
void openBlockMenu (juce::AudioProcessorValueTreeState& tree, juce::Component* component, const juce::String& block);

/** "250 ms", "2.5 ms", "-5 ms". */
juce::String msText (float ms);
/** A value already in percent: "35 %". */
juce::String percentText (float percent);

/** A MIX-like fader of a 0..1 amount shown in whole percent ("35%"). */
void asBassAmount (GuardRail& rail, const juce::String& caption);
/** A plain rail of a 0..1 amount shown in whole percent without a unit ("35"). */
void asBassRail (GuardRail& rail);
} // namespace bass

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
class Console;

/** The console's menus: the effects', tuner's, gate's, output's and boost's, the settings,
    input and drive menus, the register, preset and cabinet menus. Each opens through the one
    menu seam; every item acts on the console only while it lives. */
class ConsoleMenus
{
public:
    explicit ConsoleMenus (Console& owner) : console (owner) {}

    /** The reverb types and, where the product has one, the reverb's place, at the reverb legend. */
    void showReverbMenu();
    /** The delay divisions, with the host's tempo in a plug-in, at the division legend. */
    void showDelayMenu();
    /** Adds the divisions (ids 1 … 13, the current one ticked) and, in a plug-in, a greyed line
        with the host's tempo. */
    void addDelayDivisions (juce::PopupMenu& menu);
    /** Sets the delay division (0 … 12) as one complete gesture; nothing out of range. */
    void chooseDelayDivision (int index);

    /** The tuner menu at the pointer: on, mute, the reference pitch and the display. */
    void showTunerMenu();
    /** The tuner menu's items, for a menu of an editor's own that offers them. */
    juce::PopupMenu tunerMenu();
    /** The gate menu at the pointer: learn, on, threshold, closing and muting point. */
    void showGateMenu();
    /** The limiter menu at the pointer: on and the ceilings. */
    void showOutputMenu();
    /** Adds the "TURBO OUTPUT" section of boost levels. */
    void addBoostLevels (juce::PopupMenu& menu);
    /** A menu of the boost levels alone at the pointer, for the amp editors' turbo controls. */
    void showBoostMenu();

    /** The settings menu at the mouse pointer: the window sections, the input line, how the
        drive turns, the stereo mode, the gate, the MIDI panel in a program and the demo. */
    void showSettingsMenu();
    /** The input lines at the mouse pointer, or the settings menu when there are none. */
    void showInputMenu();
    /** Adds the input items, under an "IN" header naming the choice when asked; false when
        there is nothing to choose (one input channel and no program inputs). */
    bool addInputLines (juce::PopupMenu& menu, bool withHeader);
    /** What the input choice is: the program's routing, "both, in Stereo", or the line. */
    juce::String inputSummary() const;
    /** The drive menu at the mouse pointer: how the drive turns and saving the capture. */
    void showDriveMenu();

    /** The menu of register key n: copies of its sound to each other register. */
    void showRegisterMenu (int n);
    /** The preset menu at the preset reading. */
    void showPresetMenu();
    /** What a preset menu choice does, with the names, current preset and whether its file
        existed as the menu opened. */
    void choosePreset (int result, const juce::StringArray& names, const juce::String& current, bool known);
    /** The cabinet menu that a right press on the cabinet legend or slider opens. */
    void showCabinetMenu();
    /** The menu of drawn cabinets (lineups that draw theirs). */
    void showDrawnCabs();
    /** The menu for a right press at a stage point: cabinet, input, output, tuner or settings. */
    void showMenuFor (juce::Point<float> stagePoint);

    /** A menu item whose action runs on the console while it lives. */
    juce::PopupMenu::Item choiceItem (const juce::String& text, int itemId, bool ticked, std::function<void (Console&)> action);
    /** Adds a menu item running the action on the console while it lives. Its id counts the
        menu's items that are not separators, plus 1. */
    void addChoice (juce::PopupMenu& menu, const juce::String& text, bool ticked, std::function<void (Console&)> action,
                    bool enabled = true);

private:
    void showAtMouse (juce::PopupMenu menu);

    Console& console;

    JUCE_DECLARE_NON_COPYABLE (ConsoleMenus)
};
} // namespace face

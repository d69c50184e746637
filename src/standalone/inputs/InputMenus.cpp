/*
 * Builds the input part of the editors' menus and the short text that sums it up. Both section
 * builders try the program's picker first, and only when it adds nothing do they fall back to
 * three entries for the processor's own choice. With fewer than two input channels the fallback
 * adds nothing either and the answer is false.
 */
#include "standalone/inputs/InputMenus.h"

#include "processor/AmpProcessor.h"
#include "standalone/inputs/Program.h"

namespace standaloneInputs
{
namespace
{
const char* const choiceNames[] { "Left", "Right", "L+R" };

juce::String choiceText (int i)
{
    return i == 2 ? juce::String (choiceNames[2]) + ", combs a DI with a mic" : juce::String (choiceNames[i]);
}

bool addPickerSection (juce::PopupMenu& menu, bool withHeader)
{
    // Tested before the header goes in: addToMenu would refuse too, but by then the header would
    // already stand in the menu.
    if (! available())
        return false;
    if (withHeader)
        menu.addSectionHeader ("IN  " + currentRouteText());
    return addToMenu (menu);
}
} // namespace

bool addFlagshipInputSection (juce::PopupMenu& menu, AmpProcessor& processor)
{
    if (addPickerSection (menu, true))
        return true;
    if (processor.getTotalNumInputChannels() < 2)
        return false;

    const bool applies = processor.hasStereoInput();
    menu.addSectionHeader (applies ? "IN" : "IN  BOTH, IN STEREO");
    // The ids run from 1000 to 1002, so the choice is the id minus the base. Without stereo input
    // the entries stay visible, but disabled and unticked.
    for (int i = 0; i < 3; ++i)
        menu.addItem (inputChoiceItemBase + i, choiceText (i), applies, applies && i == processor.inputChoice());
    return true;
}

juce::String consoleInputSummary (const AmpProcessor& processor)
{
    if (available())
        return currentRouteText();
    // The clamp keeps the index inside the three names: a choice of 5 reads as L+R.
    return processor.hasStereoInput() ? choiceNames[juce::jlimit (0, 2, processor.inputChoice())] : "both, in Stereo";
}

bool addConsoleInputLines (juce::PopupMenu& menu, bool withHeader, AmpProcessor& processor)
{
    if (addPickerSection (menu, withHeader))
        return true;
    if (processor.getTotalNumInputChannels() < 2)
        return false;

    const bool applies = processor.hasStereoInput();
    const int choice = juce::jlimit (0, 2, processor.inputChoice());
    if (withHeader)
        menu.addSectionHeader ("IN  " + consoleInputSummary (processor));
    for (int i = 0; i < 3; ++i)
    {
        juce::PopupMenu::Item item (choiceText (i));
        item.itemID = inputChoiceItemBase + i;
        item.isEnabled = applies;
        item.isTicked = applies && i == choice;
        // The processor outlives its editors and their menus in hosts and programs alike.
        item.action = [&processor, i] { processor.setInputChoice (i); };
        menu.addItem (std::move (item));
    }
    return true;
}
} // namespace standaloneInputs

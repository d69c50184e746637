/*
 * Builds the phaser's popup submenus from the parameters' current values, so ticks and custom
 * entries show the state at the moment of building. Items made by add write to their parameter
 * through their own action, while the two from addPlace only return an id, which the caller must
 * pass to applyPlace. The actions and the slider row refer to the parameters directly, so these
 * must outlive the menu.
 */
#include "face/PhaserMenu.h"

#include "face/Text.h"

namespace phasermenu
{
juce::String numberText (float x)
{
    auto text = juce::String (x, x < 1.0f ? 2 : 1);
    // Zeros go first and stop at the point, so 10 runs from "10.0" through "10." to "10" and keeps
    // its own zero; 0.50 becomes "0.5".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " Hz";
}

// The attachment binds to the slider, so the slider has to be constructed before it and destroyed
// after it; the order of the members ensures both.
FreeValue::FreeValue (juce::RangedAudioParameter& rate)
    : juce::PopupMenu::CustomComponent (false),
      rateSlider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight),
      attachment (rate, rateSlider, nullptr)
{
    rateSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 72, 22);
    addAndMakeVisible (rateSlider);
}

void FreeValue::getIdealSize (int& width, int& height)
{
    width = 240;
    height = 30;
}

void FreeValue::resized()
{
    // The limits keep a row narrower than 16 or lower than 6 pixels from giving a negative size;
    // at the ideal 240 by 30 the slider gets 224 by 24.
    rateSlider.setBounds (8, 3, std::max (0, getWidth() - 16), std::max (0, getHeight() - 6));
}

namespace
{
struct Speed
{
    const char* name;
    float hz;
};

constexpr Speed speeds[] = { { "SLOW", 0.2f }, { "GENTLE", 0.5f }, { "MEDIUM", 1.0f }, { "FAST", 3.0f }, { "WARP", 6.0f } };
constexpr float depthSteps[] = { 0.25f, 0.5f, 0.7f, 0.85f, 1.0f };
constexpr float feedbackSteps[] = { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };

juce::String percentOf (float share) { return face::percentText (share); }

juce::PopupMenu rateMenu (juce::RangedAudioParameter& rate)
{
    juce::PopupMenu menu;
    const float cur = plainValue (rate);
    bool ticked = false;
    for (const auto& speed : speeds)
    {
        // A rate of 0.203 still ticks SLOW, 0.21 does not. The speeds lie at least 0.3 apart, so
        // no two can be ticked together.
        const bool on = std::abs (cur - speed.hz) <= 0.005f;
        ticked = ticked || on;
        juce::PopupMenu::Item item (juce::String (speed.name) + ", " + numberText (speed.hz));
        item.setID (-1).setTicked (on).setAction ([&rate, hz = speed.hz] { setPlainValue (rate, hz); });
        menu.addItem (std::move (item));
    }
    // A rate that matches no speed is listed after all five, disabled, so that the menu still
    // shows the current value.
    if (! ticked)
    {
        juce::PopupMenu::Item custom (numberText (cur) + " (custom)");
        custom.setID (-1).setEnabled (false).setTicked (true);
        menu.addItem (std::move (custom));
    }
    menu.addSeparator();
    menu.addCustomItem (-1, std::make_unique<FreeValue> (rate), nullptr, "FREE");
    return menu;
}
} // namespace

void add (juce::PopupMenu& menu, juce::AudioProcessorValueTreeState& tree)
{
    auto* rate = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("phaser_rate"));
    auto* depth = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("phaser_depth"));
    auto* feedback = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("phaser_feedback"));
    auto* stages = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("phaser_stages"));
    auto* place = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("phaser_place"));
    // All five are checked before the first item is added, so the menu never ends up with only
    // some of the submenus.
    if (rate == nullptr || depth == nullptr || feedback == nullptr || stages == nullptr || place == nullptr)
        return;

    menu.addSubMenu ("RATE", rateMenu (*rate), true);

    juce::PopupMenu depthMenu, feedbackMenu, stagesMenu, placeMenu;
    addSteps (depthMenu, *depth, depthSteps, percentOf);
    menu.addSubMenu ("DEPTH", depthMenu, true);
    addSteps (feedbackMenu, *feedback, feedbackSteps, percentOf);
    menu.addSubMenu ("FEEDBACK", feedbackMenu, true);
    addChoices (stagesMenu, *stages, [stages] (int i) { return stages->choices[i] + " STAGES"; });
    menu.addSubMenu ("STAGES", stagesMenu, true);
    addChoices (placeMenu, *place, [] (int i) -> juce::String { return i == 0 ? "PRE, before the cabinet" : "POST, after the cabinet"; });
    menu.addSubMenu ("PLACE", placeMenu, true);
}

void addPlace (juce::PopupMenu& menu, juce::RangedAudioParameter& place)
{
    // getValue is normalised, so the two places read as 0 and 1 and the half separates them.
    const bool after = place.getValue() > 0.5f;
    menu.addSectionHeader ("PLACE");
    menu.addItem (placeBefore, "PRE, before the cabinet", true, ! after);
    menu.addItem (placeAfter, "POST, after the cabinet", true, after);
}

bool applyPlace (int result, juce::RangedAudioParameter& place)
{
    // Other results, such as 0 for a dismissed menu, are left for the caller to handle.
    if (result != placeBefore && result != placeAfter)
        return false;
    place.beginChangeGesture();
    place.setValueNotifyingHost (result == placeAfter ? 1.0f : 0.0f);
    place.endChangeGesture();
    return true;
}
} // namespace phasermenu

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The small labelled box that shows a block's current choice (a voicing, a mode, a type)
    and opens a menu of all choices when clicked. The owner says what a choice means through
    onChange. Message thread. */
class VoicingSelector : public juce::Component
{
public:
    struct Entry
    {
        juce::String text;
        /** Which tone-type colour the entry takes (ui::levelColour). */
        int colourIndex = 0;
        /** A menu separator goes before this entry (never before the first). */
        bool separatorBefore = false;
    };

    /** Told of the index chosen in the menu, also when it is the one already shown. */
    std::function<void (int)> onChange;
    /** When set, a click calls this instead of opening the menu. */
    std::function<void()> onSelectorClick;
    float fontHeight = 8.0f;
    float tracking = 0.04f;
    /** A rounded box with an outline; otherwise a pill. */
    bool boxed = true;
    /** Clickable, with hover highlight and a chevron. */
    bool interactive = true;
    /** One colour for every entry in place of their tone colours. */
    std::optional<juce::Colour> colourOverride;

    /** Replaces the entries, keeping the selection inside them; onChange is not called. */
    void setItems (std::vector<Entry> entries);
    /** Shows the entry at the index (unchecked; outside the list shows "—"). */
    void setSelected (int index);
    int getSelected() const { return selected; }
    const std::vector<Entry>& getItems() const { return items; }

    /** The width that shows the current text in full, chevron and margins included. */
    int preferredWidth() const;

    /** The shown text as painted: shrunk towards 11 px, then cut with "…", to fit the box. */
    struct Fit
    {
        juce::String text;
        float height;
    };
    Fit fitText() const;
    /** Where the text goes. */
    juce::Rectangle<float> textBox() const;
    /** The colour of the shown entry. */
    juce::Colour shownColour() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    juce::Colour colourOf (const Entry& entry) const;
    juce::String shownText() const;
    void openMenu();

    std::vector<Entry> items;
    int selected = 0;
    bool hover = false;
};

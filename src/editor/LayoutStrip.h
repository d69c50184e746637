#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The row of chevrons in the flagship's top bar that reads like the signal chain: one per
    block the product offers and has in its chain, in signal order, lit while the block is on.
    A click switches a block; the checklist button at the right end opens the owner's choice of
    blocks. The owner writes the entries, order and insets and repaints. Message thread. */
class LayoutStrip : public juce::Component
{
public:
    /** One row of the block table. */
    struct Entry
    {
        juce::String name;
        juce::uint32 colour = 0;
        bool on = true;
        bool shown = false;
    };

    /** The checklist icon button: three lines, the first two ticked. */
    class ChecklistButton : public juce::Button
    {
    public:
        ChecklistButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    explicit LayoutStrip (std::vector<Entry> entries);

    /** Stores the checklist callback; the first call makes the button, later ones only replace
        the callback. Places the button. */
    void setChecklist (std::function<void (juce::Component&)> callback);

    /** The cell of an entry (a rectangle in the strip), or an empty one for a hidden entry:
        the span between the insets shared out in display order, 22 px high, centred. */
    juce::Rectangle<int> cellOf (int block) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Left edge of the chevron area. */
    int leftInset = 14;
    /** When 0 or more, the chevron area ends at rightLimit + 2; otherwise 14 px from the right. */
    int rightLimit = -1;
    /** Called with (block, new state) when a chevron is clicked. */
    std::function<void (int, bool)> onToggle;
    /** When 0 or more, the checklist button's centre; otherwise it sits 14 px from the right. */
    int checklistCentreX = -1;
    /** Called with the checklist button when it is clicked. */
    std::function<void (juce::Component&)> checklistCallback;
    /** Made by the first setChecklist. */
    std::unique_ptr<ChecklistButton> checklistButton;
    /** One per block-table row, by block number. */
    std::vector<Entry> entries;
    /** Block numbers in display order. */
    std::vector<int> order;

private:
    int displayPosition (int block) const;
    int shownCount() const;
};

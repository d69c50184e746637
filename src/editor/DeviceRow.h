#pragma once

#include "capture/device/DeviceLibrary.h"
#include "editor/widgets/MiniClose.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the devices page: a pack's tone dot and name, its kind ("NAM" or "PACK"), "ANY"
    for a pack of any slot, and a remove button whose action the list sets. Washed while the
    pointer is over it. Message thread. */
class DeviceRow : public juce::Component
{
public:
    /** A row showing its own copy of the pack. */
    explicit DeviceRow (device::DeviceLibrary::Pack shown);

    /** Height of every row. */
    static constexpr int height = 26;

    /** Where each part of a row of width w and height h goes: the text columns of paint and
        the button of resized. */
    struct Layout
    {
        juce::Rectangle<int> kind, any, name, remove;
        juce::Point<float> dotCentre;
    };
    static Layout layoutOf (int w, int h, bool anySlot);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The pack the row shows. */
    const device::DeviceLibrary::Pack pack;
    /** True while the pointer is over the row. */
    bool hovered = false;
    /** Removes the pack; the list sets its onClick. */
    MiniClose removeButton;
};

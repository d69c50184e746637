#pragma once

#include "appkit/SharedTimer.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The option rows of the setup panel's pages: each an on/off switch or a row of exclusive
    choices, 40 px high. It follows settings changed elsewhere by polling its rows every
    100 ms while showing, repainting only the rows that changed. Message thread. */
class SettingsList : public juce::Component, public mirelka::appkit::SharedTimer
{
public:
    /** One row; a choice row when choices is not empty, else a switch row. Any function may be
        empty. */
    struct Row
    {
        juce::String title;
        juce::String detail;
        std::function<bool()> isOn;
        std::function<void (bool)> setOn;
        juce::uint32 dotColour = 0;
        bool hasDot = false;
        juce::StringArray choices;
        std::function<int()> selected;
        std::function<void (int)> select;
    };

    /** Height of every row. */
    static constexpr int rowHeight = 40;

    /** An empty list, polling every 100 ms. */
    SettingsList();

    /** Replaces the rows, remembers their values and takes 40 px a row. */
    void setRows (std::vector<Row> newRows);

    /** The choice control of row i: at least 168 px, or n × (widest text + 12), 7 px from the
        right, 22 px high, centred in the row. Empty for a switch row. */
    juce::Rectangle<int> choiceControl (int row) const;
    /** The 34 × 18 switch track of row i, 7 px from the right. */
    juce::Rectangle<int> switchTrack (int row) const;
    /** The value last shown per row: 0 or 1 for a switch, the choice (8 bits) for a choice row,
        255 for a choice row without selected. */
    const std::vector<juce::uint8>& seenValues() const { return seen; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** One poll: repaints the bands of rows whose value changed elsewhere, or everything when
        the list has just become visible. */
    void timerCallback() override;

    std::vector<Row> rows;

private:
    juce::uint8 valueOf (const Row&) const;
    juce::Rectangle<int> band (int row) const;

    std::vector<juce::uint8> seen;
    int hoverRow = -1;
    bool wasShowing = false;
};

#pragma once

#include "appkit/SharedTimer.h"
#include "face/Theme.h"
#include "processor/EditorView.h"

#include <array>

/** The DSP load panel: twelve seconds of the whole chain's load, one row per metered stage
    with its mean and worst load, the overruns, RESET and COPY (a plain-text report on the
    clipboard). Reads the processor's meters one value at a time without a lock; repaints
    every 66 ms. Message thread only. */
struct LoadBreakdown : public juce::Component, private mirelka::appkit::SharedTimer
{
    /** Sizes itself to 360 × (22 per listed slot + 164) and starts its timer. */
    explicit LoadBreakdown (EditorView processor);
    /** Stops the timer. */
    ~LoadBreakdown() override;

    /** The slot's name as the rows and the report show it: " x2" on CHORUS, CAB and LIMIT
        when the processor works on two channels. */
    juce::String stageName (int slot) const;
    /** The slots shown, in slot order: TOTAL and every slot whose block the product offers. */
    const std::vector<int>& listedSlots() const noexcept { return listed; }
    /** The plain-text DSP report that COPY puts on the clipboard. */
    juce::String report() const;

    /** Draws title, graph, rows, overrun line and buttons; nothing once detached. */
    void paint (juce::Graphics&) override;
    /** RESET and COPY; nothing once detached. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Counts "COPIED" down and repaints; nothing once detached. */
    void timerCallback() override;

    /** The title and the TOTAL row. */
    juce::Colour titleColour = ui::theme::text;
    /** Rows of blocks that are on, the column caption, the quiet overrun line, button labels. */
    juce::Colour rowColour = ui::theme::textMuted;
    /** Rows of blocks that are off and every worst figure. */
    juce::Colour dimColour = ui::theme::textDim;
    /** The processor whose meters are shown; not owned. */
    EditorView processor;
    /** Timer ticks left during which COPY reads "COPIED". */
    int copiedTicks = 0;
    /** Set by the owner before the processor may go away: no painting, presses or ticks after. */
    bool detached = false;
    /** Sets detached and stops the timer: what an owner going before the panel does. */
    void detach();

private:
    // The block-table entry whose load slot carries the slot's number; -1 for none (TOTAL).
    static int blockOfSlot (int slot) noexcept;
    bool slotOn (int slot) const;
    void resetMeters();
    void copyReport();

    std::vector<int> listed;
};

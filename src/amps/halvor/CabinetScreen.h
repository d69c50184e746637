#pragma once

#include "face/Faders.h"
#include "face/Ink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace solvey
{
class Readout;

/** The Corvane cabinet screen: a thin horizontal fader stepped over `count` cabinets, and a
    cog at its right end while `onCog` is set. Dragging it browses (`onPick` for every new
    step), letting go picks (`onCommit`); every 250 ms it shows its text source on its
    read-outs, a leading "12: " apart as the number. It knows nothing of cabinets. Message
    thread only; the read-outs are not owned and must outlive it. */
class CabinetScreen : public juce::Component, public juce::Timer
{
public:
    /** A screen whose fader handle is the cap picture (copied; invalid draws a grey bar). */
    CabinetScreen (const face::Ink& ink, const juce::Image& cap, float capWidth, float capScale);
    ~CabinetScreen() override;

    std::function<juce::String()> textSource; ///< the text shown, such as "3: 2x12 OPEN"
    Readout* nameReadout = nullptr;           ///< where the name goes, not owned
    Readout* numberReadout = nullptr;         ///< where a leading number goes, not owned
    std::function<int()> indexSource;         ///< the current cabinet, negative for none
    int count = 6;                            ///< the number of cabinets
    std::function<void (int)> onPick;         ///< a drag reached another cabinet
    std::function<void (int)> onCommit;       ///< the drag ended on this cabinet
    std::function<void()> onCog;              ///< the cog was pressed; unset: no cog
    std::function<void()> onRightClick;       ///< a right press on the screen or its fader
    juce::Colour cogHover;                    ///< the cog and the handle's glow under the pointer
    bool showTicks = true;                    ///< one tick per cabinet along the fader
    face::Ink ink;

    /** The width the cog takes at the right: 38, or 0 without `onCog`. */
    float cogWidth() const noexcept { return onCog ? 38.0f : 0.0f; }
    /** The cabinet a drag is on, -1 outside a drag. */
    int draggedIndex() const noexcept { return dragIndex; }
    /** The text shown, as last taken from the source. */
    const juce::String& shownText() const noexcept { return shown; }
    face::ColumnFader& fader() noexcept { return slider; }

    /** Takes the text source's text onto the read-outs when it changed, and moves the fader to
        the index source's cabinet outside a drag. */
    void refresh();

    void timerCallback() override { refresh(); }
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    /** The step under a fader value, clamped to the cabinets. */
    int stepOf (float value) const;
    /** Puts the fader exactly on the step, without telling anyone. */
    void snapTo (int step);
    void grabbed();
    void moved (float value);
    void letGo();
    bool overCog (juce::Point<float> p) const;

    juce::Image cap; // the fader's handle, kept here for the fader that points at it
    face::ColumnFader slider;
    juce::String shown;
    int dragIndex = -1;
    bool holding = false; // between the fader's grab and its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetScreen)
};
} // namespace solvey

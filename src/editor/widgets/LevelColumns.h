#pragma once

#include "appkit/SharedTimer.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** Two thin meter columns for a pedal before the amp: IN (what comes into the pedal) at x 0 and
    OUT (what it hands the amp) at x 14, each 8 px wide, with marks for the window the amp was
    trained for, and an orange hand on OUT that sets the pedal's volume by drag, wheel or double
    click. It knows no processor: the owner hands it the level and window functions and the
    volume parameter. The mouse acts only on the OUT half (x 11 and beyond). Message thread. */
class LevelColumns : public juce::Component, public juce::TooltipClient, public mirelka::appkit::SharedTimer
{
public:
    /** The levels shown fall from -48 dB; the 33 ms timer runs from here on. */
    LevelColumns();
    ~LevelColumns() override;

    /** The largest linear level since the previous call, which resets it; empty reads 0. */
    std::function<float()> inLevel, outLevel;
    /** The amp's trained window in dBFS; empty means -18 to -6. */
    std::function<juce::Range<float>()> band;
    /** The IN and OUT levels shown, dB. */
    float shownDb[2] { -48.0f, -48.0f };
    /** The columns' tops in pixel rows as the last tick's repaint showed them. */
    std::array<int, 2> paintedRows { -1, -1 };
    /** The ticks that asked for a repaint. */
    int repaints = 0;

    /** The hand moves this parameter from now on and follows it, starting with its value. */
    void attachOutFader (juce::RangedAudioParameter& parameter);
    /** The volume parameter's plain value (snapped); 0 without one. */
    float volumeDb() const;
    /** Hand travel per dB over the volume's range. */
    float pixelsPerDb() const;
    /** The window shown: band's, or -18 to -6. */
    juce::Range<float> window() const;
    /** The hand's top edge, in the columns' coordinates. */
    float handY() const;
    /** Whether a hand drag is under way. */
    bool isDragging() const noexcept { return dragging; }
    /** The tooltip for a mouse at x: the OUT column's from x 11 on, else IN's. */
    juce::String tooltipAt (float x) const;

    /** Reads both levels and lets the shown ones fall; tests call it by hand. */
    void timerCallback() override;
    juce::String getTooltip() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    bool handReaches (const juce::MouseEvent& e) const;
    float snapped (float db) const;

    juce::RangedAudioParameter* outFader = nullptr;
    std::unique_ptr<juce::ParameterAttachment> faderAttachment;
    bool dragging = false;
    float dragStartDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelColumns)
};

/** The pedal volume as a number under the columns, "+0.0 dB" at unity; a click turns it into
    a text field that takes a typed value. It draws the parameter's value itself and keeps the
    label's own text empty. Message thread. */
class LevelReadout : public juce::Label
{
public:
    explicit LevelReadout (juce::RangedAudioParameter& volume);
    ~LevelReadout() override;

    /** The text shown for a value: one decimal, rounded half to even, "+" from -0.0 up. */
    static juce::String textOf (float db);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

protected:
    void editorShown (juce::TextEditor* editor) override;

private:
    float plainValue() const;
    void typed();

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelReadout)
};

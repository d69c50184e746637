#pragma once

#include "appkit/SharedTimer.h"
#include "chain/FilterSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** "150", "3K", "1.5K". */
juce::String hzText (double hz);

/** The envelope filter's response from 40 Hz to 8 kHz where the envelope has it now, with a
    fading trail of where it was, the rest and reach of its sweep, and the rest frequency as a
    readout that opens the list of sweep ranges. It asks for the filter's trail only while it
    shows, polling at 33 ms then and at 200 ms while hidden. Message thread. */
class FilterCurve : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    explicit FilterCurve (AmpProcessor& processor);
    ~FilterCurve() override;

    /** Told of a press that is not on the readout, at the screen point. */
    std::function<void (juce::Point<int>)> onRightClick;

    /** The settings the chain plays now. */
    FilterSettings settings() const;
    /** Follows whether the curve shows, copies the trail and repaints when it moved. */
    void refresh();
    double restHz() const;
    /** How far the envelope can push the filter from its rest; the rest when nothing is wet. */
    double reachHz() const;
    float xOf (double hz) const;
    float yOf (double db) const;
    /** The response centred at centreHz across the plot. */
    juce::Path responsePath (double centreHz) const;
    juce::Rectangle<float> readoutArea() const;
    /** The three ranges, each with the frequency the filter rests at, the current one ticked. */
    juce::PopupMenu rangeItems() const;
    /** Shows the range list at the readout; a pick is one undo step. */
    void openRangeList();

    struct Kept
    {
        std::uint32_t number;
        float hz;
    };
    /** The trail entries kept at the last refresh, oldest first. */
    const std::vector<Kept>& trail() const { return kept; }
    /** The frequency the current curve is drawn at. */
    double currentHz() const;
    bool isShowingNow() const { return showing; }
    int timerInterval() const { return getTimerInterval(); }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override { refresh(); }
    float plotTop() const;
    float plotHeight() const;

    AmpProcessor& processor;
    juce::RangedAudioParameter& range;
    std::unique_ptr<juce::ParameterAttachment> rangeAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    std::vector<Kept> kept;
    std::uint32_t seen = 0, shownFrom = 0;
    bool showing = false, hover = false;
};

#pragma once

#include "appkit/SharedTimer.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Guard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class AmpProcessor;

/** The chorus's modulation as one dot per channel circling the centre on a ring that grows
    with the mix, with fading arcs where it has just been, over a strip showing the crossover
    under "MONO" that opens the list of crossovers. It follows the running chorus through the
    chorus's ring, read on a 20 ms timer while it shows. Message thread. */
class ChorusPicture : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    explicit ChorusPicture (AmpProcessor& processor);
    ~ChorusPicture() override;

    /** Told of a press that is not a left press on the strip, at the screen point. */
    std::function<void (juce::Point<int>)> onClick;

    /** The mix, 0 … 1 (0.5 when it is not a number). */
    float mixShare() const;
    float crossoverHz() const;
    /** Where channel j's dot sits for a phase on a ring of the radius. */
    juce::Point<float> dotPosition (float phase, int channel, float radius) const;
    /** 200 … 500 Hz, ids 1 … 5, the current crossover ticked. */
    juce::PopupMenu crossoverItems() const;
    /** Shows the list over the strip; a pick is one undo step. */
    void openCrossoverList();
    /** The strip along the bottom. */
    juce::Rectangle<int> stripArea() const { return { 0, getHeight() - 34, getWidth(), 34 }; }
    /** Channels the chorus works on: 1 before the processor is prepared. */
    int channels() const;

    struct Step
    {
        float phase = 0.0f;
        bool connected = false, valid = false;
    };
    static constexpr int trailRoom = 41;
    /** Reads the ring: the timer's work. */
    void timerCallback() override;
    int trailLength() const { return length; }
    const Step& step (int i) const { return trail[(size_t) i]; }
    float currentPhase() const { return phase; }
    /** The arcs drawn at the last paint, one per connected pair and channel. */
    int arcsDrawn() const { return arcs; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    AmpProcessor& processor;
    juce::RangedAudioParameter& mix;
    juce::RangedAudioParameter& crossover;
    juce::ParameterAttachment mixAttachment, crossoverAttachment;
    std::array<Step, trailRoom> trail {};
    int length = 0, seen = 0, arcs = 0;
    float phase = 0.0f;
    bool hover = false;
};

/** The CHORUS panel: a MIX rail, the picture and a RATE rail; every other press opens the
    block's menu. Message thread. */
class ChorusBlock : public BlockFrame
{
public:
    explicit ChorusBlock (AmpProcessor& processor);
    ~ChorusBlock() override;

    GuardRail& mixRail() { return mix; }
    GuardRail& rateRail() { return rate; }
    ChorusPicture& picture() { return chorusPicture; }

    void layoutBody (juce::Rectangle<int> body) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void openMenu();

    AmpProcessor& processor;
    GuardRail mix, rate;
    ChorusPicture chorusPicture;
};

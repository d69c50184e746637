#pragma once

#include "appkit/SharedTimer.h"
#include "dsp/effects/Compressor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class AmpProcessor;

/** The compressor's last 2.5 s: the input as a filled trace, the compressed and the mixed
    levels as lines, the gain reduction in a band at the top, the threshold as a line to drag,
    and the newest reduction in a small box. It copies the compressor's trace on a 33 ms
    timer and asks for it only while it shows. Message thread. */
class CompGraph : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** One 5 ms entry of the trace. */
    struct Entry
    {
        float input = 0.0f, mix = 0.0f, reduction = 0.0f, compressed = 0.0f;
        bool joined = false;
    };
    static constexpr int ringSize = dsp::CompTrace::ringSize;

    explicit CompGraph (AmpProcessor& processor);
    ~CompGraph() override;

    /** Told of a right click at the screen point. */
    std::function<void (juce::Point<int>)> onRightClick;

    /** Follows whether the graph shows, copies the trace and repaints when it moved: the timer's work. */
    void refresh();
    /** Copies the trace as it stood at the running count before, dropping the oldest entries
        that may have been written over while copying, when the count had reached after. */
    void copyTrace (const dsp::CompTrace& trace, std::uint32_t before, std::uint32_t after);
    /** How many of n copied entries a copy drops when the count moved from before to after. */
    static int tornEntries (std::uint32_t before, std::uint32_t after, int n);

    /** The plot's height: 0 dB at y 34, -48 dB at 34 + plotHeight. */
    float plotHeight() const;
    /** y of a level in dB. */
    float yOf (float db) const;
    /** y of the threshold line, inside the plot. */
    float thresholdY() const;
    /** Entries per column for a width: about 500 entries across the graph. */
    static int bucketSize (int width);
    /** The newest reduction, whole dB: "-6 dB"; "0 dB" when there is none. */
    juce::String reductionText() const;
    /** Lavender at no reduction, orange from 12 dB on. */
    static juce::Colour reductionColour (float reductionDb);

    /** The copy: oldest first. */
    int copied() const { return count; }
    std::uint32_t copiedTotal() const { return total; }
    const Entry& entry (int i) const { return copy[(size_t) i]; }
    /** The input trace's path as last painted, for tests: one sub-path per joined run. */
    const juce::Path& inputPath() const { return lastInput; }
    /** Repaints asked for so far. */
    int repaints = 0;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override { refresh(); }
    void endDrag();

    AmpProcessor& processor;
    juce::RangedAudioParameter& mix;
    juce::RangedAudioParameter& character;
    juce::RangedAudioParameter& threshold;
    juce::RangedAudioParameter& on;
    juce::ParameterAttachment mixAttachment, onAttachment, thresholdAttachment, characterAttachment;
    std::unique_ptr<std::array<Entry, ringSize>> copyStore = std::make_unique<std::array<Entry, ringSize>>();
    std::array<Entry, ringSize>& copy = *copyStore;
    int count = 0;
    std::uint32_t total = 0, seen = 0;
    bool grabbing = false, dragging = false;
    float grabOffset = 0.0f;
    juce::Path lastInput;
};

/** A narrow column whose bar grows downward with the graph's current gain reduction, 24 dB
    full scale. Polls the graph every 33 ms. Message thread. */
class CompGrColumn : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    explicit CompGrColumn (CompGraph* graph);
    ~CompGrColumn() override;

    /** Reads the graph's newest entries; repaints only for a change over 0.05 dB. */
    void timerCallback() override;
    float shownReduction() const { return shown; }
    int repaints = 0;

    void paint (juce::Graphics& g) override;

private:
    juce::Component::SafePointer<CompGraph> graph;
    float shown = 0.0f;
};

#pragma once

#include "appkit/SharedTimer.h"
#include "dsp/effects/Octave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class AmpProcessor;

/** The octave block's picture: the bass entering the octave drawn as a thin band, the octave
    it adds over it as a thick line locked to the detected period, and a header naming the
    note and the note an octave below. It copies the octave's ring on a 33 ms timer while it
    shows, and asks for the ring only while it shows. Message thread. */
class OctaveScope : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** Where the samples and flags come from. */
    struct Source
    {
        const dsp::OctaveScopeRing& ring;
        /** Set while the scope shows: the audio thread fills the ring only then. */
        std::atomic<bool>& wanted;
        /** The octave block runs. */
        const std::atomic<bool>& running;
        /** The octave follows a pitch. */
        const std::atomic<bool>& tracking;
        /** The tuner's reference for A, in Hz. */
        std::function<float()> referenceHz;
    };

    /** The processor's ring and flags, and its product's tuner reference. */
    explicit OctaveScope (AmpProcessor& processor);
    explicit OctaveScope (Source source);
    ~OctaveScope() override;

    static constexpr int ringSize = dsp::OctaveScopeRing::ringSize;
    /** The newest upward crossings the analysis keeps. */
    static constexpr int crossingRoom = 512;

    /** Follows whether the scope shows, and asks for the ring accordingly. */
    void updateShowing();
    /** Copies the ring, finds the period and repaints when something changed: the timer's work. */
    void refresh();
    /** The buffer at a fractional position, linearly interpolated and clamped to the copy. */
    float sampleAt (const std::vector<float>& buffer, double x) const;
    /** The note nearest f: "E1" for 41.2 Hz at A = 440. */
    static juce::String noteName (double hz, double referenceHz);

    /** The header's two names, the note and the note below, by the tuner's reference; empty
        while not locked. */
    std::pair<juce::String, juce::String> headerNames() const;

    /** What the last refresh found: for the picture and for tests. */
    int copied() const { return count; }
    double windowStart() const { return start; }
    double windowSpan() const { return span; }
    double triggerAt() const { return trigger; }
    bool isLocked() const { return locked; }
    double detectedHz() const { return frequency; }
    int crossingCount() const { return (int) crossings.size(); }
    float shownScale() const { return scale; }
    /** Repaints asked for so far. */
    int repaints = 0;
    const std::vector<float>& dryCopy() const { return dry; }
    const std::vector<float>& octaveCopy() const { return octave; }

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override { updateShowing(); }
    void parentHierarchyChanged() override { updateShowing(); }

private:
    void timerCallback() override { refresh(); }
    void analyse (bool trackingNow);
    void copyRing (std::uint32_t k0);

    Source source;
    std::vector<float> dry, octave;
    std::vector<double> crossings;
    int count = 0;
    double start = 0.0, span = 0.0, trigger = -1.0, octavePeriod = 0.0, frequency = 0.0, rememberedSpan = 0.0;
    bool locked = false, showing = false, seenTracking = false, seenOnce = false;
    std::uint32_t seenRunning = 0;
    int seenCount = -1;
    float scale = 0.001f;
};

#pragma once

#include "editor/amp/DeviceScope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The flagship's amp block. Declared here so far: its small pill-shaped tags, which only draw
    themselves and report clicks (the panel wires what a click changes), and the theater that
    shows one scope view over the whole screen. Message thread. */
class CapturedBlockPanel
{
public:
    /** The width the smooth tag wants: its tracked label, the track and the margins. */
    static int smoothTagWidth();

    /** "SMOOTH": how the gain dial moves between captured positions. */
    class SmoothTag : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        bool on = true;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** "1/2": the WAVE view's one half over the full height (on) or both halves mirrored. */
    class HalfTag : public juce::Component
    {
    public:
        bool on = true;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** Expands or shrinks the block; on means expanded, set by the panel. */
    class ExpandTag : public juce::Component
    {
    public:
        bool on = false;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** The current view's name with a chevron; a click hands back where its menu opens. */
    class PageTag : public juce::Component
    {
    public:
        juce::String text;
        std::function<void (juce::Point<int>)> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** One scope view large on a dark ground, closed by a press beside it or Escape. */
    class ScopeTheater : public juce::Component
    {
    public:
        /** A rate not above 0 means 48000; the tap is kept only for the TONE view. */
        ScopeTheater (core::CapturedBlock& block, scope::ToneCurve curve, int view, bool half, double sampleRate,
                      chain::SampleTap* tap, int order, scope::Circuit circuit, juce::StringArray plateLines,
                      juce::StringArray plateDetails, juce::Image picture, std::function<void()> onClose);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

        DeviceScope& view() noexcept { return scope; }
        const chain::SampleTap* tap() const noexcept { return spectrumTap; }

    private:
        DeviceScope scope;
        chain::SampleTap* spectrumTap = nullptr;
        std::function<void()> close;
    };
};

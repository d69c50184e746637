#pragma once

#include "appkit/SharedTimer.h"
#include "face/TunerPaint.h"
#include "processor/TunerReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

/** The flagship's tuner display: a rounded bar that shows, 30 times a second, the newest view
    of the processor's tuner reading as one of three faces: the poly read-out, the strobe rows
    or the needle scale, with the note and octave at the left and the cents at the right (HUM
    and its frequency in place of a note for mains hum), and a blinking speaker while the tuner
    mutes the output. It only reads. Message thread. */
class TunerStrip : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** What a paint draws, worked out from a view and the strip's size alone. */
    struct Frame
    {
        enum Face
        {
            needle,
            strobe,
            poly
        };

        Face face = needle;
        juce::Rectangle<float> inner;     ///< x 14, y 5, the strip less its margins
        juce::Rectangle<float> nameArea;  ///< the name column at the left
        juce::Rectangle<float> centsArea; ///< the cents column at the right
        juce::Rectangle<float> scale;     ///< the needle scale or the strobe rows
        float centreY = 0.0f;             ///< the scale's centre line

        bool held = false;        ///< a pitch is held
        int note = 0;             ///< the note shown
        juce::String name;        ///< its name
        int octave = 0;           ///< its octave
        float cents = 0.0f;       ///< the cents the text shows (from the note, or the strobe's)
        juce::String centsText;   ///< empty when nothing is held
        float needleCents = 0.0f; ///< the analysis's own cents, which the marker and colours follow
        int humHz = 0;            ///< mains hum shown in place of a note: 50, 60 or 0
        bool inTune = false;
        juce::Colour nameColour, centsColour, markerColour, barColour;
        bool marker = false;    ///< the needle's marker is drawn
        float markerX = 0.0f;   ///< its centre
        tuner::Readout readout; ///< the poly face's strings
        tuner::StrobePartials partials {};
    };

    /** Where the strip gets the view it paints. */
    using Source = std::function<TunerView()>;

    /** A strip over the reading; it reads the newest view at every paint. */
    explicit TunerStrip (const TunerReading& reading);
    /** A strip over any source of views (tests script them). */
    explicit TunerStrip (Source source);
    ~TunerStrip() override;

    /** True while the tuner mutes the output; unset means never. */
    std::function<bool()> mutedQuery;
    /** Gets the screen position of a right click (the tuner menu opens there). */
    std::function<void (juce::Point<int>)> onRightClick;
    /** Gets every other press. */
    std::function<void (const juce::MouseEvent&)> onLeftClick;

    /** Replaces the millisecond clock the speaker blinks by (tests step it). */
    void setClock (std::function<uint32_t()> clock);

    /** The frame of a view at a size. */
    static Frame frame (const TunerView& view, int width, int height);
    /** The frame of a view at the strip's size. */
    Frame frame (const TunerView& view) const { return frame (view, getWidth(), getHeight()); }
    /** The cents as shown: rounded, halves to even, "+" from 0.5 up, then " C". */
    static juce::String centsText (float cents);
    /** The look of the poly read-out. */
    static tuner::Style style();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The 33 ms tick: repaints only when what a paint would draw has changed. */
    void timerCallback() override;
    /** How many repaints the ticks have asked for. */
    int repaintsAsked() const noexcept { return asked; }

private:
    /** What a needle or strobe paint draws, compared tick to tick (the poly face always repaints). */
    struct Drawn
    {
        Frame::Face face = Frame::needle;
        bool held = false, marker = false, muted = false;
        juce::String name, centsText;
        int octave = 0, humHz = 0;
        juce::uint32 nameColour = 0, centsColour = 0, markerColour = 0, barColour = 0;
        float markerX = 0.0f;
        tuner::StrobePartials partials {};
        juce::Rectangle<float> scale;
        bool sameAs (const Drawn& other) const noexcept;
    };

    Drawn drawnOf (const Frame& f) const;
    bool mutedNow() const;
    void paintNeedle (juce::Graphics& g, const Frame& f, bool muted) const;

    Source source;
    std::function<uint32_t()> clock;
    std::optional<Drawn> lastDrawn;
    int asked = 0;
};

#pragma once

#include "face/DrawnKey.h"
#include "face/TunerPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace face
{
/** The tuner read-out printed on a console's face. It analyses nothing: it reads what the
    processor's tuner published through its source and looks 30 times a second, repainting when
    what it would draw changed (a note, a colour, the needle's pixel, a strobe's phase), in one
    of four views chosen at each paint: poly (all strings), dial, compact line, or full (status,
    reference, note with octave, and a cents scale with a needle, or strobe bars). It takes
    no clicks. Message thread. */
class TunerFace : public juce::Component, private juce::Timer
{
public:
    /** What the face reads of the tuner. */
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual float referenceHz() const = 0;
        /** The detected pitch; 0 or less for none. */
        virtual float frequencyHz() const = 0;
        /** The needle's deviation from its note. */
        virtual float cents() const = 0;
        /** 50 or 60 while the pitch is a mains harmonic, else 0. */
        virtual int humHz() const = 0;
        /** The nearest note of a frequency and its deviation, as the tuner names them at its
            reference. */
        virtual std::pair<int, float> nearestNote (float frequencyHz) const = 0;

        virtual bool strobeOn() const = 0;
        /** The strobe's target note; negative for none. */
        virtual int strobeNote() const = 0;
        virtual double strobeTargetHz() const = 0;
        virtual tuner::StrobePartials strobePartials() const = 0;

        virtual bool polyActive() const = 0;
        virtual double polyReferenceHz() const = 0;
        /** The strings view; with live unset every string shows nothing. */
        virtual tuner::Readout polyStrings (bool live) const = 0;
    };

    /** A dial printed on the face, in the parent's coordinates: the gauge's centre, the
        needle's length (a dial is drawn while above 0), its angle at ±50 cents, and the box
        of the note text under the hub. */
    struct Dial
    {
        float cx = 0.0f, cy = 0.0f, radius = 0.0f, sweep = 0.0f;
        float boxX = 0.0f, boxY = 0.0f, boxWidth = 0.0f, boxHeight = 0.0f;
    };

    explicit TunerFace (const Source& source);
    ~TunerFace() override;

    void setStatus (bool on, bool muted);
    void setCompact (bool compact);
    void setDial (const Dial& dial);
    bool isOn() const noexcept { return on; }
    bool isMuted() const noexcept { return muted; }

    /** The note shown and its cents: the strobe's target while it has one, else the nearest
        note of the detected pitch; (0, 0) for none. */
    std::pair<int, float> reading() const;
    /** The hum heard while on and a pitch is detected, else 0. */
    int humReading() const;
    /** Green in tune, towards orange by |cents| / 25, and dimmed to 0.4 while hum is heard. */
    juce::Colour deviationColour() const;
    /** Light violet at 0.4 while hum is heard, else the deviation colour. */
    juce::Colour strobeColour() const;

    void paint (juce::Graphics&) override;
    /** The 33 ms look: a repaint when the picture changed; tests call it by hand. */
    void timerCallback() override;
    /** The digest of what a paint would draw now. */
    DrawnKey drawnKey() const;

private:
    bool detected() const { return source.frequencyHz() > 0.0f; }
    bool shown() const { return on && detected(); }
    bool inTune() const;
    juce::String statusText() const;
    juce::Colour statusColour() const;
    void paintFull (juce::Graphics&);
    void paintCompact (juce::Graphics&);
    void paintDial (juce::Graphics&);
    void paintPoly (juce::Graphics&);
    void paintHub (juce::Graphics&, float cx, float cy, float k);
    /** Repaints and keeps the picture asked for, so the next look does not ask again. */
    void repaintAll();

    const Source& source;
    bool on = true;
    bool muted = false;
    bool compact = false;
    Dial dial;
    DrawnState drawn;
};
} // namespace face

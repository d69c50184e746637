#pragma once

#include "face/Covering.h"
#include "face/LayerCache.h"
#include "face/StrokeCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The EQ section's drawn response: a dark panel with a logarithmic grid from 20 Hz to
    20 kHz and a ±15 dB scale, the total response as a glowing curve shaded towards 0 dB,
    round handles for the bands, dashed vertical handles for the cut filters and coloured dots
    on the curve. It stores no settings: it draws what its owner hands it and reports every
    gesture through the callbacks, each called only when set. Message thread. */
class EqCurve : public juce::Component, public face::CoversBelow, private juce::Timer
{
public:
    /** How a handle moves. */
    enum Kind : int
    {
        fixedBand = 0, ///< a band of fixed frequency whose gain is dragged
        cut = 1,       ///< a cut filter, a dashed vertical line: frequency dragged, slope stepped
        bell = 2       ///< a bell whose frequency and gain are dragged
    };

    struct Handle
    {
        double hz = 1000.0;
        double gainDb = 0.0;
        int kind = bell;
        bool visible = true;
        juce::uint32 colour = 0xffffffff;
    };

    struct CurvePoint
    {
        double hz = 1000.0;
        juce::uint32 colour = 0xffffffff;
    };

    /** Pixels of vertical drag per slope step of a cut handle. */
    static constexpr float slopeStepPx = 28.0f;
    /** How long a single click on empty space waits for a second click. */
    static constexpr int singleClickMs = 400;

    EqCurve();
    ~EqCurve() override;

    std::function<void (int handle, double hz, double db)> onDrag;
    std::function<void (int handle, bool starting)> onGesture;
    std::function<void (int handle, float deltaY)> onWheel;
    std::function<void (int handle, int steps)> onSlopeStep;
    std::function<void (double hz)> onAddAt;
    std::function<void (int handle)> onHandleDoubleClick;
    /** Paints under the curve (the owner's spectra), given the whole panel. */
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintBehind;
    std::function<void (juce::Point<int> screenPosition)> onRightClick;
    /** A single click on empty space, singleClickMs after its release. */
    std::function<void()> onEmptyClick;
    /** The level in dB to draw at a frequency; the owner sets it before the first paint. */
    std::function<double (double hz)> response;

    /** The handles, in the owner's order; repaint after changing them. */
    std::vector<Handle> handles;

    void setPoints (std::vector<CurvePoint> newPoints);
    const std::vector<CurvePoint>& getPoints() const { return points; }

    /** The visible handle nearest the position within 11 pixels (a cut handle by its
        horizontal distance, doubled), the earlier one on a tie; -1 when none. */
    int bandAt (juce::Point<float> position) const;

    /** The mappings between the panel and frequency and level. */
    float xOf (double hz) const;
    double hzAt (float x) const;
    float yOf (double db) const;
    double dbAt (float y) const;

    /** Set by an owner that calls responseChanged after every change of what `response`
        gives: the curve then samples it only after such a call instead of at every paint. */
    bool announcesChanges = false;
    void responseChanged()
    {
        resample = true;
        repaint();
    }

    /** How often the curve was drawn into its picture: only when the response drawn moved. */
    int curveRenders() const noexcept { return curveLayer.paints(); }

    int getHovered() const { return hovered; }
    int getDragged() const { return dragged; }
    /** Whether a single click waits for its time; fireClickWait runs the wait's end now. */
    bool isClickWaiting() const { return isTimerRunning(); }
    void fireClickWait() { timerCallback(); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    /** The still grid's covered part: every paint draws it first. */
    juce::RectangleList<int> coveredArea (float pixelScale) const override
    {
        return still.coveredArea (getWidth(), getHeight(), pixelScale);
    }

    /** Where a frequency label's box goes: "20" at the left edge, "20K" at the right, the
        others centred on their frequency. */
    juce::Rectangle<float> placeFrequencyLabel (const juce::String& text, double hz) const;

private:
    void timerCallback() override;
    void paintGrid (juce::Graphics& g, const juce::Path& panel) const;
    void paintLabels (juce::Graphics& g) const;
    void paintCurve (juce::Graphics& g, const juce::Path& panel);
    void drawCurve (juce::Graphics& g, const juce::Path& panel) const;
    void paintHandles (juce::Graphics& g) const;

    std::vector<CurvePoint> points;
    face::LayerCache still;
    // The panel's edge over the spectra, stroked once per size.
    face::StrokeCache border;
    // The curve's picture and the levels it was drawn from, one per pixel column: the response
    // is sampled each paint (a device's own tone moves with its knobs, unseen by the owner),
    // and the curve is drawn again only when a level changed.
    face::LayerCache curveLayer;
    std::vector<float> curveLevels;
    bool resample = true;
    int hovered = -1;
    int dragged = -1;
    bool clickPending = false;
    int clickCount = 0;
    int waitingFor = -1;
    float dragStartY = 0.0f;
    // Where the last press was and whether the pointer left it: a moved press is no click.
    juce::Point<float> pressedAt;
    bool movedSincePress = false;
};

#pragma once

#include "amps/halvor/CabinLight.h"
#include "amps/halvor/Services.h"
#include "face/Picture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The Corvane cabin drawn on the CPU, wherever the GPU view does not draw it: the dashboard
// with its two drum read-outs, the cabin art over it, and a painted sunset where the sky is.
namespace halvor
{
/** The editor's one record of what the cabin drawing reads. */
struct CabinState
{
    float channelLight = 0.0f; ///< the channel's own light, where the record starts
    float shownLight = 0.0f;   ///< the light mix the pictures show, 0 … 1
    float glowLight = 0.0f;    ///< the share of the third light set, 0 … 1
    float steerAngle = 0.0f;   ///< the wheel's turn, degrees
    Readings readings;
    float notePosition = 0.0f;  ///< the note drum, in faces
    float sharpPosition = 0.0f; ///< the sharp drum, in faces
};

/** What the editor gives the cabin drawing. */
class CabinSource
{
public:
    virtual ~CabinSource() = default;
    /** The light set to draw now; null while none is ready. */
    virtual const CabinLight* cabinLight() = 0;
    /** The device scale the cabin is drawn at, for the light sets' scale. */
    virtual void drawnAtScale (float scale) = 0;

    /** Raised by the editor each time a light set becomes ready. */
    int revision = 0;
};

/** round(value × 64) / 64, ties to even. */
float toSixtyFourths (float value);

/** The placed picture scaled into its rectangle and turned by degrees about the pivot. */
void drawTurned (juce::Graphics& g, const Placed& placed, float degrees, float pivotX, float pivotY);
/** The placed picture stretched into its rectangle; nothing while the clip is empty. */
void drawStretched (juce::Graphics& g, const Placed& placed);
/** Wheel, front, the seven needles and glass, each only where it meets the clip. */
void drawCabinArt (juce::Graphics& g, const CabinState& state, const CabinLight& light, juce::Rectangle<float> clip);
/** The two drum strips wrapped round their cylinders, shaded, in their windows. */
void drawDrums (juce::Graphics& g, const CabinState& state, const CabinLight& light);
/** One drum's image: the strip's W columns over max(1, round(34 · H / 256)) rows, opaque. */
juce::Image drumImage (const juce::Image& strip, float position);
/** The sunset over the whole stage, darker for a higher level. */
void paintStandInSky (juce::Graphics& g, float level);
/** The sunset on a cleared ARGB image of the stage's size times the scale. */
juce::Image standInSkyImage (float level, float scale);

/** The console's picture: live drums below the cached dashboard; nothing while the GPU view
    draws the sky and cabin. */
class Cabin : public face::Picture
{
public:
    Cabin (const CabinState& state, CabinSource& source);

    /** True while the GPU view shows the sky and cabin; empty means false. */
    std::function<bool()> skyCheck;
    /** Drawn behind the whole picture instead of the painted sky when set. */
    juce::Image still;

    void paintArt (juce::Graphics& g, float scale) override;
    void paintLive (juce::Graphics& g) override;
    juce::Rectangle<int> historyArea() const override;
    int artRevision() const override;

    /** The whole picture in stage units: background, drums, dashboard and cabin art. */
    void paintPicture (juce::Graphics& g, float scale);
    /** paintPicture on a cleared image of the stage's size times the scale. */
    juce::Image render (float scale);

    /** The cached art's key: revision, glow and shown light in 64ths, and the sky check. */
    std::int64_t cacheKey() const;
    bool skyShowing() const { return skyCheck && skyCheck(); }

private:
    const CabinState& state;
    CabinSource& source;
    mutable std::int64_t lastKey = -1;
    mutable int revisionCount = 0;
};

/** Fills its bounds, in stage units, with the sunset at the shown light. */
class StandInSky : public juce::Component
{
public:
    explicit StandInSky (const CabinState& s) : state (s) { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override;

private:
    const CabinState& state;
};
} // namespace halvor

#pragma once

#include "panel/Catalogue.h"
#include "panel/Setup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvor
{
/** What the sketch draws of a cabinet description: the cabinet's place in the catalogue that
    lists it, that catalogue, and the picker's setup made from the description. */
struct SketchModel
{
    int index = -1; ///< -1: nothing to draw
    const pallon::Panel::Catalogue* catalogue = nullptr;
    pallon::Panel::Setup setup;
};

/** The model of a cabinet description: drawn from the bass catalogue when that lists its
    cabinet, else from the guitar catalogue when that does, else from the product's own. A text
    that is no valid description gives index -1. The catalogue the other drawings use is left
    as it is. Message thread. */
SketchModel sketchModel (const juce::String& description, const pallon::Panel::Catalogue& own);

/** A drawing turned into a cream silhouette: each pixel's luminance L gives the alpha
    clamp ((L − 0.1) / 0.55, 0, 1) × its alpha, cropped to the pixels above 0.01; an image with
    none of those is returned whole (and invisible). */
juce::Image creamSilhouette (const juce::Image& drawing);

/** The console's cream. */
inline const juce::uint32 cream = 0xffefe4c9;

/** The small cream drawing of the playing cabinet beside the cabinet screen. It follows the
    text of its name source (a cabinet description), draws that cabinet with the cabinet
    picker's own tile at the device's pixel scale, keeps it as a cropped silhouette and shows it
    centred on whole device pixels. It ignores the mouse. Message thread only. */
class CabSketch : public juce::Component, public juce::Timer
{
public:
    /** A sketch for a product whose own cabinets are in the catalogue; it looks every 250 ms. */
    explicit CabSketch (const pallon::Panel::Catalogue& own);
    ~CabSketch() override;

    /** The playing cabinet's description; unset reads as none. */
    std::function<juce::String()> nameSource;

    /** Takes the name again; a new one drops the drawing and repaints. */
    void refresh();
    /** Draws the sketch for a device scale (clamped to 1 … 4). */
    void render (float scale);

    /** The cabinet's index in its catalogue; -1 when there is nothing to draw. */
    int index() const noexcept { return cabinet; }
    /** The name last taken. */
    const juce::String& name() const noexcept { return shownName; }
    /** The kept silhouette, null until rendered or without a cabinet. */
    const juce::Image& image() const noexcept { return sketch; }
    /** The device scale it was rendered at; 0 until rendered. */
    float renderedScale() const noexcept { return sketchScale; }
    /** Where paint puts the kept silhouette at a device scale, in component units. */
    juce::Rectangle<float> placeAt (float scale) const;

    void timerCallback() override { refresh(); }
    void paint (juce::Graphics&) override;

private:
    const pallon::Panel::Catalogue& own;
    juce::String shownName;
    int cabinet = -1;
    juce::Image sketch;
    float sketchScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSketch)
};
} // namespace halvor

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

// The posters of the console's web export: composed from the face and its scene, written as
// sprite sets and listed in the face document.
namespace face
{
class Console;

/** Composes and writes the pictures of one poster shot `name` and records it in the exporter's
    shots: the face photographed at scale 2 with the hidden parts hidden (between onShot (true)
    and onShot (false)), over the live frame when there is one, over the still, and alone with
    its window left clear, each as a sprite set at half quality 70. */
void writePosters (Console& console, const juce::File& folder, juce::Rectangle<float> window, const juce::Image& still,
                   const juce::Image& live, const std::vector<juce::Component*>& hidden, const juce::String& name);
/** A poster at the scale: opaque black, the scene stretched into the window times the scale,
    the face snapshot over it at its own size. */
juce::Image posterCanvas (float scale, juce::Rectangle<float> window, const juce::Image& face, const juce::Image& scene);
/** The document entry of a shot: its live files when the live frame was had, else its still's,
    then "still" and "hole". */
juce::var posterEntry (const juce::String& name, bool liveHad);
/** Fills the poster keys (when a main poster was shot) and "posters" of a face document from
    the shots taken. */
void fillPosterKeys (juce::DynamicObject& document, const std::map<juce::String, bool>& shots, int placeCount,
                     const juce::String& liveText);
} // namespace face

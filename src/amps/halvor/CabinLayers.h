#pragma once

#include "amps/halvor/Cabin.h"
#include "face/ToneModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// What lies between the Corvane cabin picture and the console's controls: the moving cabin art
// where the GPU view does not show it, the recessed sockets and plates the controls sit in,
// and the controls' labels, most of them as signs. Message thread only.
namespace halvor
{
/** The cabin layers' colours. */
namespace layerColours
{
inline constexpr juce::uint32 ink = 0xff120a05; ///< labels and signs on the lit enamel
inline constexpr juce::uint32 highlight = 0x66ffd2a0;
inline constexpr juce::uint32 shade = 0x99000000;
inline constexpr juce::uint32 plateShadow = 0x59000000;
inline constexpr juce::uint32 socketShadow = 0x8c000000;
inline constexpr juce::uint32 bodyDark = 0xff040302, bodyMiddle = 0xff0a0705, plateLow = 0xff1a110b, socketLow = 0xff22150d;
} // namespace layerColours

/** The height of every label of the layers. */
inline constexpr float layerFontHeight = 21.2265625f;

/** A control's name as its socket shows it: trimmed, the first character upper-cased and the
    rest lower-cased ("GAIN" and "gain" both give "Gain"). */
juce::String socketName (const juce::String& text);

/** A recessed round socket of the diameter centred on the point: its soft shadow, the body's
    gradient, a warm lower rim and a dark upper inner shade. */
void drawSocket (juce::Graphics& g, juce::Point<float> centre, float diameter);

/** A recessed plate: its shadow and body; a lying plate gets a warm lower lip and a dark upper
    edge along its straight part, a standing or round one rim and shade arcs at its ends. */
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area);

/** One line of text centred on the point, squeezed to the width limit when wider (never cut
    or ended with an ellipsis), over its shadow one unit lower: black at 60 % for a light
    colour, else the shadow colour (none when transparent), at the colour's alpha. */
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float widthLimit,
                float fontHeight, juce::Colour colour, bool bold, juce::Colour shadow);

/** The name's sign fitted into the area when it has one, else its text as a label at the
    area's centre within the width limit. */
void drawLabelOrSign (juce::Graphics& g, float fontHeight, juce::Colour shadow, const juce::String& name,
                      juce::Rectangle<float> area, float widthLimit, juce::Colour colour);

/** A transparent layer over the whole stage, in stage units, just above the cabin picture. */
class CabinLayers : public juce::Component
{
public:
    /** A tone knob's socket and the label above it. */
    struct Socket
    {
        juce::String name;
        juce::Point<float> centre;
        float diameter = 0.0f;
        float labelWidth = 0.0f;
    };

    /** Over the editor's cabin state and source; the sky check says whether the GPU view shows
        the cabin art (empty means it does not). */
    CabinLayers (const CabinState* state, CabinSource& source, std::function<bool()> skyCheck);

    /** The phaser sign's opacity: 0.4 for an amp without a phaser. */
    float phaserAlpha = 1.0f;

    /** One socket per knob of the tone model, their labels as wide as the knobs' spacing
        allows; repaints the whole layer. */
    void setSockets (const face::ToneModel& model);
    const std::vector<Socket>& sockets() const { return socketList; }
    /** Each socket's name and its label's area on the label line. */
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> labelAreas() const;

    void paint (juce::Graphics& g) override;

private:
    const CabinState* state;
    CabinSource& source;
    std::function<bool()> skyCheck;
    std::vector<Socket> socketList;
};
} // namespace halvor

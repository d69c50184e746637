#pragma once

#include "amps/ostrel/Skin.h"
#include "face/Picture.h"

#include <array>

namespace ostrel
{
/** The family's drawn dashboard on the 1672 x 941 stage: the art, the emblem, the engraved
    words, the sockets and key frame under the console's parts, and the live history marks and
    key names. Message thread only. */
class Dashboard : public face::Picture
{
public:
    explicit Dashboard (const Skin& skin);

    const Skin& skin;

    juce::Colour backdropColour() const override;
    /** The strip of the undo, redo and register keys, in stage units. */
    juce::Rectangle<float> historyBounds() const;
    juce::Rectangle<int> historyArea() const override;

    void paintArt (juce::Graphics& g, float scale) override;
    void paintArtOver (juce::Graphics& g, float scale) override;
    void paintLive (juce::Graphics& g) override;

    /** Engraves one word centred on the point in a box of the width, 28 units high; a glow above
        0 lays a soft glow under it, and the skin's shadow (when it has alpha) a copy 1.5 units
        lower. */
    void engrave (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float width, juce::Colour colour,
                  float glow, float size) const;
};

/** What a key painter draws: which key, and its state. */
struct KeyFace
{
    enum Kind
    {
        toggle,  ///< undo, redo and the registers
        console, ///< the console's eight keys
        turbo,
        learn,
        wiper
    };
    Kind kind = console;
    /** The console key's index (0 and 1 are the filter keys), or the wiper's (0 … 3). */
    int index = 0;
    bool down = false;
    bool lit = false;
    bool hovered = false;
    /** The name written on the key when the layout writes names on keys, and a wiper's word. */
    juce::String name;
    /** A searchlight key: 0 none, 1 the left beam, 2 the right. */
    int searchlight = 0;
};

/** The sign of the high-pass or low-pass key without the key: its glyph in the box the key's
    art (lit or not) takes in the bounds, or in the whole bounds without art. */
void paintFilterSign (juce::Graphics& g, juce::Rectangle<float> bounds, const Skin& skin, bool highPass, bool lit);

/** Draws a key of the dashboard in its bounds (stage units), its art fitted keeping its aspect. */
void paintKey (juce::Graphics& g, juce::Rectangle<float> bounds, const Skin& skin, const KeyFace& key);
} // namespace ostrel

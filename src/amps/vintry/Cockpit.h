#pragma once

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/Layout.h"
#include "face/Picture.h"

namespace vintry
{
/** The Vintry console's picture: the cockpit art over the whole stage with the two miniature
    corner slots, the badge on its panel and the panel texts (cached), the knob sockets and
    their curve glyphs (cached over the art), and live the history lights, register letters and
    key labels. Drawn from the art set it is given, which must outlive it. Message thread only. */
class Cockpit : public face::Picture
{
public:
    explicit Cockpit (const CockpitArt& art = cockpitArt());

    /** Lilac at alpha 191. */
    juce::Colour backdropColour() const override;
    void paintArt (juce::Graphics& g, float scale) override;
    void paintArtOver (juce::Graphics& g, float scale) override;
    void paintLive (juce::Graphics& g) override;
    /** The strip of the undo and redo buttons and the four registers. */
    juce::Rectangle<int> historyArea() const override;

    /** One fixed panel text: its words, colour, size, kerning and rectangle. */
    struct PanelText
    {
        const char* text;
        juce::Colour colour;
        float size, kerning;
        juce::Rectangle<float> area;
    };
    /** The eight texts written on the panel, in the order they are drawn. */
    static const std::array<PanelText, 8>& panelTexts();

private:
    const CockpitArt& art;
};

/** A miniature of the art's input fader slot at 0.3 of its size in a corner slot's turned
    frame; nothing without the cockpit art. */
void paintCornerSlot (juce::Graphics& g, const juce::Image& cockpit, const layout::CornerSlot& slot);

/** A history lamp at x, drawn only when lit: an orange bar with its glow. */
void paintLamp (juce::Graphics& g, float x, bool lit);

/** The HIGHPASS and LOWPASS keys' face: a capsule, lit and glowing as the key, with its knee
    glyph lowered 0.7 when lit; the HIGHPASS key's glyph is the mirrored one. */
void paintFilterKey (juce::Graphics& g, juce::Rectangle<float> area, bool lit, float glow, bool mirrored);

/** A filter key of that size for the web export: a transparent picture of round(2 w) x
    round(2 h) pixels with paintFilterKey drawn at scale 2, lit and glowing fully when on,
    neither when off, the glyph mirrored for the HIGHPASS key; null for an empty size. */
juce::Image filterKeyPicture (juce::Point<float> size, bool on, bool highPass);
} // namespace vintry

// The still layer's cache: what it draws matches the layer painted straight onto the
// component, at one and at two pixels a point; it paints the layer once while the size and the
// scale stay, and again when either changes or it was cleared.

#include "face/LayerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Edges, a radial gradient and thin lines on a rounded panel whose corners let what lies
// under it show through.
void paintLayer (juce::Graphics& g, int w, int h)
{
    juce::Path panel;
    panel.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 9.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30405a), (float) w / 2.0f, (float) h / 3.0f,
                                             juce::Colour (0xc0101018), 0.0f, (float) h, true));
    g.fillPath (panel);
    g.setColour (juce::Colour (0x33b9a6ff));
    for (int x = 7; x < w; x += 13)
        g.fillRect (juce::Rectangle<float> ((float) x + 0.3f, 4.0f, 1.0f, (float) h - 8.0f));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawEllipse (10.5f, 10.5f, 20.0f, 14.0f, 1.5f);
}

struct Panel : juce::Component
{
    face::LayerCache cache;
    bool direct = false;
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff7a2010)); // what lies under the layer
        if (direct)
            paintLayer (g, getWidth(), getHeight());
        else
            cache.draw (g, getWidth(), getHeight(), [this] (juce::Graphics& layer) { paintLayer (layer, getWidth(), getHeight()); });
    }
    juce::Image shot (float scale) { return createComponentSnapshot (getLocalBounds(), true, scale); }
};

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    EXPECT_EQ (a.getBounds(), b.getBounds());
    int most = 0;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            most = std::max ({ most, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                               std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return most;
}

TEST (LayerCache, DrawsWhatTheLayerPaintsAndPaintsItOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Panel panel;
    struct Case
    {
        int w, h;
        float scale;
    };
    int paints = 0;
    for (const auto& c : { Case { 120, 60, 1.0f }, Case { 120, 60, 2.0f }, Case { 80, 50, 2.0f }, Case { 80, 50, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at scale " + juce::String (c.scale));
        panel.setSize (c.w, c.h);
        panel.direct = true;
        const auto reference = panel.shot (c.scale);
        panel.direct = false;
        const auto first = panel.shot (c.scale);
        EXPECT_EQ (panel.cache.paints(), ++paints) << "a new size or scale paints the layer again";
        EXPECT_LE (largestDifference (first, reference), 2) << "the layer as painted straight onto the component";
        const auto second = panel.shot (c.scale);
        EXPECT_EQ (panel.cache.paints(), paints) << "the same size and scale paint nothing again";
        EXPECT_EQ (largestDifference (second, first), 0);
    }
    panel.cache.clear();
    panel.shot (1.0f);
    EXPECT_EQ (panel.cache.paints(), paints + 1) << "a cleared cache paints again";
}
} // namespace

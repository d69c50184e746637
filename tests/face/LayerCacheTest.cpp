// The still layer's cache: what it draws matches the layer painted straight onto the
// component, at one and at two pixels a point; it paints the layer once while the size and the
// scale stay, and again when either changes or it was cleared. Its copies of the covered parts
// and its skipping of the empty ones give the same pixels as JUCE's blend of the whole picture.

#include "face/LayerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A layer with empty margins, an opaque body whose rounded corners and soft edge blend, a
// see-through band, text and loose marks in the empty part.
void paintMixedLayer (juce::Graphics& g, int w, int h)
{
    const auto fw = (float) w, fh = (float) h;
    g.setColour (juce::Colour (0xff202434));
    g.fillRoundedRectangle (6.0f, 5.0f, fw * 0.6f, fh - 10.0f, 7.0f);
    g.setColour (juce::Colour (0x80ff8a3d));
    g.fillRect (juce::Rectangle<float> (10.0f, fh * 0.4f, fw - 14.0f, 6.5f));
    g.setColour (juce::Colour (0xffece9f6));
    g.setFont (juce::Font (11.0f));
    g.drawText ("-12 dB", juce::Rectangle<float> (12.0f, 8.0f, 60.0f, 12.0f), juce::Justification::left, false);
    g.setColour (juce::Colour (0xff9778ff));
    for (float x = fw * 0.7f; x < fw - 4.0f; x += 3.3f)
        g.drawLine (x, fh * 0.2f, x + 0.6f, fh * 0.8f, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (fw * 0.64f, 6.5f, 9.0f, 9.0f, 1.2f);
}

// What lies under the layer changes from pixel to pixel, so a copy from the wrong place shows.
void paintUnder (juce::Graphics& g, int w, int h)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7a2010), 0.0f, 0.0f, juce::Colour (0xff1060a0), (float) w,
                                             (float) h, false));
    g.fillAll();
}

struct MixedPanel : juce::Component
{
    face::LayerCache cache;
    // Reference: the layer painted into a picture here and blended whole, as before.
    bool whole = false;
    juce::Rectangle<int> clip;
    void paint (juce::Graphics& g) override
    {
        paintUnder (g, getWidth(), getHeight());
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        if (whole)
        {
            const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
            juce::Image picture (juce::Image::ARGB, (int) std::ceil ((float) getWidth() * s), (int) std::ceil ((float) getHeight() * s), true);
            {
                juce::Graphics layer (picture);
                layer.addTransform (juce::AffineTransform::scale (s));
                paintMixedLayer (layer, getWidth(), getHeight());
            }
            g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / s));
        }
        else
            cache.draw (g, getWidth(), getHeight(), [this] (juce::Graphics& layer) { paintMixedLayer (layer, getWidth(), getHeight()); });
    }
};

TEST (LayerCache, CopiesTheCoveredPartsAndSkipsTheEmptyOnesWithTheBlendsPixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    MixedPanel panel;
    parent.setSize (260, 120);
    parent.addAndMakeVisible (panel);
    struct Case
    {
        juce::Rectangle<int> bounds, clip;
        float scale;
    };
    for (const auto& c : { Case { { 7, 5, 170, 64 }, {}, 1.0f }, Case { { 7, 5, 170, 64 }, {}, 2.0f },
                           Case { { 13, 9, 151, 77 }, { 20, 11, 90, 30 }, 1.0f }, Case { { 13, 9, 151, 77 }, { 21, 11, 91, 33 }, 2.0f },
                           Case { { 3, 4, 120, 50 }, {}, 1.5f } })
    {
        SCOPED_TRACE (c.bounds.toString() + " clipped to " + c.clip.toString() + " at scale " + juce::String (c.scale));
        panel.setBounds (c.bounds);
        panel.clip = c.clip;
        panel.whole = true;
        const auto reference = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        panel.whole = false;
        const auto cached = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        EXPECT_EQ (largestDifference (cached, reference), 0);
        const auto again = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        EXPECT_EQ (largestDifference (again, reference), 0) << "drawn from the kept picture";
    }

    // The areas, read against the picture itself: apart, and every inked pixel in one of them;
    // the opaque one holds only fully covered pixels and the body's middle; the empty margin in neither.
    panel.setBounds (0, 0, 170, 64);
    panel.clip = {};
    panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    juce::Image picture (juce::Image::ARGB, 170, 64, true);
    {
        juce::Graphics layer (picture);
        paintMixedLayer (layer, 170, 64);
    }
    const auto& opaque = panel.cache.opaqueArea();
    const auto& blended = panel.cache.blendArea();
    int inked = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 170; ++x)
        {
            const bool inOpaque = opaque.containsPoint ({ x, y }), inBlended = blended.containsPoint ({ x, y });
            const auto p = picture.getPixelAt (x, y);
            ASSERT_FALSE (inOpaque && inBlended) << x << ", " << y;
            if (p.getARGB() != 0)
            {
                ++inked;
                ASSERT_TRUE (inOpaque || inBlended) << "inked " << x << ", " << y;
            }
            if (inOpaque)
            {
                ASSERT_EQ (p.getAlpha(), 255) << x << ", " << y;
            }
        }
    EXPECT_GT (inked, 0);
    EXPECT_TRUE (opaque.containsRectangle ({ 20, 25, 60, 10 }));
    EXPECT_FALSE (opaque.containsPoint ({ 6, 5 })) << "the rounded corner is no copy";
    EXPECT_FALSE (blended.containsPoint ({ 2, 30 }) || opaque.containsPoint ({ 2, 30 })) << "the empty margin";
}
} // namespace

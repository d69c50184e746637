// A parent that skips painting under its children's covered parts: the same pixels as painting
// everything, at whole and fractional pixel scales, through a resize and with a child dimmed;
// and the part is really left out of the parent's clip only where the child's copy replaces it.
// The same for a view that skips what a sibling laid over it covers.

#include "face/Covering.h"
#include "face/LayerCache.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
constexpr qmtest::GoldenTolerance exact { 0, 0.0 };

// An opaque rounded body whose corners and see-through band blend over what lies under it.
void paintBody (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colour (0xff202434));
    g.fillRoundedRectangle (3.0f, 2.0f, (float) w - 6.0f, (float) h - 4.0f, 7.0f);
    g.setColour (juce::Colour (0x80ff8a3d));
    g.fillRect (juce::Rectangle<float> (0.0f, (float) h * 0.4f, (float) w, 5.5f));
}

struct Child : juce::Component, face::CoversBelow
{
    face::LayerCache cache;
    void paint (juce::Graphics& g) override
    {
        cache.draw (g, getWidth(), getHeight(), [this] (juce::Graphics& layer) { paintBody (layer, getWidth(), getHeight()); });
        g.setColour (juce::Colours::white.withAlpha (0.6f)); // a live trace over the picture
        g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 1.3f);
    }
    juce::RectangleList<int> coveredArea (float pixelScale) const override
    {
        return cache.coveredArea (getWidth(), getHeight(), pixelScale);
    }
};

struct Parent : juce::Component
{
    Child child;
    bool skip = true;
    // Whether the parent's paint could still reach the middle of the child's body.
    bool reachedMiddle = false;
    Parent()
    {
        addAndMakeVisible (child);
    }
    void paint (juce::Graphics& g) override
    {
        if (skip)
            face::skipCoveredChildren (g, *this);
        reachedMiddle = g.clipRegionIntersects (juce::Rectangle<int> (1, 1).withCentre (child.getBounds().getCentre()));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7a2010), 0.0f, 0.0f, juce::Colour (0xff1060a0),
                                                 (float) getWidth(), (float) getHeight(), false));
        g.fillAll();
    }
};

TEST (Covering, TheParentSkipsOnlyWhatTheChildsCopyReplacesWithTheSamePixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Parent parent;
    parent.setSize (200, 110);
    struct Case
    {
        juce::Rectangle<int> bounds;
        float scale, alpha;
        bool skipped; // whether the middle of the body is left out of the parent's clip
    };
    for (const auto& c : { Case { { 11, 7, 150, 80 }, 1.0f, 1.0f, true }, Case { { 11, 7, 150, 80 }, 2.0f, 1.0f, true },
                           Case { { 14, 9, 121, 67 }, 1.0f, 1.0f, true }, Case { { 14, 9, 121, 67 }, 1.5f, 1.0f, false },
                           Case { { 14, 9, 121, 67 }, 1.0f, 0.5f, false } })
    {
        SCOPED_TRACE (c.bounds.toString() + " at scale " + juce::String (c.scale) + ", alpha " + juce::String (c.alpha));
        parent.child.setBounds (c.bounds);
        parent.child.setAlpha (c.alpha);
        // The first paint at a new size or scale paints the picture: nothing is known to be
        // covered before it, so the parent paints everything.
        parent.skip = true;
        const auto first = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        EXPECT_TRUE (parent.reachedMiddle);
        parent.skip = false;
        const auto reference = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        parent.skip = true;
        const auto skipping = parent.createComponentSnapshot (parent.getLocalBounds(), true, c.scale);
        // JUCE answers clip questions under a scale by the clip's bounds only: asked at one.
        if (c.scale == 1.0f)
        {
            EXPECT_EQ (parent.reachedMiddle, ! c.skipped);
        }
        const bool middleCovered = parent.child.coveredArea (c.scale).containsPoint (parent.child.getLocalBounds().getCentre());
        EXPECT_EQ (middleCovered && c.alpha == 1.0f, c.skipped);
        EXPECT_TRUE (qmtest::sameWithin (skipping, reference, exact));
        EXPECT_TRUE (qmtest::sameWithin (first, reference, exact));
    }

    // The covered part lies inside the body and off its blended corners and band.
    parent.child.setAlpha (1.0f);
    parent.child.setBounds (0, 0, 150, 80);
    parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
    const auto covered = parent.child.coveredArea (1.0f);
    EXPECT_TRUE (covered.containsRectangle ({ 20, 10, 100, 15 }));
    EXPECT_FALSE (covered.containsPoint ({ 3, 2 })) << "a rounded corner";
    EXPECT_FALSE (covered.containsPoint ({ 1, 34 })) << "the see-through band beside the body";
    EXPECT_FALSE (covered.containsPoint ({ 1, 40 })) << "the empty margin";
    EXPECT_TRUE (parent.child.coveredArea (2.0f).isEmpty()) << "painted at another scale";
    parent.child.setVisible (false);
    parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (parent.reachedMiddle) << "a hidden child covers nothing";
}

// A live view under a drawing laid over it, both children of one panel.
struct Underneath : juce::Component
{
    const juce::Component* over = nullptr;
    bool skip = true;
    bool reachedMiddle = false;
    void paint (juce::Graphics& g) override
    {
        if (skip)
            face::skipCoveredSiblingsAbove (g, *this);
        const auto middle = over->getBounds().getCentre() - getPosition();
        reachedMiddle = g.clipRegionIntersects (juce::Rectangle<int> (1, 1).withCentre (middle));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff10a060), 0.0f, 0.0f, juce::Colour (0xff601090),
                                                 (float) getWidth(), (float) getHeight(), false));
        g.fillAll();
    }
};

TEST (Covering, AViewSkipsWhatASiblingLaidOverItCoversWithTheSamePixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component panel;
    Underneath view;
    Child drawing;
    panel.setSize (220, 120);
    panel.addAndMakeVisible (view);
    panel.addAndMakeVisible (drawing);
    view.over = &drawing;
    view.setBounds (6, 5, 200, 100);
    drawing.setBounds (40, 20, 120, 70);
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        panel.createComponentSnapshot (panel.getLocalBounds(), true, scale); // paints the picture
        view.skip = false;
        const auto reference = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        view.skip = true;
        const auto skipping = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        EXPECT_TRUE (qmtest::sameWithin (skipping, reference, exact));
        if (scale == 1.0f)
        {
            EXPECT_FALSE (view.reachedMiddle);
        }
    }
    // Laid under the view instead, the drawing is painted first and covers nothing of it.
    drawing.toBack();
    view.skip = false;
    const auto reference = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    view.skip = true;
    const auto skipping = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (view.reachedMiddle);
    EXPECT_TRUE (qmtest::sameWithin (skipping, reference, exact));
}
} // namespace

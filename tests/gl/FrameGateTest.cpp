// The frame gate: the parts' repaint requests held until the frame and handed to the editor as
// the areas asked (overlapping ones merged, apart ones apart), read where the framework hands
// them over (the repaint log); the gated parts' pictures as pixels of the editor's snapshot.

#include "gl/FrameGate.h"

#include "support/JuceFixtures.h"
#include "support/ui/RepaintLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
struct Fill : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour = juce::Colours::red;
};

// An editor 200 x 100 with a leaf part and a panel holding a leaf of its own.
struct Editor
{
    Editor()
    {
        editor.setBounds (0, 0, 200, 100);
        editor.setVisible (true); // an invisible component asks for no repaints
        editor.addAndMakeVisible (leaf);
        editor.addAndMakeVisible (panel);
        panel.addAndMakeVisible (inner);
        leaf.setBounds (10, 10, 50, 20);
        panel.setBounds (100, 10, 80, 60);
        inner.setBounds (5, 5, 10, 10);
        log = &qmtest::RepaintLog::on (editor);
    }
    /** Gates the editor's parts, past the repaint that installing the gate asks for. */
    void gate (scenery::FrameGate& g)
    {
        g.gateChildrenOf (editor);
        g.flush();
        log->clear();
    }
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    Fill leaf, panel, inner;
    qmtest::RepaintLog* log = nullptr;
};

TEST (FrameGate, HoldsEachPartsRequestsUntilTheFrameAndHandsOnTheAreasAsked)
{
    Editor e;
    scenery::FrameGate gate;
    e.gate (gate);

    e.leaf.repaint();
    e.leaf.repaint (0, 0, 5, 5);
    e.inner.repaint(); // a child's request is its gated parent's
    e.panel.repaint (1, 1, 2, 2);
    e.panel.repaint (70, 50, 40, 40); // partly outside the panel: only its inside is drawn
    EXPECT_EQ (e.log->count(), 0);
    EXPECT_TRUE (gate.holdsRequests());

    gate.flush();
    // The leaf's second request lies inside its first; the panel's three lie apart, and their
    // union (101, 11, 79, 59) would repaint the whole panel.
    auto areas = e.log->areas;
    const auto order = [] (juce::Rectangle<int> a, juce::Rectangle<int> b) {
        return std::make_tuple (a.getY(), a.getX()) < std::make_tuple (b.getY(), b.getX());
    };
    std::sort (areas.begin(), areas.end(), order);
    const std::vector<juce::Rectangle<int>> expected { { 10, 10, 50, 20 }, { 101, 11, 2, 2 }, { 105, 15, 10, 10 }, { 170, 60, 10, 10 } };
    EXPECT_EQ (areas, expected);
    EXPECT_FALSE (gate.holdsRequests());

    e.log->clear();
    gate.flush(); // nothing asked since: no frame
    EXPECT_EQ (e.log->count(), 0);
}

TEST (FrameGate, GatedPartsPaintAsBefore)
{
    Editor e;
    e.panel.setAlpha (0.5f);
    scenery::FrameGate gate;
    e.gate (gate);
    e.leaf.colour = juce::Colours::blue;
    e.leaf.repaint();
    const auto shot = e.editor.createComponentSnapshot (e.editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (30, 20), juce::Colours::blue) << "the part's current picture";
    // Half-transparent panel over nothing: its red at half alpha; its child drawn inside it.
    const auto p = shot.getPixelAt (150, 50), q = shot.getPixelAt (110, 20);
    EXPECT_NEAR (p.getAlpha(), 128, 2);
    EXPECT_EQ (p.getRed(), 255);
    EXPECT_NEAR (q.getAlpha(), 128, 2);
}

TEST (FrameGate, LetsRequestsThroughOnceReleasedOrGone)
{
    Editor e;
    {
        scenery::FrameGate gate;
        e.gate (gate);
        e.leaf.repaint (0, 0, 5, 5);
        gate.release(); // what was held goes on first
        ASSERT_FALSE (e.log->areas.empty());
        EXPECT_EQ (e.log->areas.front(), juce::Rectangle<int> (10, 10, 5, 5));
        EXPECT_EQ (e.leaf.getCachedComponentImage(), nullptr);
        e.log->clear();
        e.leaf.repaint();
        EXPECT_EQ (e.log->areas, (std::vector<juce::Rectangle<int>> { { 10, 10, 50, 20 } }));
        e.gate (gate);
    }
    // The gate went before its parts: their requests pass straight on.
    e.inner.repaint();
    EXPECT_EQ (e.log->areas, (std::vector<juce::Rectangle<int>> { { 105, 15, 10, 10 } }));
}

TEST (FrameGate, LeavesPartsWithImagesOfTheirOwnAndOutlivesDeletedParts)
{
    Editor e;
    e.leaf.setBufferedToImage (true);
    auto* own = e.leaf.getCachedComponentImage();
    auto late = std::make_unique<Fill>();
    e.editor.addAndMakeVisible (*late);
    late->setBounds (0, 80, 20, 20);
    scenery::FrameGate gate;
    e.gate (gate);
    EXPECT_EQ (e.leaf.getCachedComponentImage(), own);
    late->repaint();
    late.reset(); // deleted while its request is held
    e.log->clear();
    gate.flush();
    EXPECT_EQ (e.log->count(), 0);
}

TEST (FrameGate, ItsTimerHandsOnTheHeldRequests)
{
    Editor e;
    scenery::FrameGate gate;
    gate.frameRate = [] { return 30; };
    e.gate (gate);
    e.leaf.repaint();
    EXPECT_EQ (e.log->count(), 0);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.log->count() > 0; }, 5000));
    EXPECT_EQ (e.log->areas, (std::vector<juce::Rectangle<int>> { { 10, 10, 50, 20 } }));
    EXPECT_FALSE (gate.holdsRequests());
}
} // namespace

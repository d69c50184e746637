// The text-layout check's own tests: a planted overlap and a planted cut are found and named,
// and what is legible (texts side by side, a text with its shadow, a text under an opaque
// panel) passes. Boxes are checked against the glyph outlines placed by hand.

#include "support/ui/TextRuns.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** A component that paints what it is told, named for the messages. */
struct Painter : juce::Component
{
    Painter (const juce::String& name, std::function<void (juce::Graphics&)> draw) : painting (std::move (draw))
    {
        setName (name);
    }
    void paint (juce::Graphics& g) override { painting (g); }
    std::function<void (juce::Graphics&)> painting;
};

// Made on use, not at load: a font made before main() outlives JUCE's typeface cache.
juce::Font font() { return juce::Font (20.0f); }

void text (juce::Graphics& g, const juce::String& s, int x, int y, int w = 120)
{
    g.setColour (juce::Colours::white);
    g.setFont (font());
    g.drawText (s, x, y, w, 24, juce::Justification::centredLeft, false);
}

/** The ink of the line drawn at (x, y) by text(), from the glyph outlines. */
juce::Rectangle<float> inkOf (const juce::String& s, float x, float y)
{
    juce::GlyphArrangement glyphs;
    const auto f = font();
    glyphs.addLineOfText (f, s, x, y + 12.0f + (f.getAscent() - f.getDescent()) / 2.0f);
    juce::Path p;
    glyphs.createPath (p);
    return p.getBounds();
}

struct Face : juce::Component
{
    Face() { setSize (400, 200); }
};

TEST (TextCollisions, APlantedOverlapIsFoundWithBothTextsAndTheirComponents)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Face face;
    Painter left ("left", [] (juce::Graphics& g) { text (g, "REVERB", 0, 0); });
    Painter right ("right", [] (juce::Graphics& g) { text (g, "DELAY", 0, 0); });
    face.addAndMakeVisible (left);
    face.addAndMakeVisible (right);
    left.setBounds (20, 40, 120, 24);
    right.setBounds (60, 40, 120, 24); // "DELAY" starts inside "REVERB"

    const auto runs = qmtest::textRuns (face);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].text, "REVERB");
    EXPECT_EQ (runs[1].text, "DELAY");
    const auto ink = inkOf ("REVERB", 20.0f, 40.0f);
    EXPECT_NEAR (runs[0].box.getX(), ink.getX(), 0.5f);
    EXPECT_NEAR (runs[0].box.getRight(), ink.getRight(), 0.5f);
    EXPECT_NEAR (runs[0].box.getY(), ink.getY(), 0.5f);
    EXPECT_EQ (runs[0].owner, juce::Rectangle<float> (20, 40, 120, 24));

    const auto found = qmtest::textCollisions (runs);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].kind, qmtest::TextCollision::overlap);
    EXPECT_TRUE (found[0].message.contains ("\"REVERB\"")) << found[0].message;
    EXPECT_TRUE (found[0].message.contains ("\"DELAY\"")) << found[0].message;
    EXPECT_TRUE (found[0].message.contains ("Face / Painter \"left\"")) << found[0].message;
    EXPECT_TRUE (found[0].message.contains ("Face / Painter \"right\"")) << found[0].message;

    // Moved clear of each other, and only just touching, they pass.
    right.setBounds (20 + (int) std::ceil (ink.getWidth()) + 1, 40, 120, 24);
    EXPECT_TRUE (qmtest::legible (face));
    // Two draws in one paint count as two texts as well.
    right.setVisible (false);
    left.painting = [] (juce::Graphics& g) {
        text (g, "-50", 0, 0);
        text (g, "-25", 12, 0);
    };
    EXPECT_FALSE (qmtest::legible (face));
}

TEST (TextCollisions, APlantedCutIsFoundAgainstTheClipAndTheComponent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Face face;
    // Wider than its component: the framework's clip cuts it.
    Painter narrow ("narrow", [] (juce::Graphics& g) { text (g, "4X12 SELFISH", 0, 0, 300); });
    face.addAndMakeVisible (narrow);
    narrow.setBounds (20, 40, 60, 24);
    auto found = qmtest::textCollisions (qmtest::textRuns (face));
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].kind, qmtest::TextCollision::cutByClip);
    EXPECT_TRUE (found[0].message.contains ("\"4X12 SELFISH\"")) << found[0].message;
    EXPECT_TRUE (found[0].message.contains ("Painter \"narrow\"")) << found[0].message;

    // Unclipped, it shows past its component: still cut by the component's bounds.
    narrow.setPaintingIsUnclipped (true);
    found = qmtest::textCollisions (qmtest::textRuns (face));
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].kind, qmtest::TextCollision::cutByComponent);

    // Cut at the bottom by its own clip, on a face scaled as a whole.
    narrow.setPaintingIsUnclipped (false);
    narrow.setBounds (20, 40, 200, 24);
    narrow.painting = [] (juce::Graphics& g) {
        g.reduceClipRegion (0, 0, 200, 10);
        text (g, "FOLDERS", 0, 0);
    };
    narrow.setTransform (juce::AffineTransform::scale (1.5f));
    const auto runs = qmtest::textRuns (face);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_NEAR (runs[0].clip.getBottom(), 1.5f * 50.0f, 0.01f);
    EXPECT_NEAR (runs[0].box.getX(), 1.5f * inkOf ("FOLDERS", 20.0f, 40.0f).getX(), 0.75f);
    found = qmtest::textCollisions (runs);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].kind, qmtest::TextCollision::cutByClip);

    // With room, it passes.
    narrow.painting = [] (juce::Graphics& g) { text (g, "FOLDERS", 0, 0); };
    EXPECT_TRUE (qmtest::legible (face));
}

TEST (TextCollisions, ShadowsPanelsAndHiddenTextsAreNotCollisions)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Face face;
    // A text with its highlight a pixel above and its shadow a pixel below is one text.
    Painter engraved ("engraved", [] (juce::Graphics& g) {
        text (g, "GAIN", 0, -1);
        text (g, "GAIN", 0, 1);
        text (g, "GAIN", 0, 0);
    });
    face.addAndMakeVisible (engraved);
    engraved.setBounds (20, 40, 120, 30);
    EXPECT_TRUE (qmtest::legible (face));

    // Texts under an opaque panel do not show; the panel's own texts are checked.
    Painter under ("under", [] (juce::Graphics& g) { text (g, "BASS", 0, 0); });
    face.addAndMakeVisible (under);
    under.setBounds (40, 100, 120, 24);
    Painter panel ("panel", [] (juce::Graphics& g) {
        g.fillAll (juce::Colours::darkgrey);
        text (g, "SETUP", 10, 40);
    });
    panel.setOpaque (true);
    face.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 400, 200);
    const auto runs = qmtest::textRuns (face);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].text, "SETUP");

    // Nor under a panel that is not marked opaque but paints itself over them.
    panel.setOpaque (false);
    EXPECT_EQ (qmtest::textRuns (face).size(), 1u);
    // A see-through panel leaves them showing, and its text is then over theirs.
    panel.painting = [] (juce::Graphics& g) {
        g.fillAll (juce::Colours::darkgrey.withAlpha (0.5f));
        text (g, "SETUP", 30, 100);
    };
    EXPECT_FALSE (qmtest::legible (face));
}
} // namespace

// The picture base: its art cache, what invalidates it, the repaints its setters ask for, the
// clicks it lets through, the stage export and the history glyph.

#include "face/Picture.h"

#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
// Records each call of the picture's painting slots, in order.
class CountingPicture : public face::Picture
{
public:
    // The size is that of the stage, so one unit of the component is one unit of the art.
    CountingPicture() { setBounds (0, 0, stageWidth, stageHeight); }

    void paintArt (juce::Graphics& g, float scale) override
    {
        calls.push_back ("art");
        artScales.push_back (scale);
        // The flag is and-ed in, so a single call with paintingArt clear leaves it false for the
        // rest of the test, whatever later calls see.
        artSawFlag = artSawFlag && paintingArt;
        g.fillAll (juce::Colours::darkslateblue);
        g.setColour (juce::Colours::orange);
        // A block with known edges on a plain ground, in stage units; the pixel tests below work
        // out from it where the art must land.
        g.fillRect (100, 100, 200, 100);
    }
    void paintArtOver (juce::Graphics&, float) override
    {
        calls.push_back ("over");
        flagOutsideArt = flagOutsideArt && ! paintingArt;
    }
    void paintLive (juce::Graphics&) override
    {
        calls.push_back ("live");
        flagOutsideArt = flagOutsideArt && ! paintingArt;
    }
    // With no area set, the answer is the base's own, so the one class serves for testing both a
    // narrow history area and the default.
    juce::Rectangle<int> historyArea() const override { return area.value_or (Picture::historyArea()); }
    // A test changes the field to announce new art; the picture learns of it when it next paints.
    int artRevision() const override { return revision; }

    int cacheWidth() const { return cache.getWidth(); }
    int cacheHeight() const { return cache.getHeight(); }
    bool cached() const { return cache.isValid(); }

    std::vector<std::string> calls;
    std::vector<float> artScales;
    bool artSawFlag = true;
    bool flagOutsideArt = true;
    int revision = 0;
    std::optional<juce::Rectangle<int>> area;
};

// A software renderer that counts the images drawn through it: the cache blit.
class BlitCounter : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // Counts and passes the call on, so the pixels come out as they would without the counter.
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        ++blits;
        LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }
    int blits = 0;
};

// Paints the picture as a screen of the given pixel scale would (a window of the stage's
// size at that scale); returns the number of blits.
int paintAt (face::Picture& picture, float scale, juce::Rectangle<int> clip = { 0, 0, 1672, 941 })
{
    // The image holds only the top left 200 by 120 units of the stage; the cache must have the
    // stage's full size all the same. Rounding up keeps a fractional scale covered: 200 * 2.0005 =
    // 400.1 gives 401 px.
    juce::Image screen (juce::Image::ARGB, (int) std::ceil (200 * scale), (int) std::ceil (120 * scale), true);
    BlitCounter renderer (screen);
    juce::Graphics g (renderer);
    // The scale reaches the picture only as the context's transform, which is set before the clip,
    // so the clip is in stage units.
    g.addTransform (juce::AffineTransform::scale (scale));
    // An empty rectangle stands for a context with nothing left to paint, made by excluding the
    // whole stage.
    if (clip.isEmpty())
        g.excludeClipRegion ({ 0, 0, 1672, 941 });
    else
        g.reduceClipRegion (clip);
    picture.paint (g);
    return renderer.blits;
}

TEST (Picture, ArtIsPaintedOncePerScaleAndRevision)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CountingPicture picture;

    EXPECT_EQ (paintAt (picture, 2.0f), 1);
    EXPECT_EQ (picture.calls, (std::vector<std::string> { "art", "over", "live" }));
    EXPECT_EQ (picture.artScales, std::vector<float> { 2.0f });
    // The stage's 1672 by 941 units at scale 2.
    EXPECT_EQ (picture.cacheWidth(), 3344);
    EXPECT_EQ (picture.cacheHeight(), 1882);
    EXPECT_TRUE (picture.artSawFlag) << "paintingArt is set inside paintArt";
    EXPECT_TRUE (picture.flagOutsideArt) << "and clear outside it";
    EXPECT_FALSE (picture.paintingArt);

    // The order of the rows matters, as each starts from the cache that the row before left. A
    // step from 2.0 to 2.0005 must count as the same scale, a step to 1.5 must not, and a changed
    // revision must bring new art at an unchanged scale.
    const struct
    {
        const char* what;
        float scale;
        int revision;
        bool paintsArt;
    } steps[] = {
        { "the same scale", 2.0f, 0, false },
        { "a screen of scale 2.0005", 2.0005f, 0, false },
        { "a screen of scale 1.5", 1.5f, 0, true },
        { "1.5 again", 1.5f, 0, false },
        { "a new art revision", 1.5f, 7, true },
        { "the same revision", 1.5f, 7, false },
    };
    for (const auto& s : steps)
    {
        // The calls are cleared for each row, so the list compared below belongs to this paint
        // alone. The single blit is expected whether or not the art was painted again.
        picture.calls.clear();
        picture.revision = s.revision;
        EXPECT_EQ (paintAt (picture, s.scale), 1) << s.what;
        const std::vector<std::string> expected = s.paintsArt ? std::vector<std::string> { "art", "over", "live" }
                                                              : std::vector<std::string> { "live" };
        EXPECT_EQ (picture.calls, expected) << s.what;
    }
    // 1672 * 1.5 = 2508, and 941 * 1.5 = 1411.5 becomes 1412.
    EXPECT_EQ (picture.cacheWidth(), 2508);
    EXPECT_EQ (picture.cacheHeight(), 1412);

    picture.calls.clear();
    EXPECT_EQ (paintAt (picture, 1.5f, {}), 0) << "an empty clip skips the blit";
    EXPECT_EQ (picture.calls, std::vector<std::string> { "live" }) << "but the live parts still run";
}

TEST (Picture, CachedArtLandsOnTheScreenAtItsPixelScale)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CountingPicture picture;
    juce::Image screen (juce::Image::ARGB, 800, 500, true);
    {
        // The inner block ends the graphics context before the pixels are read.
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        picture.paint (g);
    }
    // The orange rectangle of the art at (100, 100, 200, 100) units covers (200, 200, 400, 200) px.
    EXPECT_TRUE (qmtest::colourNear (screen, 201, 201, juce::Colours::orange, 2));
    // The samples sit about 2 px to either side of the edges: (598, 398) is just inside the far
    // corner at (600, 400), while x = 197 and x = 602 are just outside the sides at 200 and 600.
    // An offset or a wrong scale would miss them.
    EXPECT_TRUE (qmtest::colourNear (screen, 598, 398, juce::Colours::orange, 2));
    EXPECT_TRUE (qmtest::colourNear (screen, 197, 300, juce::Colours::darkslateblue, 2));
    EXPECT_TRUE (qmtest::colourNear (screen, 602, 300, juce::Colours::darkslateblue, 2));
    qmtest::saveShot (screen, "cached-art-scale2");
}

TEST (Picture, HistoryAndToneModelRepaintOnlyWhatChanged)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CountingPicture picture;
    // An area smaller than the picture, so a repaint of the history alone can be told from one of
    // the whole.
    picture.area = juce::Rectangle<int> (586, 12, 489, 72);
    // JUCE drops the repaints of an invisible component, so without this the log would stay empty.
    picture.setVisible (true);
    auto* dirty = &qmtest::RepaintLog::on (picture);

    picture.setHistory (false, false, 0);
    EXPECT_TRUE (dirty->areas.empty() && dirty->wholes == 0) << "unchanged values ask no repaint";

    // Each row differs from the state before it in exactly one value, starting from false, false,
    // 0. So each of the three arguments is shown to cause a repaint by itself.
    const struct
    {
        bool undo, redo;
        int active;
    } changes[] = { { true, false, 0 }, { true, true, 0 }, { true, true, 2 }, { false, true, 2 } };
    for (const auto& c : changes)
    {
        dirty->areas.clear();
        picture.setHistory (c.undo, c.redo, c.active);
        EXPECT_EQ (dirty->areas, (std::vector<juce::Rectangle<int>> { { 586, 12, 489, 72 } })) << c.undo << c.redo << c.active;
        EXPECT_EQ (dirty->wholes, 0);
        dirty->areas.clear();
        picture.setHistory (c.undo, c.redo, c.active);
        EXPECT_TRUE (dirty->areas.empty()) << "the same values again";
    }
    EXPECT_TRUE (picture.canRedo);
    EXPECT_EQ (picture.activeRegister, 2);

    // The base repaints its whole self.
    CountingPicture plain;
    // No area is set on this picture, so it falls back to the base's history area, the full stage.
    plain.setVisible (true);
    auto* plainDirty = &qmtest::RepaintLog::on (plain);
    plain.setHistory (false, true, 0);
    EXPECT_EQ (plainDirty->areas, (std::vector<juce::Rectangle<int>> { { 0, 0, 1672, 941 } }));

    // An equal tone model keeps the cache; another drops it and repaints the whole picture.
    picture.setCachedComponentImage (nullptr);
    // Fills the art cache first; without a cache there would be nothing for the tone model to keep
    // or drop.
    paintAt (picture, 1.0f);
    dirty = &qmtest::RepaintLog::on (picture);
    // A default model equals the one the picture starts with, so setting it must change nothing.
    face::ToneModel model;
    picture.setToneModel (model);
    EXPECT_TRUE (picture.cached());
    EXPECT_EQ (dirty->wholes, 0);
    model.knobRows.resize (1);
    model.knobRows[0].name = "BASS";
    picture.setToneModel (model);
    // The cache is already gone when the setter returns, before any further paint.
    EXPECT_FALSE (picture.cached());
    EXPECT_GT (dirty->wholes, 0);
    EXPECT_EQ (picture.toneModel, model);

    picture.setCachedComponentImage (nullptr);
    picture.calls.clear();
    // Scale and revision are the same as at the last paint, so only the dropped cache can explain
    // the new art.
    paintAt (picture, 1.0f);
    EXPECT_EQ (picture.calls, (std::vector<std::string> { "art", "over", "live" })) << "the art is painted again";
}

TEST (Picture, PressesGoToItsParentEvenOverItsChildren)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component console;
    console.setBounds (0, 0, 1672, 941);
    console.setVisible (true);
    CountingPicture picture;
    console.addAndMakeVisible (picture);
    juce::Component child;
    child.setBounds (100, 100, 50, 50);
    picture.addAndMakeVisible (child);

    // The picture covers the whole console, so finding the console here means that the picture
    // declines the hit. The second point lies inside the child at (100, 100, 50, 50) and shows
    // that its children decline as well.
    EXPECT_EQ (console.getComponentAt (juce::Point<int> (400, 400)), &console);
    EXPECT_EQ (console.getComponentAt (juce::Point<int> (120, 120)), &console) << "over the picture's child";
    EXPECT_EQ (picture.backdropColour().getARGB(), 0xffc9b8f5u) << "lavender";
}

TEST (Picture, RenderStageHoldsOnlyTheArt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CountingPicture picture;
    const auto stage = picture.renderStage (2.0f);
    EXPECT_EQ (stage.getWidth(), 3344);
    EXPECT_EQ (stage.getHeight(), 1882);
    // Neither the overlay nor the live parts appear in the export.
    EXPECT_EQ (picture.calls, std::vector<std::string> { "art" });
    EXPECT_EQ (picture.artScales, std::vector<float> { 2.0f });
    EXPECT_TRUE (picture.artSawFlag);
    EXPECT_FALSE (picture.paintingArt);
    EXPECT_FALSE (picture.cached()) << "an export is not the screen's cache";
    // Pixel (250, 250) at scale 2 is unit (125, 125), inside the orange block.
    EXPECT_TRUE (qmtest::colourNear (stage, 250, 250, juce::Colours::orange, 2));

    const auto small = picture.renderStage (0.3f);
    // The size is rounded to the nearest pixel: 501.6 gives 502, but 282.3 gives 282.
    EXPECT_EQ (small.getWidth(), 502);
    EXPECT_EQ (small.getHeight(), 282);
}

// Ink of the glyph alone, drawn large so a pixel is a small share of r.
juce::Image glyph (bool mirrored)
{
    juce::Image image (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (image);
    face::paintHistoryArrow (g, { 200.0f, 200.0f }, 100.0f, mirrored, juce::Colours::white);
    return image;
}

bool inked (const juce::Image& image, juce::Point<float> p)
{
    // Looks at the 3 by 3 pixels around the point and accepts one that is more than half opaque.
    // Positions are thus held to about 1 px, which is why the probes below stay 2 px or more from
    // an edge.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy).getAlpha() > 128)
                return true;
    return false;
}

TEST (Picture, HistoryArrowStartsAtMinus140AndPointsAlongTheArc)
{
    const auto undo = glyph (false);
    {
        // This picture is for looking at; none of the checks reads it.
        juce::Image shot (juce::Image::RGB, 240, 120, true);
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff15151f));
        face::paintHistoryArrow (g, { 60.0f, 60.0f }, 30.0f, false, juce::Colours::white);
        face::paintHistoryArrow (g, { 180.0f, 60.0f }, 30.0f, true, juce::Colours::white);
        qmtest::saveShot (shot, "undo-redo");
    }
    const float r = 100.0f;
    const auto rad = [] (float d) { return juce::degreesToRadians (d); };
    const juce::Point<float> c (200.0f, 200.0f);
    // Angles are in degrees clockwise from the top, with y growing downwards: 0 gives (200, 100)
    // and 90 gives (300, 200).
    const auto onArc = [&] (float a) { return c + juce::Point<float> (r * std::sin (rad (a)), -r * std::cos (rad (a))); };

    // The arc: inked along it from -140 to 70 degrees, not on the open side.
    for (float a = -138.0f; a <= 68.0f; a += 8.0f)
        EXPECT_TRUE (inked (undo, onArc (a))) << a;
    // The gap runs clockwise from 70 to 220 degrees. The first probe in it is at 120, since the
    // arrowhead reaches on past 70.
    for (float a : { -160.0f, 120.0f, 160.0f, 180.0f })
        EXPECT_FALSE (inked (undo, onArc (a))) << a;

    // Its start at -140 degrees: the rounded end reaches half the stroke (0.13 r) back along
    // the circle, no further.
    const auto start = onArc (-140.0f);
    // The direction of travel at angle a is (cos a, sin a); negated, it leads back out of the
    // arc's start.
    const juce::Point<float> back (-std::cos (rad (-140.0f)), -std::sin (rad (-140.0f)));
    EXPECT_TRUE (inked (undo, start));
    EXPECT_TRUE (inked (undo, start + back * (0.13f * r - 2.0f)));
    EXPECT_FALSE (inked (undo, start + back * (0.13f * r + 2.5f)));

    // The tip: E + 0.85 r (cos 70, sin 70), inked within 1 px and nothing beyond it.
    const auto end = onArc (70.0f);
    // The same direction of travel, here at the arc's end. It takes the tip from about (294, 166)
    // to (323, 246).
    const juce::Point<float> along (std::cos (rad (70.0f)), std::sin (rad (70.0f)));
    const auto tip = end + along * (0.85f * r);
    EXPECT_TRUE (inked (undo, tip - along * 2.5f));
    EXPECT_FALSE (inked (undo, tip + along * 2.0f));
    // At 70 degrees this points straight out from the centre, at right angles to the head. Half
    // the base is 52.7 px, so 49.7 is inked and 55.2 is not; the 1 px along the head keeps the
    // first probe off the base line itself.
    const juce::Point<float> across (std::sin (rad (70.0f)), -std::cos (rad (70.0f)));
    EXPECT_TRUE (inked (undo, end + across * (0.527f * r - 3.0f) + along * 1.0f)) << "the head's base";
    EXPECT_FALSE (inked (undo, end + across * (0.527f * r + 2.5f)));

    // The redo glyph is its mirror image about the centre.
    const auto redo = glyph (true);
    int differing = 0;
    // Pixel x mirrors to 399 - x, because the columns run from 0 to 399 about a centre at 200.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (std::abs (undo.getPixelAt (x, y).getAlpha() - redo.getPixelAt (399 - x, y).getAlpha()) > 64)
                ++differing;
    EXPECT_LT (differing, 40) << "anti-aliasing may differ by a pixel along the edges";
    // Coordinates mirror as 400 - x, unlike pixel indices. The offset steps 2.5 px back from the
    // mirrored tip into the head, so its x sign is turned and its y sign is not.
    EXPECT_TRUE (inked (redo, juce::Point<float> (400.0f - tip.x, tip.y) + juce::Point<float> (along.x, -along.y) * 2.5f));
}
} // namespace

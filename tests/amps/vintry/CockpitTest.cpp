// The cockpit picture with its state set directly: the history lights and register letters,
// the key labels by their lit and hidden flags, the panel texts in their rectangles, the corner
// slots cut from the art (the limiter's the gate's mirror image), the filter keys' glyphs, the
// cache, and the whole picture over the built art against its golden.

#include "amps/vintry/Cockpit.h"

#include "appkit/Folders.h"
#include "face/Draw.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace l = vintry::layout;
const juce::Colour lilac { 0xffc9b8f5 }, orange { 0xffff8a3d };

// Draws the cockpit at its stage size of 1672 x 941 into a cleared image, so alpha in the result
// comes from the painting alone. Live goes through the component's whole paint, which learns the
// scale from the context's transform; otherwise just the static art is drawn, with the scale
// passed in.
juce::Image render (vintry::Cockpit& cockpit, float scale = 1.0f, bool live = true)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1672 * scale), juce::roundToInt (941 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    cockpit.setBounds (0, 0, 1672, 941);
    if (live)
        cockpit.paintEntireComponent (g, false);
    else
        cockpit.paintArt (g, scale);
    return image;
}

// Glyph edges are antialiased, so the strongest pixel, not an average, tells the opacity a shape
// was painted with. The first pixel to reach the peak supplies the colour. In an empty area the
// result is 0 and the caller's colour is left untouched.
int peakAlphaIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour* strongest = nullptr)
{
    int peak = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > peak)
            {
                peak = c.getAlpha();
                if (strongest != nullptr)
                    *strongest = c;
            }
    return peak;
}

TEST (VintryCockpit, HistoryLightsAndRegisterLetters)
{
    // A default set holds no pictures. The background stays transparent, and what shows is drawn
    // by code.
    vintry::CockpitArt art;
    vintry::Cockpit cockpit (art);
    cockpit.canUndo = false;
    cockpit.canRedo = true;
    cockpit.activeRegister = 2;
    const auto shot = render (cockpit);

    // Undo: a dim arrow, a dark lamp in its housing; redo: a full arrow and a lit lamp.
    juce::Colour arrow;
    // The arrow is looked for in a 24-pixel square centred 29 to the left of its lamp. 89 of 255
    // is an opacity of about 0.35.
    EXPECT_NEAR (peakAlphaIn (shot, { 626 - 29 - 12, 48, 24, 24 }, &arrow), 89, 2);
    // The alpha is replaced before comparing, so this checks the hue alone. An ARGB image stores
    // premultiplied channels, and recovering a colour from a low alpha loses precision, hence the
    // wide tolerance.
    EXPECT_TRUE (qmtest::near (arrow.withAlpha ((juce::uint8) 255), lilac, 24));
    EXPECT_EQ (peakAlphaIn (shot, { 726 - 29 - 12, 48, 24, 24 }), 255);
    EXPECT_TRUE (qmtest::near (shot.getPixelAt (626, 29), juce::Colour (0xff3a3843), 6));
    EXPECT_TRUE (qmtest::near (shot.getPixelAt (726, 29), orange, 6));

    // Register C orange and lit, the others lilac at 204 with dark lamps.
    for (int r = 0; r < 4; ++r)
    {
        // The first two spots belong to undo and redo, so register r is at r + 2.
        const auto spot = l::historySpots[(size_t) r + 2];
        juce::Colour letter;
        const int peak = peakAlphaIn (shot, juce::Rectangle<float> (spot.x - 41, spot.y - 13, 24, 26).toNearestInt(), &letter);
        if (r == 2)
        {
            EXPECT_EQ (peak, 255);
            EXPECT_TRUE (qmtest::near (letter, orange, 24));
            EXPECT_TRUE (qmtest::near (shot.getPixelAt ((int) spot.x, 29), orange, 6));
        }
        else
        {
            EXPECT_NEAR (peak, 204, 2) << r;
            EXPECT_TRUE (qmtest::near (letter.withAlpha ((juce::uint8) 255), lilac, 24)) << r;
            EXPECT_EQ (shot.getPixelAt ((int) spot.x, 29).getAlpha(), 0) << r; // a register has no housing
        }
    }
    EXPECT_EQ (cockpit.historyArea(), juce::Rectangle<int> (586, 12, 489, 72));
    // The lilac of the letters at alpha 0xbf, which is 191 of 255 or about three quarters.
    EXPECT_EQ (cockpit.backdropColour().getARGB(), 0xbfc9b8f5u);
}

TEST (VintryCockpit, LabelsByTheirLitAndHiddenFlags)
{
    vintry::CockpitArt art;
    vintry::Cockpit cockpit (art);
    face::ToneModel model;
    const juce::Rectangle<float> boxes[] = { { 300, 600, 80, 20 }, { 500, 600, 80, 20 }, { 700, 600, 80, 20 } };
    for (int i = 0; i < 3; ++i)
    {
        face::ToneModel::Key key;
        key.key = boxes[i].translated (0, -40);
        key.nameBox = boxes[i];
        key.name = "FAT";
        // The third key is hidden here but lit below, so the test shows that hidden wins over lit.
        key.shown = i != 2;
        model.keyRows.push_back (key);
    }
    cockpit.setToneModel (model);
    cockpit.setLitKeys ({ true, false, true });
    const auto shot = render (cockpit);
    // The search area is larger than the 120 x 20 a name is centred in, so ink that spills over is
    // still seen. The boxes are 200 apart and the areas 130 wide, so no label is counted for its
    // neighbour.
    const auto around = [] (juce::Rectangle<float> box) { return juce::Rectangle<float> (130, 30).withCentre (box.getCentre()).toNearestInt(); };
    EXPECT_EQ (peakAlphaIn (shot, around (boxes[0])), 255);
    // An unlit name is drawn at about 0.3: 0.3 * 255 is 76.5.
    EXPECT_NEAR (peakAlphaIn (shot, around (boxes[1])), 77, 2);
    EXPECT_EQ (peakAlphaIn (shot, around (boxes[2])), 0);
    // The name is centred in 120 x 20 round the box's centre.
    const auto ink = qmtest::inkBounds (shot, juce::Colours::transparentBlack, 8, around (boxes[0]));
    EXPECT_NEAR (ink.toFloat().getCentreX(), boxes[0].getCentreX(), 1.0f);
}

TEST (VintryCockpit, PanelTextsCentredBadgeWithoutArtNoCornerSlots)
{
    vintry::CockpitArt art;
    vintry::Cockpit cockpit (art);
    const auto shot = render (cockpit, 1.0f, false);
    for (const auto& t : vintry::Cockpit::panelTexts())
    {
        const auto area = t.area.toNearestInt();
        // Ink is searched for up to 4 pixels outside the text's rectangle but accepted only within
        // 1, so a text that runs over is found and fails instead of being cropped out of sight.
        const auto ink = qmtest::inkBounds (shot, juce::Colours::transparentBlack, 8, area.expanded (4));
        ASSERT_FALSE (ink.isEmpty()) << t.text;
        EXPECT_TRUE (area.expanded (1).contains (ink)) << t.text;
        EXPECT_NEAR (ink.toFloat().getCentreX(), t.area.getCentreX(), 1.0f) << t.text;
        EXPECT_NEAR (ink.toFloat().getCentreY(), t.area.getCentreY(), 1.0f) << t.text;
    }
    // The badge's panel and plate are there; the corner slots are not.
    EXPECT_EQ (shot.getPixelAt (760, 300).getAlpha(), 255);
    EXPECT_EQ (shot.getPixelAt (837, 300).getAlpha(), 255);
    // Slots are cut from the cockpit picture. With none in the set there is nothing to cut, and
    // the place must stay fully transparent.
    EXPECT_EQ (peakAlphaIn (shot, juce::Rectangle<float> (60, 100).withCentre ({ l::gateSlot.x, l::gateSlot.y }).toNearestInt()), 0);
    EXPECT_EQ (peakAlphaIn (shot, juce::Rectangle<float> (60, 100).withCentre ({ l::limiterSlot.x, l::limiterSlot.y }).toNearestInt()), 0);
}

// An art picture whose every pixel tells where it came from.
juce::Image tellingArt()
{
    // Twice the stage in each direction, 3344 x 1882. The image starts uncleared because the loops
    // write each pixel, and the software type keeps the pixels in memory for direct writing.
    juce::Image image (juce::Image::ARGB, 3344, 1882, false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    // Red steps by 7 per column and green by 3 per row, both wrapping at 256, while blue changes
    // along the diagonal in blocks of 8. A shifted or unmirrored cut therefore shows as a
    // different colour.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((x * 7) % 256), (juce::uint8) ((y * 3) % 256), (juce::uint8) ((x / 8 + y / 8) % 256)));
    return image;
}

TEST (VintryCockpit, TheLimiterSlotIsTheGateSlotMirrored)
{
    const auto picture = tellingArt();
    juce::Image shot (juce::Image::ARGB, 1672 * 2, 941 * 2, true);
    {
        juce::Graphics g (shot);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        vintry::paintCornerSlot (g, picture, l::gateSlot);
        vintry::paintCornerSlot (g, picture, l::limiterSlot);
    }
    // A point of the slot's own frame, found in each slot by undoing its transform.
    const auto at = [&] (const l::CornerSlot& s, float dx, float dy) {
        const float x = s.mirrored ? -dx : dx;
        const float c = std::cos (s.angle), n = std::sin (s.angle);
        return juce::Point<float> (s.x + x * c - dy * n, s.y + x * n + dy * c) * 2.0f;
    };
    int compared = 0;
    // The fractional steps make the points fall at varying positions within a pixel. About 41 rows
    // of 14 points are visited, well over the 400 that the count below requires.
    for (float dy = -34.0f; dy <= 34.0f; dy += 1.7f)
        for (float dx = -8.5f; dx <= 8.5f; dx += 1.3f)
        {
            const auto a = at (l::gateSlot, dx, dy), b = at (l::limiterSlot, dx, dy);
            const auto ca = shot.getPixelAt ((int) a.x, (int) a.y), cb = shot.getPixelAt ((int) b.x, (int) b.y);
            ASSERT_EQ (ca.getAlpha(), 255) << dx << ", " << dy;
            // The two slots are resampled from the picture under different transforms, so matching
            // points agree closely but not exactly.
            ASSERT_TRUE (qmtest::near (ca, cb, 40)) << dx << ", " << dy;
            ++compared;
        }
    EXPECT_GT (compared, 400);
    // The body shows the art from its stage point (113, 413), at 0.3: the frame's top left corner
    // area holds the top cap's rows instead.
    const auto topLeft = at (l::gateSlot, -10.5f + 1.0f, -38.0f + 5.0f);
    EXPECT_EQ (shot.getPixelAt ((int) topLeft.x, (int) topLeft.y).getAlpha(), 255);
    // Outside the chamfered frame nothing is drawn.
    const auto outside = at (l::gateSlot, -13.0f, 0.0f);
    EXPECT_EQ (shot.getPixelAt ((int) outside.x, (int) outside.y).getAlpha(), 0);
}

// The box around the pixels that the glyph changes, in pixels at scale 4, with right and bottom
// exclusive. The capsule is itself painted, so looking for ink would find the whole key. Both
// images must draw it with the same lit amount and the same 0.5, or the difference would include
// the capsule.
juce::Rectangle<int> glyphInk (bool lit, bool mirrored)
{
    // At scale 4: the key with its glyph, less the capsule alone.
    const juce::Rectangle<float> area (0, 0, 82.5f, 66);
    juce::Image with (juce::Image::ARGB, 330, 264, true), without (juce::Image::ARGB, 330, 264, true);
    {
        juce::Graphics g (with);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        vintry::paintFilterKey (g, area, lit, 0.5f, mirrored);
    }
    {
        juce::Graphics g (without);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        face::drawCapsule (g, area, lit ? 1.0f : 0.0f, 0.5f);
    }
    // The limits start inverted, so a pair of images without a difference leaves right below left,
    // and the result is an empty rectangle.
    int left = 330, right = -1, top = 264, bottom = -1;
    for (int y = 0; y < 264; ++y)
        for (int x = 0; x < 330; ++x)
            if (! qmtest::near (with.getPixelAt (x, y), without.getPixelAt (x, y), 20))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

TEST (VintryCockpit, TheLitHighpassGlyphSitsLowerAndMirrorsTheLowpass)
{
    const auto highUp = glyphInk (false, true), highLit = glyphInk (true, true), lowUp = glyphInk (false, false);
    ASSERT_FALSE (highUp.isEmpty() || highLit.isEmpty() || lowUp.isEmpty());
    // 2.8 pixels at scale 4 are 0.7 units. Top and bottom must move by the same amount, which
    // tells a shift from a stretch.
    EXPECT_NEAR ((float) (highLit.getY() - highUp.getY()), 2.8f, 1.0f);
    EXPECT_NEAR ((float) (highLit.getBottom() - highUp.getBottom()), 2.8f, 1.0f);
    // Mirrored about the key's middle: the same box, its ink on the other side.
    EXPECT_NEAR ((float) (highUp.getX() + lowUp.getRight()), 330.0f, 2.0f);
    // The line above adds the left edge of one glyph to the right edge of the other: mirrored
    // about 165, the two sum to the width of 330. The height must not change under the flip.
    EXPECT_EQ (highUp.getY(), lowUp.getY());
    EXPECT_NEAR (highUp.toFloat().getCentreX(), 165.0f, 2.0f);
}

/** A cockpit that counts how often its static art is painted. */
struct CountingCockpit : vintry::Cockpit
{
    using vintry::Cockpit::Cockpit;
    // The live paint calls this through the virtual method when it needs the static art anew, so
    // the count tells how often the cache was filled. The base call still does the drawing.
    void paintArt (juce::Graphics& g, float scale) override
    {
        ++paints;
        vintry::Cockpit::paintArt (g, scale);
    }
    int paints = 0;
};

TEST (VintryCockpit, TheStaticArtIsPaintedOncePerScale)
{
    vintry::CockpitArt art;
    CountingCockpit cockpit (art);
    render (cockpit);
    render (cockpit);
    cockpit.canUndo = true;
    // History and lit keys are live state, drawn over the cached art, so changing them must not
    // cause a repaint of it. A new scale must, since the cached picture has the wrong resolution
    // for it.
    cockpit.setHistory (true, true, 3);
    render (cockpit);
    EXPECT_EQ (cockpit.paints, 1);
    render (cockpit, 0.5f);
    EXPECT_EQ (cockpit.paints, 2);
    cockpit.setLitKeys ({ true });
    render (cockpit, 0.5f);
    EXPECT_EQ (cockpit.paints, 2);
}

TEST (VintryCockpit, OverTheBuiltArtAsItsGolden)
{
    // Both variables have to be set before the art is loaded. The second is given no value, so a
    // folder set on the developer's machine can't replace the built art.
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv override (vintry::artDirVariable, std::nullopt);
    const auto art = vintry::CockpitArt::load();
    // Checked first, so that art which failed to load is reported as that and not as a golden
    // mismatch.
    ASSERT_TRUE (art.cockpit.isValid());
    vintry::Cockpit cockpit (art);
    cockpit.canUndo = true;
    cockpit.activeRegister = 1;
    face::ToneModel model;
    model.knobScale = 1.0f;
    model.namePx = 21.2265625f;
    for (int i = 0; i < 3; ++i)
    {
        face::ToneModel::Knob knob;
        const float x = 1060.3f + 149.2f * (float) i;
        // The knobs are centred at 1060.3, 1209.5 and 1358.7. Each label is 141.2 wide and starts
        // 70.6 to the left, which centres it on its knob.
        knob.knob = juce::Rectangle<float> (127.51f, 127.51f).withCentre ({ x, 476.9f });
        knob.label = { x - 70.6f, 385.0f, 141.2f, 28.0f };
        knob.curve = { 0.2f, 0.5f, 0.8f, 0.5f };
        model.knobRows.push_back (knob);
    }
    cockpit.setToneModel (model);
    juce::Image full (juce::Image::ARGB, 1672, 941, true);
    {
        juce::Graphics g (full);
        // The backdrop goes under the cockpit first, because the cockpit's own painting doesn't
        // have to cover the whole image.
        g.fillAll (cockpit.backdropColour());
        cockpit.setBounds (0, 0, 1672, 941);
        cockpit.paintEntireComponent (g, false);
    }
    // The full-size picture is saved for viewing and not compared; the half-size one is held
    // against the golden.
    qmtest::saveShot (full, "cockpit");
    // Half of 941 is 470.5, rounded up so that the last row is kept. The component still has the
    // stage bounds set above, and the transform alone halves it.
    juce::Image half (juce::Image::ARGB, 836, 471, true);
    {
        juce::Graphics g (half);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        g.fillAll (cockpit.backdropColour());
        cockpit.paintEntireComponent (g, false);
    }
    expectMatchesGolden (half, "amps/vintry", "cockpit-half");
}
} // namespace

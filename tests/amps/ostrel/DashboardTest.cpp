// The family's dashboard picture and key painters over the test art: engraved words centred
// on their layout points, the optional lines, the emblem or its plate label, the history
// marks, and which key picture each painter draws in which state.

#include "DashTestArt.h"

#include "amps/ostrel/Dashboard.h"
#include "amps/ostrel/GearLever.h"
#include "products/Skin.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Rf = juce::Rectangle<float>;

const ostrel::Skin* const family[] = { &ostrel::titan(), &ostrel::mars(), &ostrel::ice() };

juce::Image shoot (const ostrel::Skin& skin, const juce::String& name, std::function<void (ostrel::Dashboard&)> setUp = {})
{
    ostrel::Dashboard dashboard (skin);
    dashboard.setBounds (0, 0, 1672, 941);
    if (setUp)
        setUp (dashboard);
    return qmtest::snapshot (dashboard, name);
}

juce::Rectangle<int> inkIn (const juce::Image& image, Rf area)
{
    return qmtest::inkBounds (image, dashtest::panel, 30, area.getSmallestIntegerContainer());
}

TEST (Dashboard, EngravedWordsCentreOnTheirLayoutPoints)
{
    dashtest::TestArt art;
    for (const auto* skin : family)
    {
        const auto& l = *skin->layout;
        const auto image = shoot (*skin, skin->name);
        const struct
        {
            const char* what;
            juce::Point<float> centre;
            float width;
        } words[] = { { "drive label", { l.driveKnob.centre.x, l.driveY }, 200 },
                      { "TURBO", l.turbo.name, 140 },
                      { "in label", l.inName, 170 },
                      { "out label", l.outName, 170 } };
        for (const auto& w : words)
        {
            const auto ink = inkIn (image, Rf (w.width, 28).withCentre (w.centre));
            ASSERT_FALSE (ink.isEmpty()) << skin->name << " " << w.what;
            EXPECT_NEAR (ink.toFloat().getCentreX(), w.centre.x, 1.5f) << skin->name << " " << w.what;
            EXPECT_NEAR (ink.toFloat().getCentreY(), w.centre.y, 3.0f) << skin->name << " " << w.what;
        }
        // The maker's lines only with their glow; LEARN and GATE on the learn key.
        const bool maker = l.makerGlow > 0.0f;
        EXPECT_EQ (! inkIn (image, Rf (220, 28).withCentre (l.poweredBy)).isEmpty(), maker) << skin->name;
        EXPECT_EQ (! inkIn (image, Rf (240, 28).withCentre (l.maker)).isEmpty(), maker) << skin->name;
        EXPECT_FALSE (inkIn (image, Rf (90, 14).withCentre (l.learn.centre.translated (0, -l.learn.rowHeight / 2))).isEmpty());
    }

    auto noLearn = *ostrel::titan().layout;
    noLearn.learn.size = 0.0f;
    auto skin = ostrel::titan();
    skin.layout = &noLearn;
    const auto image = shoot (skin, "no-learn");
    EXPECT_TRUE (inkIn (image, Rf (90, 40).withCentre (noLearn.learn.centre)).isEmpty());
}

TEST (Dashboard, EmblemArtOrThePlateLabel)
{
    dashtest::TestArt art;
    const auto centreOf = [] (const juce::Image& image, Rf area) { return image.getPixelAt ((int) area.getCentreX(), (int) area.getY() + 4); };
    const auto tamsel = shoot (ostrel::titan(), "emblem");
    EXPECT_TRUE (qmtest::near (centreOf (tamsel, ostrel::titan().layout->emblem), dashtest::emblem, 8));

    // Kelbry draws no emblem art; a Tamsel without the file draws the plate label.
    auto bare = ostrel::titan();
    bare.name = "BareTamselAmp";
    bare.artDirVariable = "QM_TEST_BARE_ART_DIR";
    for (const auto* skin : { &ostrel::ice(), static_cast<const ostrel::Skin*> (&bare) })
    {
        const auto image = shoot (*skin, juce::String ("label-") + skin->name);
        const auto& l = *skin->layout;
        EXPECT_TRUE (qmtest::near (centreOf (image, l.emblem), l.plateColours[1], 8)) << skin->name;
        EXPECT_FALSE (qmtest::inkBounds (image, l.plateColours[1], 30, l.emblem.reduced (6).getSmallestIntegerContainer()).isEmpty())
            << skin->name;
    }
}

TEST (Dashboard, HistoryMarksFollowHolesAndState)
{
    dashtest::TestArt art;
    const auto& skin = ostrel::titan();
    const auto& l = *skin.layout;
    const auto area = ostrel::Dashboard (skin).historyBounds();
    EXPECT_NEAR (area.getX(), 638.2f, 1e-3f);
    EXPECT_EQ (area.getY(), 0.0f);
    EXPECT_NEAR (area.getWidth(), 358.5f, 1e-3f);
    EXPECT_EQ (area.getHeight(), 47.0f);
    // Where the keys sit on the panel the strip goes down with them, so their marks repaint.
    for (const auto* panelled : { &ostrel::mars(), &ostrel::ice() })
    {
        const auto strip = ostrel::Dashboard (*panelled).historyBounds();
        const auto& holes = panelled->layout->holes;
        for (size_t k = 0; k < holes.size(); ++k)
        {
            // The arrows' 24-unit boxes, the letters' 30 x 26.
            const auto box = (k < 2 ? Rf (24, 24) : Rf (30, 26)).withCentre ({ holes[k].x - panelled->layout->markOffset, holes[k].y });
            EXPECT_TRUE (strip.contains (box)) << panelled->name << " " << k;
        }
    }

    // The register letter in the state colour sits left of its hole; the others do not.
    const auto image = shoot (skin, "register-b", [] (ostrel::Dashboard& d) { d.activeRegister = 1; });
    for (int r = 0; r < 4; ++r)
    {
        const auto hole = l.holes[(size_t) r + 2];
        const auto box = Rf (30, 26).withCentre ({ hole.x - l.markOffset, hole.y }).getSmallestIntegerContainer();
        EXPECT_EQ (qmtest::shareNear (image, box, juce::Colour (skin.state), 40) > 0.02, r == 1) << r;
        EXPECT_FALSE (qmtest::inkBounds (image, dashtest::panel, 30, box).isEmpty()) << r;
    }

    // The undo arrow's strength: full when undo is possible, else the faint share or the
    // skin's least alpha, whichever is more; compared with the arrow drawn at that alpha.
    const auto box = Rf (24, 24).withCentre ({ l.holes[0].x - l.markOffset, l.holes[0].y }).getSmallestIntegerContainer();
    const auto arrowAt = [&] (float alpha) {
        juce::Image reference (juce::Image::ARGB, 1672, 941, true);
        juce::Graphics g (reference);
        g.fillAll (dashtest::panel);
        face::paintHistoryArrow (g, { l.holes[0].x - l.markOffset, l.holes[0].y }, 6.0f, true, juce::Colour (skin.words).withAlpha (alpha));
        return reference.getClippedImage (box);
    };
    auto faint = skin;
    faint.leastAlpha = 0.5f;
    const struct
    {
        const ostrel::Skin* skin;
        bool undoable;
        float alpha;
    } rows[] = { { &skin, true, 1.0f }, { &skin, false, 0.35f }, { &faint, false, 0.5f }, { &faint, true, 1.0f } };
    for (const auto& r : rows)
    {
        const auto shot = shoot (*r.skin, "undo", [&] (ostrel::Dashboard& d) { d.canUndo = r.undoable; });
        EXPECT_TRUE (qmtest::sameWithin (shot.getClippedImage (box), arrowAt (r.alpha), { 3, 0.0 })) << r.undoable << " " << r.alpha;
        EXPECT_FALSE (qmtest::sameWithin (shot.getClippedImage (box), arrowAt (r.alpha == 1.0f ? 0.6f : 1.0f), { 3, 0.0 }));
    }
}

TEST (Dashboard, UndoTurnsBackAndRedoForward)
{
    dashtest::TestArt art;
    const auto& skin = ostrel::titan();
    const auto& l = *skin.layout;
    const auto image = shoot (skin, "history-arrows", [] (ostrel::Dashboard& d) { d.canUndo = d.canRedo = true; });
    // Only the arrowhead reaches beyond the arc (radius 6, stroke 1.6): its outer corner lies
    // 1.43 r to the side of the glyph's centre. Left of the undo mark, right of the redo mark.
    const auto inkAt = [&] (juce::Point<float> hole, float side) {
        const auto c = hole.translated (-l.markOffset, 0.0f);
        const auto box = Rf (3.0f, 9.0f).withCentre ({ c.x + side * 9.5f, c.y - 0.5f }).getSmallestIntegerContainer();
        return ! qmtest::inkBounds (image, dashtest::panel, 40, box).isEmpty();
    };
    EXPECT_TRUE (inkAt (l.holes[0], -1.0f));
    EXPECT_FALSE (inkAt (l.holes[0], 1.0f));
    EXPECT_TRUE (inkAt (l.holes[1], 1.0f));
    EXPECT_FALSE (inkAt (l.holes[1], -1.0f));
}

TEST (Dashboard, SmallGoldenOfTamsel)
{
    dashtest::TestArt art;
    const auto image = shoot (ostrel::titan(), "golden", [] (ostrel::Dashboard& d) {
        d.canUndo = true;
        d.activeRegister = 2;
    });
    expectMatchesGolden (image.rescaled (836, 471, juce::Graphics::highResamplingQuality), "amps/ostrel", "tamsel-dashboard");
}

// One key painted in a 200 x 200 field round the bounds (100 - 20 … 100 + 20).
juce::Image keyShot (const ostrel::Skin& skin, ostrel::KeyFace face, float side = 40.0f)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    ostrel::paintKey (g, Rf (side, side).withCentre ({ 100, 100 }), skin, face);
    return image;
}

TEST (KeyPainters, EachKindDrawsItsPictureForItsState)
{
    dashtest::TestArt art;
    const auto& skin = ostrel::titan();
    using K = ostrel::KeyFace;
    const struct
    {
        K::Kind kind;
        float side;
        juce::Colour up, down;
    } kinds[] = { { K::console, 40, dashtest::keyUp, dashtest::keyDown },
                  { K::turbo, 62, dashtest::turboUp, dashtest::turboDown },
                  { K::learn, 42, dashtest::turboUp, dashtest::turboDown },
                  { K::wiper, 42, dashtest::turboUp, dashtest::turboDown } };
    for (const auto& k : kinds)
        for (const auto& [down, lit, hovered] : { std::tuple { false, false, false }, { true, false, false }, { false, true, false }, { false, false, true } })
        {
            K face;
            face.kind = k.kind;
            face.index = 3;
            face.name = "LO";
            face.down = down;
            face.lit = lit;
            face.hovered = hovered;
            const auto image = keyShot (skin, face, k.side);
            // Near its corner, or further in where the hover glow lies over the corner.
            const int inside = 100 - (int) (k.side * (hovered ? 0.3f : 0.45f));
            EXPECT_TRUE (qmtest::colourNear (image, inside, inside, down || lit ? k.down : k.up, 8)) << k.kind;
            // The hover glow shows just outside the key, only while hovered.
            const int outside = 100 + (int) (k.side / 2) + 2;
            EXPECT_EQ (image.getPixelAt (outside, 100).getAlpha() > 0, hovered) << k.kind;
        }

    // Toggles: 20 units wide, the up picture hanging from 10 above the centre, the down one
    // standing on 10 below it.
    for (const bool down : { false, true })
        for (const bool hovered : { false, true })
        {
            K face;
            face.kind = K::toggle;
            face.down = down;
            face.hovered = hovered;
            const auto image = keyShot (skin, face);
            const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 200, { 80, 60, 40, 80 });
            const auto colour = down ? dashtest::toggleUp : dashtest::toggleDown;
            if (! hovered)
            {
                EXPECT_TRUE (qmtest::colourNear (image, 100, down ? 85 : 115, colour, 8));
                EXPECT_EQ (image.getPixelAt (100, down ? 115 : 85).getAlpha(), 0);
                EXPECT_EQ (ink, (juce::Rectangle<int> (90, down ? 80 : 90, 20, 30))) << down;
            }
            const int ring = 100 + (int) skin.layout->toggleRing;
            EXPECT_EQ (image.getPixelAt (ring, 100).getAlpha() > 0, hovered);
        }
}

TEST (KeyPainters, FilterGlyphsNamesAndSearchlights)
{
    dashtest::TestArt art;
    const auto& tamsel = ostrel::titan();
    const auto state = juce::Colour (tamsel.state);
    using K = ostrel::KeyFace;
    const auto stateShare = [&] (K face) {
        const auto image = keyShot (tamsel, face);
        return qmtest::shareNear (image, { 82, 82, 36, 36 }, state, 40);
    };
    const auto inked = [&] (const ostrel::Skin& skin, K face) {
        const auto image = keyShot (skin, face);
        return ! qmtest::inkBounds (image, face.down || face.lit ? dashtest::keyDown : dashtest::keyUp, 30, { 84, 84, 32, 32 }).isEmpty();
    };
    K key;
    key.kind = K::console;
    key.name = "BRIGHT";
    // Keys 0 and 1 carry their filter glyph, lit in the state colour.
    for (int index : { 0, 1 })
    {
        key.index = index;
        key.lit = true;
        EXPECT_GT (stateShare (key), 0.01) << index;
        key.lit = false;
        EXPECT_EQ (stateShare (key), 0.0) << index;
    }
    // Names on the keys only where the layout writes them there.
    key.index = 4;
    EXPECT_TRUE (inked (tamsel, key));
    EXPECT_FALSE (inked (ostrel::mars(), key));
    // A searchlight key draws its lamp instead of the name: in the state colour when lit.
    key.searchlight = 1;
    key.lit = true;
    EXPECT_GT (stateShare (key), 0.01);
    key.lit = false;
    EXPECT_EQ (stateShare (key), 0.0);
    EXPECT_TRUE (inked (tamsel, key));
}
} // namespace

namespace
{
// The dashboard over the art the build drew, with the lever and keys painted where the
// editor places them: the glass stays clear and every part lands on its hole.
TEST (Dashboard, OverTheBuiltArtWithItsParts)
{
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_TEST_FACTORY_DIR));
    for (const auto* skin : family)
    {
        qmtest::ScopedEnv own (skin->artDirVariable, std::nullopt);
        const auto& l = *skin->layout;
        ostrel::Dashboard dashboard (*skin);
        dashboard.setBounds (0, 0, 1672, 941);
        dashboard.canUndo = true;
        auto image = qmtest::snapshot (dashboard, skin->name);
        EXPECT_EQ (image.getPixelAt (836, 200).getAlpha(), 0) << skin->name;
        EXPECT_EQ (image.getPixelAt (836, 900).getAlpha(), 255) << skin->name;
        {
            juce::Graphics g (image);
            ostrel::KeyFace face;
            face.kind = ostrel::KeyFace::turbo;
            ostrel::paintKey (g, Rf (l.turbo.size, l.turbo.size).withCentre (l.turbo.centre), *skin, face);
            face.kind = ostrel::KeyFace::console;
            for (int k = 0; k < 6; ++k)
            {
                face.index = k < 2 ? k : k + 2;
                face.lit = k == 3;
                face.name = "KEY";
                face.searchlight = face.index == l.claimedKeys[0] ? 1 : face.index == l.claimedKeys[1] ? 2
                                                                                                       : 0;
                ostrel::paintKey (g, Rf (l.keySize, l.keySize).withCentre (l.keyCentres[(size_t) k]), *skin, face);
            }
            face.kind = ostrel::KeyFace::toggle;
            for (size_t h = 0; h < 6; ++h)
            {
                face.down = h == 2;
                ostrel::paintKey (g, Rf (20, 20).withCentre (l.holes[h]), *skin, face);
            }
            ostrel::GearLever lever (*skin, 3);
            lever.setBounds (juce::Rectangle<float>::leftTopRightBottom (l.leverBox.x, l.leverBox.y, l.plate.getRight(), l.plate.getBottom()).toNearestInt());
            g.setOrigin (lever.getPosition());
            lever.paint (g);
        }
        // The turbo key's art covers its hole.
        EXPECT_FALSE (qmtest::near (image.getPixelAt ((int) l.turbo.centre.x, (int) l.turbo.centre.y), juce::Colours::black, 10));
        qmtest::saveShot (image, juce::String (skin->name) + "-parts");
    }
}
} // namespace

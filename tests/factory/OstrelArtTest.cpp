// The Ostrel family's art as the build drew it into the test factory folder: every file at
// the size its layout asks, the glass left clear, every hole, well, gate and bezel on its
// layout place at two pixels a unit, the same bytes on every run, installed with the rest.

#include "ArtSets.h"
#include "OstrelFaces.h"

#include "amps/ostrel/ArtSet.h"
#include "appkit/Folders.h"
#include "face/Art.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
// The art tests read pictures from the first folder through the loader. The byte comparison and
// the installer test read the second one directly from disk.
const juce::File testFactory { QM_TEST_FACTORY_DIR };
const juce::File installedFactory { QM_FACTORY_BUILD_DIR };

using Rf = juce::Rectangle<float>;

const ostrel::Skin* const family[] = { &ostrel::titan(), &ostrel::mars(), &ostrel::ice() };

// Holds the environment for as long as the object lives, so it has to be a named local that is
// still in scope when the art is loaded.
struct InTestFactory
{
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, testFactory.getFullPathName().toStdString() };
    // The three art folder variables are given no value, so while the object lives the factory
    // folder above is the one place these tests name.
    qmtest::ScopedEnv tamsel { "TAMSEL_ART_DIR", std::nullopt };
    qmtest::ScopedEnv ostrel { "OSTREL_ART_DIR", std::nullopt };
    qmtest::ScopedEnv kelbry { "KELBRY_ART_DIR", std::nullopt };
};

juce::Image load (const ostrel::Skin& skin, const char* name)
{
    // The return expression is evaluated before this local is destroyed, so the picture is read
    // while the environment is still in place.
    InTestFactory in;
    return art::loadImage (skin.name, name, skin.artDirVariable);
}

/** The pixel bounds of the colour (within the tolerance) inside a stage rectangle, at two
    pixels a unit. */
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, Rf stageArea, int tolerance = 12)
{
    // Scales to pixels, rounds outwards and clips to the picture, so the scan never reads outside
    // it. A stage area from x 10.25, 5 units wide, becomes 20.5 to 30.5 and is scanned from pixel
    // 20 up to, not including, 31.
    const auto area = (stageArea * 2.0f).getSmallestIntegerContainer().getIntersection (image.getBounds());
    // The bounds start inside out, with right one less than the area's left edge. The first match
    // pulls all four to itself, and with no match, or an empty area, right stays below left.
    int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (qmtest::near (image.getPixelAt (x, y), colour, tolerance))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // The last matching column and row are inclusive while a rectangle's right and bottom are
    // exclusive, hence the added one: a single matching pixel gives a 1 by 1 rectangle, not an
    // empty one.
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The ink is in pixels and the point in stage units, so the point is doubled; the tolerance of one
// pixel is half a unit. The assertion leaves only this helper when there is no ink, and the
// calling test goes on.
void expectCentredOn (juce::Rectangle<int> ink, juce::Point<float> stagePoint, const juce::String& what)
{
    ASSERT_FALSE (ink.isEmpty()) << what;
    EXPECT_NEAR (ink.toFloat().getCentreX(), stagePoint.x * 2.0f, 1.0f) << what;
    EXPECT_NEAR (ink.toFloat().getCentreY(), stagePoint.y * 2.0f, 1.0f) << what;
}

TEST (OstrelArt, EveryFileDecodesAtTheSizeItsLayoutAsks)
{
    for (const auto* skin : family)
    {
        const auto& l = *skin->layout;
        // The distance from the first tone centre to the third is shared by three cells. Centres
        // 120 units apart give a cell of 40 units, so a picture 80 pixels wide.
        const float cell = (l.toneCentre (2).x - l.toneCentre (0).x) / 3.0f;
        struct Size
        {
            const char* name;
            float w, h; // stage units
        };
        // These are stage units and are doubled when compared: the dashboard must be 3344 by 1882
        // pixels and the still 1672 by 418.
        std::vector<Size> sizes { { "dashboard.webp", 1672, 941 },
                                  { "knob-drive.webp", l.driveKnob.knob, l.driveKnob.knob },
                                  { "knob-tone.webp", l.toneKnob.knob, l.toneKnob.knob },
                                  { "socket.webp", l.socketSize, l.socketSize },
                                  { "key-frame-left.webp", l.capLeft, l.frameHeight },
                                  { "key-frame-cell.webp", cell, l.frameHeight },
                                  { "key-frame-right.webp", l.capRight, l.frameHeight },
                                  { "lever.webp", l.leverWidth, l.leverHeight },
                                  { "lever-glow.webp", l.leverWidth + 26, l.leverHeight + 26 },
                                  { "slider-cap.webp", l.sliderCapLength, l.sliderCapLength },
                                  { "fader-cap.webp", l.faderCap, l.faderCap },
                                  { "fader-cap-light.webp", l.faderCap, l.faderCap },
                                  { "toggle-up.webp", 20, 30 },
                                  { "toggle-down.webp", 20, 30 },
                                  { "key-up.webp", l.keySize, l.keySize },
                                  { "key-down.webp", l.keySize, l.keySize },
                                  { "turbo-up.webp", l.turbo.size, l.turbo.size },
                                  { "turbo-down.webp", l.turbo.size, l.turbo.size },
                                  { "still.jpg", 836, 209 } };
        // The names are picked from literals because Size keeps a bare pointer. A name built in a
        // temporary string would be gone by the time the loop below reads it.
        for (int i = 0; i < 4; ++i)
            sizes.push_back ({ i == 0 ? "lamp-0.webp" : i == 1 ? "lamp-1.webp"
                                                    : i == 2   ? "lamp-2.webp"
                                                               : "lamp-3.webp",
                               l.lamps[(size_t) i].getWidth(), l.lamps[(size_t) i].getHeight() });
        if (skin->emblemSprite)
            sizes.push_back ({ "emblem.webp", l.emblem.getWidth(), l.emblem.getHeight() });
        for (const auto& s : sizes)
        {
            const auto image = load (*skin, s.name);
            ASSERT_TRUE (image.isValid()) << skin->name << " " << s.name;
            EXPECT_EQ (image.getWidth(), juce::roundToInt (2.0f * s.w)) << skin->name << " " << s.name;
            EXPECT_EQ (image.getHeight(), juce::roundToInt (2.0f * s.h)) << skin->name << " " << s.name;
        }
        const auto folder = testFactory.getChildFile ("Faces").getChildFile (skin->name);
        // Looks on disk, not through the loader, and checks both ways: a skin without the emblem
        // sprite must not have the file at all.
        EXPECT_EQ (folder.getChildFile ("emblem.webp").existsAsFile(), skin->emblemSprite) << skin->name;

        // The lever and a key-frame cell draw unscaled at row scale 1: whole pixels, twice their units.
        EXPECT_EQ (load (*skin, "lever.webp").getWidth(), 2.0f * l.leverWidth);
        // Compared without rounding, unlike the loop above. A cell of 40.3 units would round from
        // 80.6 to 81 pixels and pass there, but fails here because 81 is not 80.6.
        EXPECT_EQ (load (*skin, "key-frame-cell.webp").getWidth(), 2.0f * cell);

        // The mark is the project's own logo, as the sources hold it.
        InTestFactory in;
        const auto mark = ostrel::markSvg (*skin);
        EXPECT_EQ (mark, juce::File (QM_SOURCE_DIR "/data/brand/makerlogo.svg").loadFileAsString()) << skin->name;
        // Parsing gives null for malformed XML, so the assertion has to come before the pointer is
        // dereferenced for the drawable.
        const auto svg = juce::XmlDocument::parse (mark);
        ASSERT_NE (svg, nullptr);
        EXPECT_NE (juce::Drawable::createFromSVG (*svg), nullptr);
    }
}

TEST (OstrelArt, TheGlassIsClearAndThePanelSolid)
{
    for (const auto* skin : family)
    {
        const auto& l = *skin->layout;
        const auto image = load (*skin, "dashboard.webp");
        ASSERT_TRUE (image.isValid());
        juce::Path glass;
        glass.startNewSubPath (l.windscreenCorners[0]);
        for (size_t i = 1; i < 6; ++i)
            glass.lineTo (l.windscreenCorners[i]);
        glass.closeSubPath();
        // Tests the points 8 units left, right, above and below. A point 5 units inside an upright
        // edge is neither well inside nor well outside, so the soft band along the glass's outline
        // is left unchecked.
        const auto wellInside = [&] (juce::Point<float> p) {
            for (auto d : { juce::Point<float> (-8, 0), { 8, 0 }, { 0, -8 }, { 0, 8 } })
                if (! glass.contains (p + d))
                    return false;
            return true;
        };
        const auto wellOutside = [&] (juce::Point<float> p) {
            for (auto d : { juce::Point<float> (-8, 0), { 8, 0 }, { 0, -8 }, { 0, 8 } })
                if (glass.contains (p + d))
                    return false;
            return true;
        };
        int clear = 0, solid = 0;
        // The steps give 41 rows of 46 samples. The last one, at 1669, 924, reads pixel 3338,
        // 1848, still within the picture.
        for (float y = 4; y < 941; y += 23)
            for (float x = 4; x < 1672; x += 37)
            {
                const juce::Point<float> p (x, y);
                const int alpha = image.getPixelAt ((int) (2 * x), (int) (2 * y)).getAlpha();
                // The roof lies across the glass, so samples within 14 units of its rectangle are
                // not required to be clear. They are not counted as solid either, since their
                // neighbours are inside the glass.
                if (wellInside (p) && ! l.roof.expanded (14).contains (p))
                {
                    ASSERT_EQ (alpha, 0) << skin->name << " at " << x << ", " << y;
                    ++clear;
                }
                else if (wellOutside (p))
                {
                    ASSERT_EQ (alpha, 255) << skin->name << " at " << x << ", " << y;
                    ++solid;
                }
            }
        // Without a minimum for both counts, a wrong outline that sorted few samples into either
        // group could pass with almost nothing checked.
        EXPECT_GT (clear, 500) << skin->name;
        EXPECT_GT (solid, 500) << skin->name;
    }
}

TEST (OstrelArt, HolesWellsGateAndBezelLieOnTheirLayoutPlaces)
{
    for (const auto* skin : family)
    {
        const auto& l = *skin->layout;
        const auto image = load (*skin, "dashboard.webp");
        ASSERT_TRUE (image.isValid());
        const auto c = factoryart::dashboardColours (*skin);
        const juce::String name (skin->name);

        // Searches 8 units beyond the hole on each side, so a hole drawn too large shows up as too
        // wide. A side of 18 is searched in a box of 34 units and must measure 36 pixels, give or
        // take 3. Another hole of the same colour reaching into the box would widen the result.
        const auto holeAt = [&] (juce::Point<float> p, float side, const char* what) {
            expectCentredOn (boundsOf (image, c.hole, Rf (side + 16, side + 16).withCentre (p)), p, name + " " + what);
            EXPECT_NEAR ((float) boundsOf (image, c.hole, Rf (side + 16, side + 16).withCentre (p)).getWidth(), 2 * side, 3.0f)
                << name << " " << what;
        };
        for (size_t i = 0; i < 6; ++i)
            holeAt (l.holes[i], 18, "history hole");
        // The hole is 6 units wider than its key, which leaves a gap of 3 on each side; the turbo
        // key's hole has 8, a gap of 4.
        holeAt (l.keyCentres[0], l.keySize + 6, "high-pass key");
        holeAt (l.keyCentres[1], l.keySize + 6, "low-pass key");
        holeAt (l.learn.centre, l.learn.size + 6, "learn key");
        holeAt (l.turbo.centre, l.turbo.size + 8, "turbo key");
        for (const auto& lamp : l.lamps)
            holeAt (lamp.getCentre(), lamp.getWidth() + 6, "lamp");
        // A wiper key size of zero means the layout has no wiper keys, and their places are then
        // not looked at.
        if (l.wiperKeySize > 0)
            for (const auto& p : l.wiperKeys)
                holeAt (p, l.wiperKeySize + 6, "wiper key");

        // Wells are as large as their areas, with no gap added as for the holes. The search goes 6
        // units further out so that an oversized well is measured, not cut off at the expected
        // edge.
        for (const auto& [area, what] : { std::pair { l.gateFader, "gate fader" }, { l.limiterFader, "limiter fader" }, { l.inFader, "input fader" }, { l.outFader, "output fader" }, { l.sliders[0], "slider" }, { l.sliders[2], "slider" } })
        {
            const auto ink = boundsOf (image, c.well, area.expanded (6));
            expectCentredOn (ink, area.getCentre(), name + " " + what);
            EXPECT_NEAR ((float) ink.getWidth(), 2 * area.getWidth(), 2.0f) << name << " " << what;
            EXPECT_NEAR ((float) ink.getHeight(), 2 * area.getHeight(), 2.0f) << name << " " << what;
        }

        // The gate: the slot down the plate, a notch out to the handle's place at every detent.
        const auto gate = boundsOf (image, c.well, l.plate);
        // The notches reach half a slot's width past the handle's line. With a slot 10 wide and
        // the line at 200, the gate must end at 205 units, pixel 410.
        const float half = l.slot.getWidth() / 2;
        EXPECT_NEAR ((float) gate.getX(), 2 * l.slot.getX(), 1.0f) << name;
        EXPECT_NEAR ((float) gate.getRight(), 2 * (l.notchX + half), 1.0f) << name;
        EXPECT_NEAR ((float) gate.getY(), 2 * l.slot.getY(), 1.0f) << name;
        EXPECT_NEAR ((float) gate.getBottom(), 2 * l.slot.getBottom(), 1.0f) << name;
        for (size_t i = 0; i < l.notches.size(); ++i)
        {
            EXPECT_TRUE (qmtest::colourNear (image, (int) (2 * l.notchX), (int) (2 * l.notches[i]), c.well, 20)) << name << " notch " << i;
            if (i + 1 < l.notches.size())
            {
                // The sum of two neighbouring notches is their midpoint already in pixels: 300 and
                // 340 give row 640, which is unit 320. Plate must show there, as one wide opening
                // would have the same outer bounds as separate notches.
                EXPECT_FALSE (qmtest::near (image.getPixelAt ((int) (2 * l.notchX), (int) (l.notches[i] + l.notches[i + 1])), c.well, 20))
                    << name << " between notches " << i;
            }
        }

        // The bezel round the navigation screen, the screen's glass inside it.
        expectCentredOn (boundsOf (image, c.bezel, l.screen.expanded (14)), l.screen.getCentre(), name + " bezel");
        // The bezel stands 6 units out from the screen on each side, well within the 14 searched.
        EXPECT_NEAR ((float) boundsOf (image, c.bezel, l.screen.expanded (14)).getWidth(), 2 * (l.screen.getWidth() + 12), 2.0f);
        EXPECT_TRUE (qmtest::colourNear (image, (int) (2 * l.screen.getCentreX()), (int) (2 * l.screen.getCentreY()), c.screen, 12));

        // A look by eye.
        const auto shot = qmtest::saveShot (image.rescaled (1672, 941, juce::Graphics::highResamplingQuality), name);
        // A second copy goes into a folder of its own, named after the skin, so the three
        // dashboards can be compared side by side.
        const auto named = juce::File (shot.getParentDirectory().getChildFile ("ostrel").getChildFile (name + "-dashboard.png"));
        named.getParentDirectory().createDirectory();
        shot.copyFileTo (named);
    }
}

TEST (OstrelArt, TamselsHiddenKeyIsPatchedAwayTheOthersUsedAsDrawn)
{
    // Kept for the whole test, because the pictures and art sets are fetched here directly and not
    // through the load helper.
    InTestFactory in;
    const auto& tamsel = ostrel::titan();
    const auto& l = *tamsel.layout;
    const auto file = art::loadImageArgb (tamsel.name, "dashboard.webp", tamsel.artDirVariable);
    const auto& patched = ostrel::artSetFor (tamsel).dashboard;
    ASSERT_TRUE (file.isValid());
    ASSERT_EQ (patched.getBounds(), file.getBounds());
    const auto centre = l.patchCentre * 2.0f;
    // The diameter in units is also the radius in pixels, at two pixels a unit: a patch 30 units
    // across is 60 pixels across, 30 from its centre.
    const float r = l.patchDiameter;
    // Within this square of 160 pixels, everything outside the patch's circle must be exactly as
    // in the file. The half added to x and y measures from the middle of each pixel.
    for (int y = (int) centre.y - 80; y < (int) centre.y + 80; ++y)
        for (int x = (int) centre.x - 80; x < (int) centre.x + 80; ++x)
            if (std::hypot ((float) x + 0.5f - centre.x, (float) y + 0.5f - centre.y) >= r)
            {
                ASSERT_EQ (patched.getPixelAt (x, y), file.getPixelAt (x, y)) << x << ", " << y;
            }
    // The drawn key was there; now its centre shows the panel from the band above.
    const auto panel = factoryart::dashboardColours (tamsel).panel;
    // Both checks are needed: if the file already had the panel's colour here, the patched picture
    // would match it without any patching.
    EXPECT_FALSE (qmtest::near (file.getPixelAt ((int) centre.x, (int) centre.y), panel, 20));
    EXPECT_TRUE (qmtest::near (patched.getPixelAt ((int) centre.x, (int) centre.y), panel, 20));

    for (const auto* skin : { &ostrel::mars(), &ostrel::ice() })
    {
        const auto drawn = art::loadImageArgb (skin->name, "dashboard.webp", skin->artDirVariable);
        const auto& used = ostrel::artSetFor (*skin).dashboard;
        ASSERT_EQ (used.getBounds(), drawn.getBounds());
        const juce::Image::BitmapData a (drawn, juce::Image::BitmapData::readOnly), b (used, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < drawn.getHeight(); ++y)
        {
            // Compared row by row, four bytes a pixel, because rows may be padded in memory and
            // the padding need not agree.
            ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) drawn.getWidth() * 4), 0) << skin->name << " row " << y;
        }
    }
}

TEST (OstrelArt, TwoRunsWriteTheSameBytesAndTheInstallerCopiesThem)
{
    // The build's run wrote the files on disk, and the bytes made here are the second run.
    // Anything that varies between runs, even with an equal picture, fails the comparison.
    for (const auto& set : factoryart::productSets())
        for (const auto& file : set.files)
        {
            juce::MemoryBlock built;
            ASSERT_TRUE (installedFactory.getChildFile ("Faces").getChildFile (set.folder).getChildFile (file.name).loadFileAsData (built))
                << set.folder << "/" << file.name;
            EXPECT_TRUE (factoryart::bytesOf (file) == built) << set.folder << "/" << file.name;
        }

    const auto list = installedFactory.getChildFile ("factory-files.txt").loadFileAsString();
    for (const char* folder : { "TamselAmp", "OstrelAmp", "KelbryAmp" })
    {
        // The line breaks on both sides make this match a whole line of the list, so a longer path
        // that merely contains this one does not count.
        EXPECT_TRUE (list.contains (juce::String ("\nFaces/") + folder + "/dashboard.webp\n")) << folder;
        EXPECT_TRUE (list.contains (juce::String ("\nFaces/") + folder + "/still.jpg\n")) << folder;
    }

    qmtest::TempDir dir;
    // The paths are in single quotes so that spaces do not split them. The script's output is
    // discarded, which leaves its exit status as the sign of failure.
    const auto to = dir.path() / "Factory";
    const auto command = "bash '" + std::string (QM_SOURCE_DIR) + "/scripts/install-factory' '"
                         + installedFactory.getFullPathName().toStdString() + "' '" + to.string() + "' > /dev/null 2>&1";
    ASSERT_EQ (std::system (command.c_str()), 0);
    for (const char* file : { "TamselAmp/dashboard.webp", "OstrelAmp/lever-glow.webp", "KelbryAmp/mark.svg", "TamselAmp/emblem.webp" })
        EXPECT_TRUE (std::filesystem::is_regular_file (to / "Faces" / file)) << file;
    // The copy must keep the difference between the sets: the emblem arrives for TamselAmp and
    // must not appear for KelbryAmp.
    EXPECT_FALSE (std::filesystem::exists (to / "Faces/KelbryAmp/emblem.webp"));
}
} // namespace

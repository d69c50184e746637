// The Vintry art as the build drew it into the test factory folder: every file at its size
// through the art loader, the glass left clear, the wells, slots and sockets on the layout's
// places at two pixels a unit, the grip's shaft and the guard's canvas as the widgets place
// them, the same bytes on every run, installed with the rest, and an editor that finds it.

#include "ArtSets.h"
#include "VintryFace.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/EditorPlaces.h"
#include "amps/vintry/Layout.h"
#include "amps/vintry/SkySim.h"
#include "appkit/Folders.h"
#include "editor/FactoryMissingEditor.h"
#include "face/Art.h"
#include "face/Draw.h"
#include "face/MakerLogo.h"
#include "face/MidiMap.h"
#include "processor/AmpProcessor.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
const juce::File testFactory { QM_TEST_FACTORY_DIR };
const juce::File installedFactory { QM_FACTORY_BUILD_DIR };
namespace l = vintry::layout;
using Rf = juce::Rectangle<float>;

struct InTestFactory
{
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, testFactory.getFullPathName().toStdString() };
    qmtest::ScopedEnv art { vintry::artDirVariable, std::nullopt };
};

juce::Image load (const char* name)
{
    InTestFactory in;
    return vintry::loadArt (name);
}

/** The pixel bounds of the colour (within the tolerance) inside a stage rectangle, at two
    pixels a unit, counting a pixel only when its eight neighbours match too: the edge where a
    light colour blends into black passes through every dark colour on the way. */
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, Rf stageArea, int tolerance = 12)
{
    const auto area = (stageArea * 2.0f).getSmallestIntegerContainer().getIntersection (image.getBounds().reduced (1));
    const auto solid = [&] (int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (! qmtest::near (image.getPixelAt (x + dx, y + dy), colour, tolerance))
                    return false;
        return true;
    };
    int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (solid (x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

TEST (VintryArt, EveryFileDecodesThroughTheArtReaderAtItsSize)
{
    struct Size
    {
        const char* name;
        int w, h; // pixels
    };
    const Size sizes[] = { { "cockpit.webp", 3344, 1882 }, { "knob-drive.webp", 344, 344 }, { "knob-tone.webp", 256, 256 }, { "socket.webp", 288, 288 }, { "throttle-grip.webp", 184, 72 }, { "guard-closed.webp", 290, 336 }, { "guard-open.webp", 290, 336 }, { "guard-on.webp", 290, 336 }, { "fader-cap.webp", 114, 56 }, { "lamp-0.webp", 132, 76 }, { "lamp-1.webp", 134, 76 }, { "lamp-2.webp", 108, 98 }, { "lamp-3.webp", 110, 96 } };
    for (const auto& s : sizes)
    {
        const auto image = load (s.name);
        ASSERT_TRUE (image.isValid()) << s.name;
        EXPECT_EQ (image.getWidth(), s.w) << s.name;
        EXPECT_EQ (image.getHeight(), s.h) << s.name;
    }
    // The knobs and lamps at twice their places, rounded to whole units.
    EXPECT_EQ (load ("knob-drive.webp").getWidth(), 2 * juce::roundToInt (vintry::vintryPlaces().drive.getWidth()));
    EXPECT_EQ (load ("knob-tone.webp").getWidth(), 2 * juce::roundToInt (vintry::vintryPlaces().knobSize));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (load (vintry::CockpitArt::files()[1 + i].name).getBounds(), (l::lamps[i].withZeroOrigin() * 2.0f).toNearestInt()) << i;

    InTestFactory in;
    const auto set = vintry::CockpitArt::load();
    for (const auto& file : vintry::CockpitArt::files())
        EXPECT_TRUE (set.pictureOf (file).isValid()) << file.name;

    // The mark is the project's own logo; the MIDI map the consoles' command text.
    const auto look = vintry::vintryLook (set);
    EXPECT_EQ (look.mark, mirelka::appkit::makerLogoSvg());
    const auto svg = juce::XmlDocument::parse (look.mark);
    ASSERT_NE (svg, nullptr);
    EXPECT_NE (juce::Drawable::createFromSVG (*svg), nullptr);
    EXPECT_EQ (look.midiMap, face::midimap::commandText (channels::vintryLineup().pairs));
    EXPECT_FALSE (look.midiMap.isEmpty());
}

TEST (VintryArt, TheStillSkiesAreTheSkysFirstFramesOverTheGlass)
{
    InTestFactory in;
    for (int detent = 0; detent < 4; ++detent)
    {
        const auto image = vintry::stillSkyPicture (detent);
        ASSERT_TRUE (image.isValid()) << detent;
        ASSERT_EQ (image.getWidth(), 2736);
        ASSERT_EQ (image.getHeight(), 482);
        // The windshield at two pixels a unit, bottom-left based: 62 pixels under the glass's top.
        const auto u = vintry::skyUniforms (vintry::firstFrameState ((float) detent / 3.0f), 0.0f, 0.0f, 2736.0f, 420.0f);
        double sum = 0.0;
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int row = 1; row < 482; row += 3)
            for (int x = 1; x < 2736; x += 3)
            {
                const auto c = vintry::skyPixel (u, (float) x + 0.5f, (float) (481 - row) + 0.5f);
                const auto byte = [] (float v) { return std::clamp (v, 0.0f, 1.0f) * 255.0f; };
                const auto p = pixels.getPixelColour (x, row);
                sum += (std::abs (p.getRed() - byte (c.r)) + std::abs (p.getGreen() - byte (c.g)) + std::abs (p.getBlue() - byte (c.b))) / 3.0;
                ++count;
            }
        EXPECT_LT (sum / count, 3.0) << detent;
    }
    // Each channel its own sky: the stars streak the further the lever goes.
    const auto clean = vintry::stillSkyPicture (0), hiGain = vintry::stillSkyPicture (3);
    int differing = 0;
    for (int y = 0; y < 482; y += 4)
        for (int x = 0; x < 2736; x += 4)
            differing += ! qmtest::near (clean.getPixelAt (x, y), hiGain.getPixelAt (x, y), 12);
    EXPECT_GT (differing, 2000);
}

TEST (VintryArt, TheGlassIsClearAndThePanelSolid)
{
    const auto image = load ("cockpit.webp");
    ASSERT_TRUE (image.isValid());
    int clear = 0, solid = 0;
    for (float y = 3; y < 941; y += 11)
        for (float x = 3; x < 1672; x += 17)
        {
            const juce::Point<float> p (x, y);
            const int alpha = image.getPixelAt ((int) (2 * x), (int) (2 * y)).getAlpha();
            if (l::glass.contains (p))
            {
                ASSERT_EQ (alpha, 0) << x << ", " << y;
                ++clear;
            }
            else if (! l::glass.expanded (8).contains (p))
            {
                ASSERT_EQ (alpha, 255) << x << ", " << y;
                ++solid;
            }
        }
    EXPECT_GT (clear, 1500);
    EXPECT_GT (solid, 5000);
    // The glass's edge rows and columns themselves: clear just inside, solid just outside.
    const auto glass = (l::glass * 2.0f).toNearestInt();
    for (int x = glass.getX(); x < glass.getRight(); x += 7)
    {
        ASSERT_EQ (image.getPixelAt (x, glass.getY()).getAlpha(), 0) << x;
        ASSERT_EQ (image.getPixelAt (x, glass.getBottom() - 1).getAlpha(), 0) << x;
        ASSERT_EQ (image.getPixelAt (x, glass.getY() - 1).getAlpha(), 255) << x;
        ASSERT_EQ (image.getPixelAt (x, glass.getBottom()).getAlpha(), 255) << x;
    }
}

TEST (VintryArt, WellsSlotsAndSocketsLieOnTheirLayoutPlaces)
{
    const auto image = load ("cockpit.webp");
    ASSERT_TRUE (image.isValid());
    const factoryart::CockpitColours c;
    const auto places = vintry::vintryPlaces();

    struct Well
    {
        const char* what;
        Rf area;
        juce::Colour colour;
        bool sized; // the ink as large as the area
    };
    std::vector<Well> wells { { "drive knob", places.drive, c.well, false },
                              { "tone row", l::toneRow, c.well, true },
                              { "lever frame", l::leverFrame, c.well, true },
                              { "turbo frame", l::turboFrame, c.well, true },
                              { "input meter", l::inMeter, c.well, true },
                              { "output meter", l::outMeter, c.well, true },
                              { "tuner", l::tunerStrip, c.well, true },
                              { "high-pass key", vintry::centredRect (l::filterKeys[0], 82.5f, 66.0f), c.hole, false },
                              { "low-pass key", vintry::centredRect (l::filterKeys[1], 82.5f, 66.0f), c.hole, false } };
    for (const auto& slider : l::sliderFrames)
        wells.push_back ({ "slider groove", slider, c.well, false });
    for (const auto& lamp : l::lamps)
        wells.push_back ({ "lamp socket", lamp, c.hole, false });
    for (const auto& w : wells)
    {
        const auto ink = boundsOf (image, w.colour, w.area.expanded (6));
        ASSERT_FALSE (ink.isEmpty()) << w.what;
        EXPECT_NEAR (ink.toFloat().getCentreX(), 2 * w.area.getCentreX(), 1.0f) << w.what;
        EXPECT_NEAR (ink.toFloat().getCentreY(), 2 * w.area.getCentreY(), 1.0f) << w.what;
        if (w.sized)
        {
            // Less the pixel the neighbour rule takes off each side.
            EXPECT_NEAR ((float) ink.getWidth(), 2 * w.area.getWidth() - 2, 2.0f) << w.what;
            EXPECT_NEAR ((float) ink.getHeight(), 2 * w.area.getHeight() - 2, 2.0f) << w.what;
        }
    }
    // The drive knob's well is round, 8 units wider than the knob all round.
    const auto drive = boundsOf (image, c.well, places.drive.expanded (12));
    EXPECT_NEAR ((float) drive.getWidth(), 2 * (places.drive.getWidth() + 16) - 2, 2.0f);
    EXPECT_FALSE (qmtest::near (image.getPixelAt (drive.getX() + 4, drive.getY() + 4), c.well, 12));

    // The fader slots: caps from rows 381 and 711 across x 113 … 183, the body between.
    const float outShift = l::outFader.getX() - l::inFader.getX();
    for (const float shift : { 0.0f, outShift })
    {
        const int left = (int) (2 * (l::faderArt.getX() + shift)), right = (int) (2 * (l::faderArt.getRight() + shift));
        for (const int row : { 381, 711 })
        {
            for (int x = left; x < right; ++x)
                ASSERT_TRUE (qmtest::colourNear (image, x, 2 * row, c.slotCap, 12)) << "cap row " << row;
            EXPECT_FALSE (qmtest::near (image.getPixelAt (left + 4, 2 * row - 1), c.slotCap, 12)) << "above row " << row;
        }
        EXPECT_TRUE (qmtest::colourNear (image, left + 4, 2 * 560, c.slotBody, 12));
        EXPECT_TRUE (qmtest::colourNear (image, (left + right) / 2, 2 * 560, c.hole, 12));
        EXPECT_FALSE (qmtest::near (image.getPixelAt (left - 2, 2 * 560), c.slotBody, 12));
        EXPECT_FALSE (qmtest::near (image.getPixelAt (right + 1, 2 * 560), c.slotBody, 12));
        EXPECT_FALSE (qmtest::near (image.getPixelAt (left + 4, 2 * 735), c.slotCap, 12));
    }

    // A look by eye: the cockpit over a plain sky.
    juce::Image shot (juce::Image::ARGB, 1672, 941, true);
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff1c2a52));
        g.drawImage (image, shot.getBounds().toFloat());
    }
    qmtest::saveShot (shot, "cockpit-art");
}

TEST (VintryArt, TheGripsShaftAndTheGuardsCanvasAreWhereTheWidgetsPutThem)
{
    const auto grip = load ("throttle-grip.webp");
    ASSERT_TRUE (grip.isValid());
    // Above the bar only the shaft shows.
    const auto shaft = qmtest::inkBounds (grip, juce::Colours::transparentBlack, 128, { 0, 0, grip.getWidth(), 12 });
    ASSERT_FALSE (shaft.isEmpty());
    EXPECT_NEAR (shaft.toFloat().getCentreX(), 0.6297468f * (float) grip.getWidth(), 1.0f);
    EXPECT_LT (shaft.getWidth(), grip.getWidth() / 4);
    EXPECT_NEAR (factoryart::gripShaft, 0.6297468f, 1.0e-6f);

    const auto closed = load ("guard-closed.webp"), open = load ("guard-open.webp"), on = load ("guard-on.webp");
    ASSERT_TRUE (closed.isValid() && open.isValid() && on.isValid());
    EXPECT_EQ (closed.getBounds(), open.getBounds());
    EXPECT_EQ (on.getBounds(), open.getBounds());
    // The canvas has the art area's aspect: the frame less 10 each side and 6 top and bottom.
    EXPECT_NEAR ((float) open.getWidth() / (float) open.getHeight(), (165.0f - 20.0f) / (180.0f - 12.0f), 0.005f);
    // Its opaque part, by which the button places all three, fills it.
    EXPECT_EQ (face::imageBounds (open), open.getBounds().toFloat());
    // The raised lid shows in the upper part, the switch's lamp ring only when on.
    const int upper = (int) (0.2f * (float) open.getHeight()), mid = open.getWidth() / 2;
    EXPECT_FALSE (qmtest::near (open.getPixelAt (mid, upper), closed.getPixelAt (mid, upper), 30));
    const int lower = (int) (0.75f * (float) open.getHeight());
    EXPECT_FALSE (qmtest::near (open.getPixelAt (mid - 44, lower), on.getPixelAt (mid - 44, lower), 30));
}

TEST (VintryArt, TwoRunsWriteTheSameBytesTheInstallerCopiesThemAndTheEditorFindsThem)
{
    const auto set = factoryart::vintrySet();
    EXPECT_EQ (set.folder, "VintryAmp");
    juce::StringArray names;
    for (const auto& file : set.files)
    {
        names.add (file.name);
        juce::MemoryBlock built;
        ASSERT_TRUE (installedFactory.getChildFile ("Faces/VintryAmp").getChildFile (file.name).loadFileAsData (built)) << file.name;
        EXPECT_TRUE (factoryart::bytesOf (file) == built) << file.name;
    }
    for (const auto& file : vintry::CockpitArt::files())
        EXPECT_TRUE (names.contains (file.name)) << file.name;
    EXPECT_TRUE (names.contains ("mark.svg"));
    EXPECT_TRUE (names.contains ("midi.txt"));
    for (const char* still : { "sky-clean.jpg", "sky-edge.jpg", "sky-crunch.jpg", "sky-hi-gain.jpg" })
        EXPECT_TRUE (names.contains (still)) << still;
    EXPECT_EQ (names.size(), 19);

    const auto list = installedFactory.getChildFile ("factory-files.txt").loadFileAsString();
    for (const auto& name : names)
        EXPECT_TRUE (list.contains ("\nFaces/VintryAmp/" + name + "\n")) << name;

    qmtest::TempDir dir;
    const auto to = dir.path() / "Factory";
    const auto command = "bash '" + std::string (QM_SOURCE_DIR) + "/scripts/install-factory' '"
                         + installedFactory.getFullPathName().toStdString() + "' '" + to.string() + "' > /dev/null 2>&1";
    ASSERT_EQ (std::system (command.c_str()), 0);
    for (const auto& name : names)
        EXPECT_TRUE (std::filesystem::is_regular_file (to / "Faces/VintryAmp" / name.toStdString())) << name;

    // The amp's editor, as a host opens it on the installed folder, is no factory-missing note.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, to.string());
    qmtest::ScopedEnv art (vintry::artDirVariable, std::nullopt);
    AmpProcessor processor (products::vintry());
    processor.prepareToPlay (48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dynamic_cast<ui::FactoryMissingEditor*> (editor.get()), nullptr);
    editor.reset();
    processor.releaseResources();
}
} // namespace

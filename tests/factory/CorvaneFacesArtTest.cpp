// The Corvane cabin the build draws, checked by construction: each picture read back with
// libwebp at twice its table size; a layer's three lights with one alpha; the dashboard's
// window where the sky's pipeline starts, its drum windows clear and its dial ticks along the
// needle angles of their marked values; needles, wheel and drums as the cabins turn and roll
// them; the lights told apart; a second run the same bytes, listed for the installer.

#include "ArtSets.h"
#include "CorvaneFaces.h"

#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Textures.h"
#include "support/WebpRead.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The pictures are read from this folder; the installed one serves only the last test, which
// compares bytes and the installer's list.
const juce::File testFactory { QM_TEST_FACTORY_DIR };
const juce::File installedFactory { QM_FACTORY_BUILD_DIR };

juce::File corvaneFile (const std::string& name) { return testFactory.getChildFile ("Faces/CorvaneAmp").getChildFile (juce::String (name)); }

// Light 0 is clean, 1 dirty and 2 flash. The layer is an index into the cabin table, and the tests
// below rely on its order: 0 dashboard, 1 wheel, 4 to 10 needles, 11 and 12 drum strips.
qmtest::WebpPixels layerPicture (int layer, int light)
{
    return qmtest::readWebp (corvaneFile (halvor::lightFileName (halvor::cabinLayers[(size_t) layer].name, light)));
}

// Four bytes a pixel with alpha last: in a picture 1200 wide, the pixel at 600, 600 has its alpha
// at (600 * 1200 + 600) * 4 + 3 = 2882403. The point must lie inside the picture, as nothing here
// checks it.
int alphaAt (const qmtest::WebpPixels& p, int x, int y) { return p.rgba[((size_t) y * (size_t) p.width + (size_t) x) * 4 + 3]; }

// A stage point in a picture drawn at twice the stage: the pixel under it.
juce::Colour atStage (const qmtest::WebpPixels& p, double x, double y) { return p.at ((int) std::floor (2 * x), (int) std::floor (2 * y)); }

// Returns x and writes y. Degrees run clockwise from straight up, with y growing downwards: from
// 600, 600 at distance 564, 0 degrees gives 600, 36 and 90 degrees gives 1164, 600. The unit is
// the caller's, stage units for the dials and picture pixels for the wheel.
double along (double cx, double cy, double degrees, double distance, double& y)
{
    const double a = degrees * juce::MathConstants<double>::pi / 180.0;
    y = cy - std::cos (a) * distance;
    return cx + std::sin (a) * distance;
}

// Rec. 709 weights on the stored channel values, so the result runs from 0 to 255. Alpha plays no
// part; callers that need it weigh it themselves.
double luminance (juce::Colour c) { return 0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue(); }

TEST (CorvaneFacesArt, EveryPictureIsTwiceItsDesignAndALayersLightsShareOneAlpha)
{
    for (int i = 0; i < halvor::cabinLayerCount; ++i)
    {
        const auto& layer = halvor::cabinLayers[(size_t) i];
        const auto clean = layerPicture (i, 0);
        ASSERT_EQ (clean.width, (int) std::lround (2 * layer.design.w)) << layer.name;
        ASSERT_EQ (clean.height, (int) std::lround (2 * layer.design.h)) << layer.name;
        for (int light : { 1, 2 })
        {
            const auto other = layerPicture (i, light);
            ASSERT_EQ (other.width, clean.width) << layer.name << " " << light;
            ASSERT_EQ (other.height, clean.height) << layer.name << " " << light;
            size_t differing = 0;
            // Starting at 3 and stepping by 4 visits the alpha bytes alone. The sizes were
            // asserted equal first, so the same index fits both pictures.
            for (size_t k = 3; k < clean.rgba.size(); k += 4)
                differing += clean.rgba[k] != other.rgba[k];
            EXPECT_EQ (differing, 0u) << layer.name << " " << light;
        }
    }
    // Controls outside the layer table, by size only: the drive knob's 194 pixels stand for a
    // design of 97.
    for (const auto& [name, w, h] : { std::tuple { "knob-drive.webp", 194, 194 }, std::tuple { "knob-tone.webp", 126, 126 },
                                      std::tuple { "fader-cap.webp", 72, 36 } })
        EXPECT_EQ (qmtest::webpSize (corvaneFile (name)), juce::Point<int> (w, h)) << name;
}

TEST (CorvaneFacesArt, TheDashboardsWindowIsWhereTheSkyPipelineStartsAndItsDrumWindowsAreClear)
{
    for (int light = 0; light < 3; ++light)
    {
        const auto dash = layerPicture (0, light);
        ASSERT_GT (dash.width, 0);
        // The drum windows are clear as well, so alphaBounds is given them along with the pixels.
        const auto drums = halvor::drumWindows (dash.width);
        const auto bounds = halvor::alphaBounds (dash.rgba.data(), dash.width, dash.height, drums);
        ASSERT_FALSE (bounds.seeThrough.empty);
        // The GL cabin's rows from the see-through box, and the pipeline's starting window.
        const int top = std::max (0, (int) std::floor (bounds.seeThrough.y0 / 2.0) - 4);
        // Picture rows are halved to stage rows and widened by 4, within the stage's 941. The
        // box's last row is inclusive, hence the + 1: a y1 of 1283 gives 1284 / 2 + 4 = 646.
        const int bottom = std::min (941, (int) std::ceil ((bounds.seeThrough.y1 + 1) / 2.0) + 4);
        const halvor::HalvorView::ViewSettings start;
        EXPECT_EQ (top, (int) std::lround (start.top * 941)) << light;
        // The view settings are fractions of the stage height, so 646 - 54 = 592 rows must match a
        // height of about 0.629.
        EXPECT_EQ (bottom - top, (int) std::lround (start.height * 941)) << light;
        EXPECT_EQ (top, 54);
        EXPECT_EQ (bottom, 646);
        // The opaque box has to reach the four edges of the picture, so the panel fills it with no
        // clear margin.
        EXPECT_TRUE (bounds.opaque.x0 == 0 && bounds.opaque.y0 == 0 && bounds.opaque.x1 == dash.width - 1
                     && bounds.opaque.y1 == dash.height - 1);

        // Every pixel of a drum window is clear; the panel round it is opaque.
        for (const auto& d : halvor::drums)
        {
            // The drums are given by centre and size in stage units; this is the top left corner
            // in picture pixels.
            const int x0 = (int) (2 * (d.centreX - d.width / 2)), y0 = (int) (2 * (d.centreY - d.height / 2));
            int clear = 0;
            for (int y = y0; y < y0 + (int) (2 * d.height); ++y)
                for (int x = x0; x < x0 + (int) (2 * d.width); ++x)
                    clear += alphaAt (dash, x, y) == 0;
            // Twice the width by twice the height is four times the area, so a single pixel that
            // is not fully clear fails the count.
            EXPECT_EQ (clear, (int) (4 * d.width * d.height)) << d.name;
            EXPECT_EQ (alphaAt (dash, x0 - 12, y0 + 10), 255) << d.name;
        }
        // The window is clear right across, between the panel's rows.
        for (const double x : { halvor::windowLeft + 40, 700.0, 1400.0, halvor::windowRight - 40 })
        {
            // One stage unit is two picture pixels, so these four samples pin the window's upper
            // and lower edges to within that distance.
            EXPECT_EQ (atStage (dash, x, halvor::windowTop + 1).getAlpha(), 0) << x;
            EXPECT_EQ (atStage (dash, x, halvor::windowBottom - 1).getAlpha(), 0) << x;
            EXPECT_EQ (atStage (dash, x, halvor::windowTop - 1).getAlpha(), 255) << x;
            EXPECT_EQ (atStage (dash, x, halvor::windowBottom + 1).getAlpha(), 255) << x;
        }
    }
}

TEST (CorvaneFacesArt, DialTicksLieAlongTheNeedleAnglesOfTheirMarkedValues)
{
    const auto dash = layerPicture (0, 0);
    ASSERT_GT (dash.width, 0);
    for (const auto& s : halvor::dialScales)
    {
        const auto& in = halvor::instruments[(size_t) s.dial];
        // The tick's inner and outer ends are fractions of the dial's radius: 0.8 and 0.9 on a
        // radius of 100 would put the sample at 85, the middle of the tick's length.
        const double mid = (s.inner + s.outer) / 2 * in.radius;
        for (int k = 0; k < s.count; ++k)
        {
            double y = 0;
            const double x = along (in.centreX, in.centreY, halvor::dialAngle (s.dial, s.first + s.step * k), mid, y);
            // Ticks must be brighter than 160 and the face between them darker than 70, so a tick
            // drawn at a wrong angle tends to fail both ways.
            EXPECT_GT (luminance (atStage (dash, x, y)), 160) << in.name << " tick " << k;
            // The last tick has no next one to measure half-way to.
            if (k + 1 == s.count)
                continue;
            // Half-way to the next tick, the face.
            const double between = (halvor::dialAngle (s.dial, s.first + s.step * k) + halvor::dialAngle (s.dial, s.first + s.step * (k + 1))) / 2;
            // This call overwrites y, so the tick has to be sampled before it.
            const double bx = along (in.centreX, in.centreY, between, mid, y);
            EXPECT_LT (luminance (atStage (dash, bx, y)), 70) << in.name << " between " << k;
        }
    }
}

TEST (CorvaneFacesArt, NeedlesPointUpSymmetricAboutTheirPivotAndTheWheelIsCentredOnIts)
{
    // Needle n is layer 4 + n and belongs to instrument n, so the two tables must keep the same
    // order.
    for (int n = 0; n < 7; ++n)
    {
        const auto needle = layerPicture (4 + n, 0);
        const auto& in = halvor::instruments[(size_t) n];
        // The picture spans the dial's diameter at two pixels a stage unit, hence four radii.
        ASSERT_EQ (needle.width, (int) (4 * in.radius)) << in.name;
        const auto box = halvor::alphaBounds (needle.rgba.data(), needle.width, needle.height, {}).opaque;
        ASSERT_FALSE (box.empty) << in.name;
        // The opaque box is centred on the pivot, where both cabins turn the picture.
        EXPECT_NEAR ((box.x0 + box.x1 + 1) / 2.0, needle.width / 2.0, 1.0) << in.name;
        EXPECT_NEAR ((box.y0 + box.y1 + 1) / 2.0, needle.height / 2.0, 1.0) << in.name;
        // Each pixel of the left half is compared with its mirror in the right half, and the
        // largest alpha difference may be 8 of 255.
        int worst = 0;
        for (int y = 0; y < needle.height; ++y)
            for (int x = 0; x < needle.width / 2; ++x)
                worst = std::max (worst, std::abs (alphaAt (needle, x, y) - alphaAt (needle, needle.width - 1 - x, y)));
        EXPECT_LE (worst, 8) << in.name;
        // Up: the accent's pointer; down: a faint tail (the compass points both ways, pale below).
        const int c = needle.width / 2, up = needle.height / 2 - (int) (0.9 * in.radius), down = needle.height / 2 + (int) (0.9 * in.radius);
        // The offset of 0.9 radius is in picture pixels, so the sample lies 0.45 of the dial's
        // radius from the pivot on the stage.
        const auto tip = needle.at (c, up);
        EXPECT_EQ (tip.getAlpha(), 255) << in.name;
        // Red well above green and green well above blue means an orange: 230, 150, 60 would pass
        // with gaps of 80 and 90.
        EXPECT_GT (tip.getRed(), tip.getGreen() + 60) << in.name;
        EXPECT_GT (tip.getGreen(), tip.getBlue() + 30) << in.name;
        // Instrument 0 is the compass, whose lower end is a pale pointer of its own instead of a
        // faint tail.
        if (n == 0)
            EXPECT_GT (luminance (needle.at (c, down)), 200) << in.name;
        else
            EXPECT_LT (needle.at (c, down).getAlpha(), 128) << in.name;
    }

    const auto wheel = layerPicture (1, 0);
    // The 600s, 282 and 180 below are written for this size, so the test stops here if the wheel
    // is drawn at another.
    ASSERT_EQ (wheel.width, 1200);
    const auto box = halvor::alphaBounds (wheel.rgba.data(), wheel.width, wheel.height, {}).opaque;
    EXPECT_NEAR ((box.x0 + box.x1 + 1) / 2.0, 600.0, 1.0);
    EXPECT_NEAR ((box.y0 + box.y1 + 1) / 2.0, 600.0, 1.0);
    // Its pivot is the wheel table's; the hub is open, the rim closed, a spoke on each side.
    EXPECT_EQ (halvor::wheelArea.x + halvor::wheelArea.w / 2, halvor::wheelPivot.x);
    EXPECT_EQ (halvor::wheelArea.y + halvor::wheelArea.h / 2, halvor::wheelPivot.y);
    EXPECT_EQ (alphaAt (wheel, 600, 600), 0);
    // The eight directions are sampled on the rim, 564 pixels out, and between hub and rim, 360
    // out. Steps of 45 are exact in a double, so the == against the spoke angles is sound, but a
    // spoke at an angle between them would not be looked for.
    for (double angle = 0; angle < 360; angle += 45)
    {
        double y = 0;
        const double x = along (600, 600, angle, 2 * 282, y);
        EXPECT_EQ (alphaAt (wheel, (int) x, (int) y), 255) << angle;
        // Reuses y, so the rim check above has to come first.
        const double sx = along (600, 600, angle, 2 * 180, y);
        const bool spoke = std::any_of (halvor::wheelSpokes.begin(), halvor::wheelSpokes.end(), [angle] (double s) { return s == angle; });
        EXPECT_EQ (alphaAt (wheel, (int) sx, (int) y), spoke ? 255 : 0) << angle;
    }
}

TEST (CorvaneFacesArt, DrumStripsAreOpaqueFacesWithTheirLettersAndSharps)
{
    for (int light = 0; light < 3; ++light)
        for (int layer : { 11, 12 })
        {
            const auto strip = layerPicture (layer, light);
            // The faces are stacked 64 rows apiece, so 512 rows hold eight.
            ASSERT_EQ (strip.height, 512);
            // Asserted rather than expected, so the first pixel that is not opaque ends the test
            // instead of reporting thousands.
            for (size_t k = 3; k < strip.rgba.size(); k += 4)
                ASSERT_EQ (strip.rgba[k], 255) << layer << " " << light;
        }
    // Ink on every face but the letter drum's first and the sharp drum's even ones.
    for (int layer : { 11, 12 })
    {
        const auto strip = layerPicture (layer, 0);
        for (int face = 0; face < halvor::drumFaces; ++face)
        {
            int ink = 0;
            // Leaves out 8 rows at the top and bottom of a face and 4 columns at the sides, so
            // dark edges there are not counted as ink. Face 1 is counted over rows 72 to 119.
            for (int y = face * 64 + 8; y < face * 64 + 56; ++y)
                for (int x = 4; x < strip.width - 4; ++x)
                    ink += luminance (strip.at (x, y)) < 100;
            // Layer 11 carries the letters and is blank on face 0 only; layer 12 carries the
            // sharps on faces 1, 3, 5 and 7.
            const bool marked = layer == 11 ? face > 0 : face % 2 == 1;
            if (marked)
                EXPECT_GT (ink, 40) << layer << " face " << face;
            else
                EXPECT_EQ (ink, 0) << layer << " face " << face;
        }
    }
}

TEST (CorvaneFacesArt, DirtyIsDarkerAndFlashBluerThanClean)
{
    for (int i = 0; i < halvor::cabinLayerCount; ++i)
    {
        // Means weighted by alpha, so clear pixels add nothing and a layer that is mostly empty is
        // judged by what is drawn.
        double lum[3] = {}, blue[3] = {};
        for (int light = 0; light < 3; ++light)
        {
            const auto p = layerPicture (i, light);
            double weight = 0;
            for (size_t k = 0; k < p.rgba.size(); k += 4)
            {
                const double a = p.rgba[k + 3] / 255.0;
                lum[light] += a * (0.2126 * p.rgba[k] + 0.7152 * p.rgba[k + 1] + 0.0722 * p.rgba[k + 2]);
                // Blue above red, which may be negative: an opaque 100, 100, 150 adds 50.
                blue[light] += a * ((double) p.rgba[k + 2] - p.rgba[k]);
                weight += a;
            }
            // A picture that is empty or wholly clear leaves the weight at 0 and the means not a
            // number, and both comparisons below then fail.
            lum[light] /= weight;
            blue[light] /= weight;
        }
        const auto* name = halvor::cabinLayers[(size_t) i].name;
        // With a clean mean of 100 the dirty one must be under 70. The flash is compared by its
        // blue excess, not its brightness, which may go either way.
        EXPECT_LT (lum[1], 0.7 * lum[0]) << name;
        EXPECT_GT (blue[2], blue[0] + 20) << name;
    }
}

TEST (CorvaneFacesArt, TwoRunsWriteTheSameBytesListedForTheInstaller)
{
    const auto set = factoryart::corvaneFacesSet ({});
    EXPECT_EQ (set.folder, "CorvaneAmp");
    // 42 fits thirteen layers in three lights, 39, plus two knobs and the fader cap, so adding a
    // picture means changing this number.
    ASSERT_EQ (set.files.size(), 42u);
    const auto list = installedFactory.getChildFile ("factory-files.txt").loadFileAsString();
    for (const auto& file : set.files)
    {
        juce::MemoryBlock built;
        ASSERT_TRUE (installedFactory.getChildFile ("Faces/CorvaneAmp").getChildFile (file.name).loadFileAsData (built)) << file.name;
        // The bytes made in this run are compared with the file the build wrote, so drawing and
        // encoding must give the same result each time.
        EXPECT_TRUE (factoryart::bytesOf (file) == built) << file.name;
        // The line breaks on both sides make this match a whole line, not the end of a longer
        // path. An entry on the list's very first line would not match, having no break before it.
        EXPECT_TRUE (list.contains ("\nFaces/CorvaneAmp/" + file.name + "\n")) << file.name;
    }
    EXPECT_TRUE (list.contains ("\nFaces/CorvaneAmp/midi.txt\n"));
}
} // namespace

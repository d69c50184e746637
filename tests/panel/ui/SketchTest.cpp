// The cabinet sketch: paintTile and paintHorn on a recording surface against numbers worked
// out here from the drawing rules and the catalogue rows; paint into images, read back by
// geometry and by pixels, on either catalogue and both in turn.

#include "Looks.h"
#include "panel/Recorder.h"
#include "panel/ui/CabPicker.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using cabtest::Call;
using cabtest::callIs;
using cabtest::centred;
using cabtest::Recorder;
using pallon::CabPicker;
using pallon::Panel::Catalogue;
using CabSetup = pallon::Panel::Setup;

const Catalogue& bass = pallon::Panel::bassSetup();
const Catalogue& guitar = pallon::Panel::guitarSetup();

// Should indexOf give a negative index, the cast makes it huge and at() throws instead of reading
// outside the list.
const pallon::Panel::CabinetEntry& entryOf (const Catalogue& c, const char* name)
{
    return c.cabinets.at ((size_t) c.indexOf (name));
}

// The rules' colour arithmetic, written out again here.
double at (std::uint32_t rgb, std::uint32_t alpha)
{
    // Recorded arguments are doubles, and a double holds any 32-bit colour exactly, so packed
    // colours can be compared as numbers.
    return (double) ((rgb & 0xffffffu) | (alpha << 24));
}
double scaledBy (std::uint32_t argb, double f)
{
    // Only the alpha is scaled. A half goes to the even neighbour in the default rounding mode:
    // 0xe6 is 230, times 0.45 is 103.5, which becomes 104.
    return at (argb, (std::uint32_t) std::nearbyint ((argb >> 24) * f));
}

std::vector<Call> hornCalls (double x, double y, double s, std::uint32_t colour)
{
    // The line width follows the scale between two limits: s = 40 asks for 0.4 and gets 0.7, s =
    // 100 gets 1, s = 400 asks for 4 and gets 1.2.
    const double v = std::clamp (0.01 * s, 0.7, 1.2);
    // Three nested boxes, each smaller and set slightly higher than the one before. At s = 100 the
    // outer is 12 × 6.5, and the inner ones sit 0.4 and 0.7 px above its centre.
    const auto F = centred (x, y, 0.12 * s, 0.065 * s);
    const auto M = centred (x, y - 0.004 * s, 0.075 * s, 0.038 * s);
    const auto T = centred (x, y - 0.007 * s, 0.03 * s, 0.016 * s);
    // Takes the box by value and returns it with corner and thickness appended, so F, M and T can
    // be used again for the outlines.
    const auto with = [] (std::vector<double> r, std::initializer_list<double> more) {
        r.insert (r.end(), more);
        return r;
    };
    // Seven pairs of a colour and a shape. The order matters: the fills go from the outside in,
    // and the outlines come after them so that no fill covers a line. The inner fill's size is
    // held at 0 because 0.065 × s − 2 × v would turn negative below a scale of about 21.5.
    return {
        { "setColour", { (double) 0x99000000u } },
        { "fillRoundedRect", with (F, { 0.014 * s }) },
        { "setColour", { scaledBy (colour, 0.1) } },
        { "fillRoundedRect", { F[0] + v, F[1] + v, std::max (0.0, F[2] - 2 * v), std::max (0.0, F[3] - 2 * v), 0.012 * s } },
        { "setColour", { (double) 0x73000000u } },
        { "fillRoundedRect", with (M, { 0.009 * s }) },
        { "setColour", { (double) 0xff000000u } },
        { "fillRoundedRect", with (T, { 0.005 * s }) },
        { "setColour", { scaledBy (colour, 0.45) } },
        { "drawRoundedRect", with (M, { 0.009 * s, 0.7 * v }) },
        { "setColour", { scaledBy (colour, 0.8) } },
        { "drawRoundedRect", with (T, { 0.005 * s, 0.7 * v }) },
        { "setColour", { (double) colour } },
        { "drawRoundedRect", with (F, { 0.014 * s, v }) },
    };
}

void expectCalls (const std::vector<Call>& actual, const std::vector<Call>& expected, const std::string& what)
{
    // Ends this helper at once on a length mismatch, so the loop cannot index past the shorter
    // list.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (callIs (actual[i], expected[i], 1e-4)) << what << " call " << i;
}

TEST (CabSketch, HornTakesItsSevenStepsWithTheLineClamped)
{
    // The unclamped line would be 0.4, 0.5, 1, 1.2 and 4: two below the lower limit, one between,
    // one on the upper limit and one above it.
    for (double s : { 40.0, 50.0, 100.0, 120.0, 400.0 })
    {
        Recorder r;
        CabPicker::paintHorn (r, { 30, 40 }, (float) s, 0xe6b9a6ff);
        expectCalls (r.calls, hornCalls (30, 40, s, 0xe6b9a6ff), "scale " + std::to_string (s));
    }
}

TEST (CabSketch, TileOfA4x10WithMicAOn)
{
    // 200 px per metre: the 0.61 × 0.66 m box at (10, 20) is 122 × 132, its centre (71, 86).
    const auto& entry = entryOf (bass, "4x10-classic");
    Recorder r;
    CabPicker::paintTile (r, bass, entry, { 10, 20, 122, 132 }, CabSetup {}, 0.55f, 10.0f);
    // R is the driver radius in pixels, 0.105 × 200 = 21.
    const double s = 200, R = 0.105 * s;
    std::vector<Call> expected {
        { "setColour", { 0x8c15151f } }, // 255 × 0.55 = 140.25
        { "fillRoundedRect", { 10, 20, 122, 132, 2 } },
        { "setColour", { 0x8c050509 } },
        { "fillRoundedRect", { 15, 25, 112, 122, 1.5 } }, // inset 0.025 × 200 = 5
        { "setColour", { (double) 0x3d9778ffu } },
        { "drawRoundedRect", { 10, 20, 122, 132, 2, 1 } },
        { "setColour", { (double) 0xd99778ffu } },
    };
    // Catalogue places are metres from the box's centre with y upwards, hence the minus. The
    // driver at (−0.145, 0.145) lands on (71 − 29, 86 − 29) = (42, 57). The colour was set once
    // before the loop, so no further setColour is expected between drivers.
    for (const auto& [x, y] : entry.drivers)
    {
        // The outer ring is 42 across; the inner is a quarter of that, 10.5, with a thinner line.
        auto outer = centred (71 + x * s, 86 - y * s, 2 * R, 2 * R);
        outer.push_back (1);
        auto inner = centred (71 + x * s, 86 - y * s, R / 2, R / 2);
        inner.push_back (0.8);
        expected.push_back ({ "drawEllipse", outer });
        expected.push_back ({ "drawEllipse", inner });
    }
    // The horn comes after the drivers and before the marker, so the marker stays on top.
    for (auto& c : hornCalls (71, 86, s, 0xe6b9a6ff))
        expected.push_back (c);
    // Mic A at (−0.3, 0) of the first driver (−0.145, 0.145): 6.3 px left of its centre.
    expected.push_back ({ "setColour", { (double) 0xffff8a3du } });
    // R is 21, so the marker's centre is at (42 − 6.3, 57) = (35.7, 57).
    expected.push_back ({ "fillEllipse", centred (71 - 29 - 0.3 * R, 86 - 29, 10, 10) });
    expectCalls (r.calls, expected, "4x10-classic");
}

TEST (CabSketch, RoundCabinetsHaveRounderCornersAndTheInsetHasAFloor)
{
    for (const auto* catalogue : { &bass, &guitar })
        for (const auto& entry : catalogue->cabinets)
        {
            const bool round = entry.name.find ("-round") != std::string::npos;
            // One scale on each side of the floor: 0.025 × 40 = 1 is raised to 1.5, while 0.025 ×
            // 150 = 3.75 stands.
            for (double s : { 40.0, 150.0 })
            {
                Recorder r;
                const float w = (float) (entry.width * s), h = (float) (entry.height * s);
                CabPicker::paintTile (r, *catalogue, entry, { 0, 0, w, h }, CabSetup {}, 0.55f, 10.0f);
                ASSERT_GE (r.calls.size(), 6u);
                // Calls 1 and 5 are the outer fill and its outline, and argument 4, after the
                // box's four numbers, is the corner. Both must use the same one, or the outline
                // would leave the fill's edge.
                EXPECT_DOUBLE_EQ (r.calls[1].args[4], round ? 4 : 2) << entry.name;
                EXPECT_DOUBLE_EQ (r.calls[5].args[4], round ? 4 : 2) << entry.name;
                const double b = std::max (0.025 * s, 1.5);
                EXPECT_TRUE (callIs (r.calls[3], { "fillRoundedRect", { b, b, w - 2 * b, h - 2 * b, 1.5 } }, 1e-4)) << entry.name;
            }
        }
}

TEST (CabSketch, PortsFollowTheBackOverride)
{
    struct Case
    {
        const char* name;
        int back;
        bool port;
        double x = 0, y = 0, width = 0; // metres
    };
    // A back of −1 keeps the cabinet's own, 1 means ported, and the other values listed draw no
    // port even on a cabinet that has one. The short slot is (0.26 − 0.17) × 2 − 0.04 = 0.14 m
    // wide instead of 0.2.
    const Case cases[] {
        { "8x10-classic", 1, true, 0, 0.045 - 0.61, 0.2 }, // closed of its own, switched to ported
        { "8x10-classic", -1, false },
        { "8x10-classic", 0, false },
        { "8x10-classic", 2, false },
        { "1x15-classic", -1, true, 0, -0.22, 0.2 }, // ported of its own
        { "1x15-classic", 1, true, 0, -0.22, 0.2 },
        { "1x15-classic", 0, false },
        { "1x15-classic", 2, false },
        { "1x15-classic", 3, false },
        { "1x12-round", -1, true, 0.17, -0.12, (0.26 - 0.17) * 2 - 0.04 }, // near the side: a shorter slot
        { "1x15-plain", 1, true, 0, 0.045 - 0.33, 0.2 },                   // closed, without a port of its own
    };
    const double s = 100;
    for (const auto& c : cases)
    {
        const auto& entry = entryOf (bass, c.name);
        CabSetup setup;
        setup.back = c.back;
        Recorder r;
        const float w = (float) (entry.width * s), h = (float) (entry.height * s);
        CabPicker::paintTile (r, bass, entry, { 0, 0, w, h }, setup, 0.55f, 10.0f);
        const auto what = std::string (c.name) + " back " + std::to_string (c.back);
        // Call 6 is a setColour either way: black when a port slot follows, the driver violet when
        // the drawing goes straight to the drivers.
        const bool drawn = callIs (r.calls[6], { "setColour", { (double) 0xff000000u } });
        EXPECT_EQ (drawn, c.port) << what;
        if (drawn && c.port)
        {
            // The slot's height is 0.035 m but at least 2 px; at 100 px per metre that is 3.5.
            auto slot = centred (w / 2 + c.x * s, h / 2 - c.y * s, c.width * s, std::max (0.035 * s, 2.0));
            slot.push_back (1);
            EXPECT_TRUE (callIs (r.calls[7], { "fillRoundedRect", slot }, 1e-4)) << what;
        }
    }
}

TEST (CabSketch, HornOffDrawsFaintAndMarkersPutBUnderA)
{
    const auto& entry = entryOf (bass, "1x15-classic");
    CabSetup setup;
    setup.a.horn = setup.b.horn = false;
    setup.bOn = true;
    // Replaces the whole of a, including the horn flag set above, so what stands in these braces
    // is what counts. The x of 1 is measured in driver radii.
    setup.a = { 1.0f, 0.0f, 0.05f, false, "", 0.0f, 0.0f };
    setup.b.x = 0.2f;
    setup.b.y = 0.5f;
    const double s = 100, R = 0.165 * s;
    Recorder r;
    const float w = (float) (entry.width * s), h = (float) (entry.height * s);
    CabPicker::paintTile (r, bass, entry, { 0, 0, w, h }, setup, 0.55f, 8.0f);
    const double cx = w / 2, cy = h / 2 - 0.02 * s;                                 // first driver (0, 0.02)
    // A horn that is off is still drawn, in the faint text colour instead of the light violet.
    const auto horn = hornCalls (w / 2 + 0.22 * s, h / 2 - 0.2 * s, s, 0x666f6b86); // textFaint at 102
    // B comes first, so A covers it where the two overlap. With R = 16.5, B sits 3.3 right of and
    // 8.25 above the driver's centre.
    const std::vector<Call> markers {
        { "setColour", { (double) 0xffb9a6ffu } },
        { "fillEllipse", centred (cx + 0.2 * R, cy - 0.5 * R, 8, 8) },
        { "setColour", { (double) 0xffff8a3du } },
        { "fillEllipse", centred (cx + R, cy, 8, 8) }, // on the driver's right rim
    };
    // Keeps the iterator arithmetic below from reaching in front of the first call.
    ASSERT_GE (r.calls.size(), horn.size() + markers.size());
    const std::vector<Call> tail (r.calls.end() - (long) (horn.size() + markers.size()), r.calls.end());
    auto expected = horn;
    expected.insert (expected.end(), markers.begin(), markers.end());
    expectCalls (tail, expected, "horn off, both mics");

    // With A off, B's marker must be the very last thing drawn.
    setup.aOn = false;
    Recorder onlyB;
    CabPicker::paintTile (onlyB, bass, entry, { 0, 0, w, h }, setup, 0.55f, 8.0f);
    expectCalls ({ onlyB.calls.end() - 2, onlyB.calls.end() }, { markers[0], markers[1] }, "A off");
}

// A software renderer that counts its transparency layers.
// The sketch over the editors' dark ground, as a person sees it.
juce::Image onDark (const juce::Image& image)
{
    // For the saved and golden pictures only; the pixel checks read the original, whose
    // transparency is lost on this opaque ground.
    juce::Image shown (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    juce::Graphics g (shown);
    g.fillAll (juce::Colour (0xff0b0b10));
    g.drawImageAt (image, 0, 0);
    return shown;
}

// Counts the layers opened and closed, then hands each call on to the base class. Without that,
// the layer would not be blended and the painted image would be wrong.
class CountingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    void beginTransparencyLayer (float opacity) override
    {
        ++begun;
        LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        ++ended;
        LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }
    int begun = 0, ended = 0;
};

juce::Image painted (const Catalogue& c, int index, const CabSetup& setup = {}, int width = 400, int height = 200,
                     int* layers = nullptr)
{
    auto image = cabtest::clearImage (width, height);
    CountingRenderer renderer (image);
    {
        // The Graphics only refers to the renderer, so it lives in an inner block and ends first.
        juce::Graphics g (renderer);
        CabPicker::paint (g, c, index, setup, { 0, 0, (float) width, (float) height }, 0.85f);
    }
    // Packs both counts into one number: 11 is one begun and one ended, 10 a layer left open. This
    // reads clearly while fewer than ten are ended.
    if (layers != nullptr)
        *layers = renderer.begun * 10 + renderer.ended;
    return image;
}

// The drivers' rims and the markers of a sketch painted by painted() at scale s (px per metre).
void expectDriversAndMarkers (const juce::Image& image, const pallon::Panel::CabinetEntry& entry, const CabSetup& setup,
                              double s, const std::string& what)
{
    const double w = entry.width * s, h = entry.height * s;
    // The box ends 372 from the left and 200 from the top, which holds only for painted()'s
    // default size of 400 × 200. Images of another size cannot be checked here.
    const double cx = 372 - w / 2, cy = 200 - h / 2, R = entry.driverRadius * s;
    // Each driver's rim at its top, in the driver violet.
    for (const auto& [x, y] : entry.drivers)
    {
        // Takes the pixel at the top of the rim, straight above the driver's centre.
        const auto px = (int) std::floor (cx + x * s), py = (int) std::floor (cy - y * s - R);
        const auto p = image.getPixelAt (px, py);
        EXPECT_GT (p.getAlpha(), 60) << what << " driver rim " << px << "," << py;
        // The violet 0x9778ff has more blue than green, and neither the opacity nor the blending
        // changes that.
        EXPECT_GT (p.getBlue(), p.getGreen()) << what;
    }
    // Both microphones are placed relative to the first driver in the catalogue row, whatever the
    // number of drivers.
    const double ox = cx + entry.drivers[0].first * s, oy = cy - entry.drivers[0].second * s;
    // The markers, 10 px across, at full alpha under the layer's 0.85.
    const auto expectMarker = [&] (const CabSetup::Mic& mic, juce::uint32 colour) {
        const auto px = (int) std::floor (ox + mic.x * R), py = (int) std::floor (oy - mic.y * R);
        // 0.85 × 255 is about 217. As A is painted over B, the two need separate places when both
        // are on, or B's point would show A's colour.
        EXPECT_TRUE (qmtest::near (image.getPixelAt (px, py), juce::Colour (colour).withAlpha ((juce::uint8) 217), 6))
            << what << " marker at " << px << "," << py;
    };
    if (setup.bOn)
        expectMarker (setup.b, 0xffb9a6ff);
    if (setup.aOn)
        expectMarker (setup.a, 0xffff8a3d);
}

class CabSketchPaint : public cabtest::KeptLooks
{
};

TEST_F (CabSketchPaint, ScalesToTheCatalogueLargestCabinetAtTheBottomRight)
{
    struct Case
    {
        const Catalogue& catalogue;
        const char* name;
        double s;
    };
    // Bass: 0.72 m at most wide, 1.24 high: s = min(200 / 0.72, 200 / 1.24) = 161.29. Guitar:
    // 0.76 × 0.76: 200 / 0.76 = 263.16.
    const Case cases[] { { bass, "8x10-classic", 200 / 1.24 }, { bass, "2x10-classic-tall", 200 / 1.24 }, { guitar, "4x12-closed", 200 / 0.76 }, { guitar, "1x12-open", 200 / 0.76 }, { bass, "8x10-classic", 200 / 1.24 } }; // bass again, after guitar
    // The scale comes from the largest cabinet in the catalogue, not from the one drawn, so
    // cabinets of one kind keep their relative sizes: the 1x12 is drawn at the same 263 px per
    // metre as the 4x12.
    for (const auto& c : cases)
    {
        const auto& entry = entryOf (c.catalogue, c.name);
        const auto image = painted (c.catalogue, c.catalogue.indexOf (c.name));
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 0);
        EXPECT_NEAR (ink.getRight(), 372, 1.0) << c.name;
        EXPECT_EQ (ink.getBottom(), 200) << c.name;
        // The outline reaches half its width past the box and is antialiased, so the ink may be a
        // little larger than the box.
        EXPECT_NEAR (ink.getWidth(), entry.width * c.s, 2.5) << c.name;
        EXPECT_NEAR (ink.getHeight(), entry.height * c.s, 2.5) << c.name;
    }
    EXPECT_NEAR (200 / 1.24, 161.29, 0.01);
}

TEST_F (CabSketchPaint, AnIndexOutsideTheCatalogueDrawsNothingInsideItsLayer)
{
    for (int index : { -1, (int) bass.cabinets.size(), 1000 })
    {
        int layers = 0;
        EXPECT_EQ (qmtest::peakAlpha (painted (bass, index, {}, 400, 200, &layers)), 0) << index;
        // Even when there is nothing to draw, the layer that was begun must be ended, or later
        // drawing on the same Graphics would land in it.
        EXPECT_EQ (layers, 11) << index; // one begun, one ended
    }
    int layers = 0;
    EXPECT_GT (qmtest::peakAlpha (painted (bass, 0, {}, 400, 200, &layers)), 0);
    EXPECT_EQ (layers, 11);
}

TEST_F (CabSketchPaint, DriversAndMarkersInTheImage)
{
    struct Case
    {
        const Catalogue& catalogue;
        const char* name;
        double s;
        const char* golden;
    };
    const Case cases[] { { bass, "4x10-classic", 200 / 1.24, "sketch-bass-4x10" },
                         { guitar, "4x12-closed", 200 / 0.76, "sketch-guitar-4x12" } };
    for (const auto& c : cases)
    {
        const auto& entry = entryOf (c.catalogue, c.name);
        CabSetup setup;
        setup.bOn = true;
        setup.b.x = 0.5f;
        // y grows upwards in the setup, so −0.5 puts B below the driver's centre, apart from A.
        setup.b.y = -0.5f;
        const auto image = painted (c.catalogue, c.catalogue.indexOf (c.name), setup);
        const auto shown = onDark (image);
        qmtest::saveShot (shown, c.golden);
        expectMatchesGolden (shown, "panel/ui", c.golden);

        expectDriversAndMarkers (image, entry, setup, c.s, c.name);
    }
}

TEST_F (CabSketchPaint, KindsDrawnInTurnEqualEachDrawnAlone)
{
    CabSetup setup;
    setup.bOn = true;
    const int bassIndex = bass.indexOf ("8x10-classic"), guitarIndex = guitar.indexOf ("2x12-vertical");
    // Each kind is painted once for reference, then both alternate. A scale or anything else kept
    // from the other catalogue would change the later images.
    const auto bassAlone = painted (bass, bassIndex, setup);
    const auto guitarAlone = painted (guitar, guitarIndex, setup);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_TRUE (qmtest::sameWithin (painted (bass, bassIndex, setup), bassAlone, { 0, 0.0 })) << round;
        EXPECT_TRUE (qmtest::sameWithin (painted (guitar, guitarIndex, setup), guitarAlone, { 0, 0.0 })) << round;
    }
    // The same index on the other kind's list is another cabinet, or none.
    EXPECT_FALSE (qmtest::sameWithin (painted (guitar, bassIndex, setup), bassAlone, { 0, 0.0 }));
}
} // namespace

TEST_F (CabSketchPaint, AVarnelAmpsDefaultCabinetWhereItsStatePutsIt)
{
    qmtest::PlayingAmp amp;
    // The default cabinet is drawn on the cabinet pool and then becomes the state's user IR.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return amp.processor->currentCabinetIr().userIr != nullptr; }, 60000));
    const auto cab = amp.processor->cabStateFor (amp.processor->currentCabinetIr());
    ASSERT_TRUE (cab.valid);
    const auto& catalogue = pallon::Panel::catalogueFor (amp.processor->product().kind == ProductKind::bass ? 1 : 2);
    const int index = catalogue.indexOf (cab.state.box);
    // A fatal check, as the index is used below to pick the catalogue row.
    ASSERT_GE (index, 0) << cab.state.box;
    // The state's places, in the panel's units.
    CabSetup setup;
    // Only the places, the switches and the back are carried over, which is what the driver and
    // marker checks depend on; the horn flags keep their defaults.
    setup.a.x = (float) cab.state.a.x;
    setup.a.y = (float) cab.state.a.y;
    setup.b.x = (float) cab.state.b.x;
    setup.b.y = (float) cab.state.b.y;
    setup.aOn = cab.state.a.on;
    setup.bOn = cab.state.b.on;
    setup.back = cab.state.back;
    const auto image = painted (catalogue, index, setup);
    qmtest::saveShot (onDark (image), "varnel-default");
    double largestW = 0, largestH = 0;
    for (const auto& e : catalogue.cabinets)
    {
        largestW = std::max (largestW, (double) e.width);
        largestH = std::max (largestH, (double) e.height);
    }
    // The smaller of the two scales applies, so that the largest width and the largest height both
    // fit into 200 px, even if they belong to different cabinets.
    expectDriversAndMarkers (image, catalogue.cabinets[(size_t) index], setup, std::min (200 / largestW, 200 / largestH),
                             cab.state.box);
}

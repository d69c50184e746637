// The Corvane cabin in the GL pipeline: the art scale and the sets the storm keeps, the box
// weights and the premultiply against sums written here, the window rows, the worker's
// hand-over with a scripted loader, and cabin frames on Mesa checked at points worked out from
// the cabin tables.

#include "HalvorGlKit.h"
#include "amps/halvor/sky/Cockpit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <system_error>

using namespace juce::gl;

namespace
{
using namespace halvortest;
using Picture = HalvorGl::Picture;

// Pins the art quality, so that what a frame asks for depends on its width and the storm and not
// on a quality chosen at run time.
HalvorView::Options fixedLevel (int level = 3)
{
    HalvorView::Options o;
    o.quality = level;
    return o;
}

// One opaque colour per light: clean red, dirty blue, flash green.
constexpr std::array<std::array<std::uint8_t, 4>, 3> lights { { { 200, 40, 40, 255 }, { 40, 40, 200, 255 }, { 40, 200, 40, 255 } } };

// The test set: an opaque dashboard over the stage's top-left quarter (836 × 470 stage pixels)
// in the light's colour, every other layer transparent (an empty layer).
void quarterDashboard (int layer, int set, Picture& out)
{
    // The pictures are drawn at twice the stage, so 1672 × 940 lands on 836 × 470 stage pixels. A
    // layer with alpha 0 throughout still counts as received, but yields no texture.
    out = layer == 0 ? flat (1672, 940, lights[(std::size_t) set]) : flat (4, 4, { 0, 0, 0, 0 });
}

// Loads every set the frame of this width wants, taking results until none is loading.
bool loadAll (HalvorGl& gl, int width)
{
    // The request comes first because it marks the wanted sets as loading. Without it the loop
    // below would see nothing pending and report success at once.
    gl.requestLayers (width);
    // The bound turns a stalled loader into a false return instead of a hang. Two hundred polls
    // leave ample room for the 39 layers of three full sets.
    for (int i = 0; i < 200; ++i)
    {
        if (! gl.layerSets[0].loading && ! gl.layerSets[1].loading && ! gl.layerSets[2].loading)
            return true;
        gl.pollLayer (true);
    }
    return false;
}

// The cabin alone over opaque black in the output, as RGBA rows bottom-up.
std::vector<std::uint8_t> cabinOnly (HalvorGl& gl, int W, int H)
{
    // drawCabin goes into the pipeline's own output buffer, which has a size only after a frame
    // has been rendered. Callers therefore render once at the same W and H first, and a mismatch
    // is reported here.
    EXPECT_EQ (gl.outputWidth, W) << "render a frame first";
    glBindFramebuffer (GL_FRAMEBUFFER, gl.output);
    glViewport (0, 0, W, H);
    // Opaque black adds nothing to a blended colour, so the pixels read back are the cabin's own
    // premultiplied colours, and places it leaves alone stay exactly 0.
    glClearColor (0, 0, 0, 1);
    glClear (GL_COLOR_BUFFER_BIT);
    glBindVertexArray (gl.quad);
    gl.drawCabin (W, H);
    glBindVertexArray (0);
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    gl.readPixels (px, w, h);
    return px;
}

// The output pixel at stage point (x, y) for a W × H output (rows bottom-up).
std::array<int, 4> atStage (const std::vector<std::uint8_t>& px, int W, int H, double x, double y)
{
    // A failed read-back gives a buffer of the wrong size. The value −1 in each channel then fails
    // the colour checks instead of indexing past the end.
    if (px.size() != (std::size_t) W * (std::size_t) H * 4)
        return { -1, -1, -1, -1 };
    // Stage x scales to output columns: at W = 209, stage x 400 gives 400 · 209 / 1672 = 50. The
    // clamp keeps a point on the right edge, which would give W itself, inside the row.
    const int ox = std::clamp ((int) std::floor (x * W / halvor::stageWidth), 0, W - 1);
    // Stage y runs down while the rows run up, so y is flipped before scaling. With H = 118, stage
    // y 200 gives (941 − 200) · 118 / 941 = 92.9, hence row 92 from the bottom.
    const int oy = std::clamp ((int) std::floor ((halvor::stageHeight - y) * H / halvor::stageHeight), 0, H - 1);
    return pixelAt (px, W, ox, oy);
}

// Compares red, green and blue; the fourth channel of the pixel is not looked at.
void expectNear (const std::array<int, 4>& got, std::array<double, 3> want, int tolerance, const std::string& what)
{
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR (got[c], want[c], tolerance) << what << " channel " << c;
}

bool runLong (qmtest::GlScreen& screen, std::function<void()> work)
{
    return screen.run (std::move (work), 120000);
}
} // namespace

TEST (HalvorCabinNumbers, BoxWeightsAreTheExactOverlapsAndThePremultiplyRoundsInIntegers)
{
    // 5 → 2: each output covers 2.5 inputs.
    const auto five = HalvorGl::boxFilter (5, 2);
    // Output 0 spans inputs 0 to 2.5 and so takes 1, 1 and half of a pixel, which over 2.5 is 0.4,
    // 0.4, 0.2. Output 1 starts in the middle of input 2, so its first index is 2 and that pixel
    // is shared by both.
    EXPECT_EQ (five.first, (std::vector<int> { 0, 2 }));
    const std::vector<std::vector<double>> fiveWeights { { 0.4, 0.4, 0.2 }, { 0.2, 0.4, 0.4 } };
    // 3 → 2: each output covers 1.5 inputs.
    const auto three = HalvorGl::boxFilter (3, 2);
    // Output 0 spans inputs 0 to 1.5: a whole pixel and a half, over 1.5, give 2/3 and 1/3. Output
    // 1 is the mirror image and starts in input 1.
    EXPECT_EQ (three.first, (std::vector<int> { 0, 1 }));
    const std::vector<std::vector<double>> threeWeights { { 2.0 / 3, 1.0 / 3 }, { 1.0 / 3, 2.0 / 3 } };
    // The lengths are asserted before the values, since a missing weight would otherwise make the
    // inner loop read past the end.
    for (const auto& [got, want] : { std::pair { five.weights, fiveWeights }, std::pair { three.weights, threeWeights } })
    {
        ASSERT_EQ (got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k)
        {
            ASSERT_EQ (got[k].size(), want[k].size()) << k;
            for (std::size_t j = 0; j < got[k].size(); ++j)
                EXPECT_NEAR (got[k][j], want[k][j], 1e-12) << k << " " << j;
        }
    }

    // Kept at size, every pixel is premultiplied as floor ((c · a + 127) / 255).
    Picture p;
    p.width = 4;
    p.height = 1;
    // The alphas 255, 128, 1 and 0 cover the ends of the rounding. At alpha 128, 255 becomes
    // (32640 + 127) / 255 = 128; at alpha 1, 200 becomes 1 but 100 becomes 0; at alpha 0 the
    // colour vanishes.
    p.pixels = { 255, 128, 1, 255, 255, 128, 1, 128, 200, 100, 3, 1, 77, 66, 55, 0 };
    std::vector<std::uint8_t> out;
    // The four numbers after the picture are the box's corners, both inclusive, so 0, 0 to 3, 0 is
    // the whole 4 × 1 picture. The last two are the output size, equal here, so no pixels are
    // blended.
    HalvorGl::resampleBox (p, 0, 0, 3, 0, 4, 1, out);
    std::vector<std::uint8_t> want;
    for (std::size_t i = 0; i < 16; i += 4)
    {
        const int a = p.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            want.push_back ((std::uint8_t) ((p.pixels[i + c] * a + 127) / 255));
        want.push_back ((std::uint8_t) a);
    }
    EXPECT_EQ (out, want);

    // 3 × 3 → 2 × 2: the weighted sum of premultiplied pixels, rounded, worked here.
    Picture q;
    q.width = q.height = 3;
    // Each pixel differs in colour and alpha, so a swapped row, column or weight changes the
    // result. The largest i, 8, gives 160, 95 and alpha 220, all within a byte.
    for (int i = 0; i < 9; ++i)
        q.pixels.insert (q.pixels.end(), { (std::uint8_t) (20 * i), (std::uint8_t) (255 - 20 * i), 90, (std::uint8_t) (100 + 15 * i) });
    HalvorGl::resampleBox (q, 0, 0, 2, 2, 2, 2, out);
    ASSERT_EQ (out.size(), 16u);
    for (int ky = 0; ky < 2; ++ky)
        for (int kx = 0; kx < 2; ++kx)
            for (int c = 0; c < 4; ++c)
            {
                double sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                    {
                        // An output's first input equals its own index in the 3 → 2 case, as the
                        // indices {0, 1} above show, so kx + i and ky + j name the covered pixels.
                        const int x = kx + i, y = ky + j;
                        const auto* px = &q.pixels[(std::size_t) (y * 3 + x) * 4];
                        // The premultiply, with its integer rounding, comes before the weighting.
                        // Weighting first and multiplying afterwards would give other bytes and
                        // let the colour of faint pixels bleed in.
                        const int v = c == 3 ? px[3] : (px[c] * px[3] + 127) / 255;
                        sum += threeWeights[(std::size_t) kx][(std::size_t) i] * threeWeights[(std::size_t) ky][(std::size_t) j] * v;
                    }
                // Halves round up. For output (0, 0) the alpha is (4 · 100 + 2 · 115 + 2 · 145 +
                // 160) / 9 = 120.
                EXPECT_EQ (out[(std::size_t) ((ky * 2 + kx) * 4 + c)], (int) std::floor (sum + 0.5)) << kx << ky << c;
            }
}

TEST (HalvorCabinNumbers, TheArtScaleMovesInEighthsAndShrinksOnlyBelowEightyPercent)
{
    HalvorView view (fixedLevel());
    HalvorGl gl (view);
    gl.layerStarted = true; // no worker: only the requests are looked at
    const auto scaleAfter = [&] (const std::vector<int>& widths) {
        // Zero stands for no scale chosen yet, so each case starts afresh. The widths are then
        // asked in turn on one object, because the scale kept from the earlier width decides
        // whether a smaller one is taken.
        gl.artScale = 0;
        for (const int w : widths)
            gl.requestLayers (w);
        return gl.artScale;
    };
    struct Case
    {
        std::vector<int> widths;
        float scale;
    };
    // The scale is width / 1672 raised to the next eighth, within 0.25 to 2. From scale 1, width
    // 1300 wants 0.78, raised to 0.875, which is above 80% and keeps 1. Width 1200 wants 0.72,
    // raised to 0.75, and shrinks. Growth, as from 836 to 1672, is taken at once.
    for (const auto& c : { Case { { 1672 }, 1 }, Case { { 836 }, 0.5f }, Case { { 3344 }, 2 }, Case { { 4000 }, 2 },
                           Case { { 100 }, 0.25f }, Case { { 1672, 1400 }, 1 }, Case { { 1672, 1300 }, 1 },
                           Case { { 1672, 1200 }, 0.75f }, Case { { 836, 1672 }, 1 } })
        EXPECT_FLOAT_EQ (scaleAfter (c.widths), c.scale) << c.widths.front() << " then " << c.widths.back();
    // The clean and the flash set asked at the loaded scale; a storm off and steady wants no dirty set.
    EXPECT_TRUE (gl.layerSets[0].loading);
    // The last case went from 0.5 to 1, so the load in progress must have been asked again at the
    // new scale.
    EXPECT_FLOAT_EQ (gl.layerSets[0].staging.scale, 1);
    EXPECT_TRUE (gl.layerSets[2].loading);
    EXPECT_FALSE (gl.layerSets[1].loading);
}

TEST (HalvorCabinNumbers, TheDirtySetDropsFourSecondsAfterTheStormLastStoodAboveAThousandth)
{
    HalvorView view (fixedLevel());
    HalvorGl gl (view);
    gl.layerStarted = true;
    double now = 100;
    // The clock reads the local variable by reference, so the test moves time by assigning to it
    // and needs no sleep.
    gl.clock = [&] { return now; };
    // The switch is off but the storm still stands at 0.5, as while it fades. The level alone must
    // be enough to want the dirty set.
    view.state.stormOn = 0;
    view.state.storm = 0.5;
    gl.requestLayers (1672);
    ASSERT_TRUE (gl.layerSets[1].loading);
    view.state.storm = 0;
    // The storm last stood above the threshold at 100, so these times are 1, 3 and 3.99 seconds
    // later, all short of the four-second hold.
    for (const double t : { 101.0, 103.0, 103.99 })
    {
        now = t;
        gl.requestLayers (1672);
        EXPECT_TRUE (gl.layerSets[1].loading) << t;
    }
    // Exactly 4 seconds after 100 the hold is over, so the limit itself already drops the set.
    now = 104.0;
    gl.requestLayers (1672);
    EXPECT_FALSE (gl.layerSets[1].loading);
    EXPECT_TRUE (gl.layerSets[0].loading); // clean stays
    now = 150;
    gl.requestLayers (1672);
    EXPECT_FALSE (gl.layerSets[1].loading);
    // The level is still 0 here. The switch by itself asks for the dirty set, so loading can begin
    // before the storm has risen.
    view.state.stormOn = 1;
    gl.requestLayers (1672);
    EXPECT_TRUE (gl.layerSets[1].loading);
    EXPECT_FLOAT_EQ (gl.layerSets[1].staging.scale, 1);
}

TEST (HalvorCabinNumbers, TheDashboardsSeeThroughRowsGiveTheWindowAndNeedlesKeepTheirCentre)
{
    HalvorView view (fixedLevel());
    HalvorGl gl (view);
    // Both flags are set by hand so that the checks below can see placeLayer clear them; a moved
    // window makes the sky's stored frames useless.
    gl.viewSettings.historyValid = gl.viewSettings.previousValid = true;
    HalvorGl::LayerResult r;
    r.windowFound = true;
    // Rows are counted in the picture, at twice the stage. The top becomes 108 / 2 − 4 = 50 and
    // the bottom (1291 + 1) / 2 + 4 = 650, so the window reaches four stage pixels beyond the
    // see-through rows on both sides.
    r.windowY0 = 108;
    r.windowY1 = 1291;
    gl.placeLayer (r);
    EXPECT_EQ (gl.windowTop, 50);
    EXPECT_EQ (gl.windowBottom, 650);
    // The view takes the window as fractions of the stage's 941 rows: it starts at 50 and is 650 −
    // 50 = 600 high.
    EXPECT_DOUBLE_EQ (gl.viewSettings.top, 50.0 / 941);
    EXPECT_DOUBLE_EQ (gl.viewSettings.height, 600.0 / 941);
    EXPECT_FALSE (gl.viewSettings.historyValid);
    EXPECT_FALSE (gl.viewSettings.previousValid);
    // The same rows again change nothing; the history is left alone.
    gl.viewSettings.historyValid = true;
    gl.placeLayer (r);
    EXPECT_TRUE (gl.viewSettings.historyValid);
    // Rows 116..1283 give the starting window 54..646, so the sky keeps its place.
    HalvorView fresh (fixedLevel());
    HalvorGl other (fresh);
    // A copy taken before placing, so that the comparison is with the starting values and not with
    // the object's own later state.
    const auto start = other.viewSettings;
    r.windowY0 = 116;
    r.windowY1 = 1283;
    other.placeLayer (r);
    EXPECT_EQ (other.windowTop, 54);
    EXPECT_EQ (other.windowBottom, 646);
    EXPECT_DOUBLE_EQ (other.viewSettings.top, start.top);
    EXPECT_DOUBLE_EQ (other.viewSettings.height, start.height);

    // A 61 × 201 needle with its opaque part off-centre is boxed symmetrically about the picture's
    // centre and placed at its dial's pivot; the front piece keeps its own box.
    Script script;
    script.paint = [] (int, int, Picture& out) {
        out = flat (61, 201, { 0, 0, 0, 0 });
        // The opaque part is already centred across, since columns 25 to 35 surround column 30.
        // Down the picture, rows 10 to 60 lie wholly above the centre row 100.
        for (int y = 10; y <= 60; ++y)
            for (int x = 25; x <= 35; ++x)
                out.pixels[(std::size_t) (y * 61 + x) * 4 + 3] = 255;
    };
    HalvorGl worker (fresh, script.art());
    Picture picture;
    std::vector<std::uint8_t> pixels;
    for (const int layer : { 3, 2 })
    {
        HalvorGl::LayerResult result;
        // The job is called directly on this thread and no worker is started, so its result can be
        // looked at before it is placed.
        worker.layerJob ({ 0, 2, 1 }, layer, picture, pixels, result);
        ASSERT_TRUE (result.ok);
        // For the needle, row 10 is mirrored about row 100 to 190, which keeps the picture's
        // centre in the middle of the box. A tight box ending at row 60 would make the needle turn
        // about the wrong point.
        const std::array<int, 4> box = layer == 3 ? std::array<int, 4> { 25, 10, 35, 190 } : std::array<int, 4> { 25, 10, 35, 60 };
        EXPECT_EQ ((std::array<int, 4> { result.x0, result.y0, result.x1, result.y1 }), box) << layer;
        EXPECT_EQ (result.width, box[2] - box[0] + 1); // art scale 2: full size
        worker.placeLayer (result);
    }
    const auto& needle = worker.layers[3];
    EXPECT_EQ (needle.kind, 2);
    EXPECT_DOUBLE_EQ (needle.centreX, halvor::dials[0].pivotX);
    EXPECT_DOUBLE_EQ (needle.centreY, halvor::dials[0].pivotY);
    // The box is 11 × 181 picture pixels. Halving once gives stage pixels and once more gives the
    // half extent, hence the division by 4.
    EXPECT_DOUBLE_EQ (needle.halfW, 11 / 4.0);
    EXPECT_DOUBLE_EQ (needle.halfH, 181 / 4.0);
    const auto& front = worker.layers[2];
    EXPECT_EQ (front.kind, 0);
    // Both box corners are inclusive, so the far edge is 36 and the middle is (25 + 36) / 2 = 30.5
    // in the picture, or 15.25 on the stage.
    EXPECT_DOUBLE_EQ (front.centreX, (25 + 35 + 1) / 4.0);
    EXPECT_DOUBLE_EQ (front.centreY, (10 + 60 + 1) / 4.0);
}

TEST (HalvorCabinNumbers, AWorkerThatCannotStartLeavesTheCabinToTheOwner)
{
    HalvorView view (fixedLevel());
    Script script;
    script.paint = quarterDashboard;
    HalvorGl gl (view, script.art());
    // Throws what std::thread itself throws when the system has no thread to give, so the failure
    // path runs without exhausting anything.
    gl.startThread = [] (std::function<void()>) -> std::thread { throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); };
    gl.startLayerWorker();
    EXPECT_FALSE (gl.layerStarted);
    EXPECT_TRUE (gl.layersFailed);
    EXPECT_FALSE (gl.layersActive());
    // With no worker, a set marked as loading would never finish and a frame waiting for it would
    // be held up. The request must leave the flag down.
    gl.requestLayers (1672);
    EXPECT_FALSE (gl.layerSets[0].loading);
}

TEST (HalvorCabinProtocol, ASetShowsOnceAllThirteenArriveOneUploadAFrame)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        // 209 is an eighth of the stage's 1672, below the smallest art scale, so the sets are
        // loaded at 0.25.
        constexpr int W = 209, H = 118;
        // Counted before anything is built, so that equality after release shows that no GL object
        // was left behind.
        const auto before = qmtest::liveGlNames();
        Script script;
        script.paint = quarterDashboard;
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        EXPECT_TRUE (b.gl.layerStarted);
        // Held by pointer so that it can be freed before the final count, which would otherwise
        // include the target's own names.
        auto target = std::make_unique<qmtest::Offscreen> (W, H);
        int frames = 0, last = 0;
        // The worker runs on its own time, so the number of frames varies. The limit of 400 ends
        // the loop if the set never completes, and the checks after it then fail.
        while (b.gl.layerSets[0].ready.count < 13 && frames < 400)
        {
            // Tested before each render, while layers are still outstanding: a partly loaded set
            // must not be shown.
            EXPECT_FALSE (b.gl.layersActive()) << frames;
            b.gl.render (W, H, target->framebufferName(), 0, 0, false);
            ++frames;
            EXPECT_LE (b.gl.layerUploads - last, 1) << frames;
            last = b.gl.layerUploads;
        }
        // At most one layer is taken in a frame, so thirteen layers need at least thirteen frames,
        // even though the transparent ones upload nothing.
        EXPECT_GE (frames, 13);
        EXPECT_TRUE (b.gl.layersActive());
        EXPECT_FLOAT_EQ (b.gl.artScale, 0.25f);
        // The dashboard's quarter, 1672 × 940 at an eighth: 209 × 118 (117.5 rounds away from 0).
        EXPECT_EQ (b.gl.layers[0].x1, 1671);
        EXPECT_TRUE (b.gl.layers[0].present);
        EXPECT_FALSE (b.gl.layers[1].present); // transparent: received, nothing to draw
        EXPECT_EQ (script.calls[1], 0);        // no storm, no dirty set
        b.gl.render (W, H, target->framebufferName(), 0, 0, false);
        const auto px = target->bytes();
        // The point is a quarter in from the left and from the top. The dashboard covers half the
        // width and height, so this lies well inside its colour.
        expectNear (pixelAt (px, W, W / 4, H - H / 4 - 1), { 200, 40, 40 }, 2, "the clean dashboard");
        target.reset();

        // A release joins the worker and frees every texture; a later build starts anew.
        b.gl.release();
        EXPECT_FALSE (b.gl.layerStarted);
        EXPECT_EQ (qmtest::liveGlNames(), before);
        ASSERT_TRUE (b.gl.build());
        EXPECT_TRUE (b.gl.layerStarted);
        EXPECT_TRUE (b.gl.layers[0].present); // the placement survives release
        // The release freed the textures, so the sets have to be loaded again before the cabin can
        // be drawn, even though the layers still know their places.
        EXPECT_TRUE (loadAll (b.gl, W));
        EXPECT_TRUE (b.gl.layersActive());
        b.gl.release();
        EXPECT_EQ (qmtest::liveGlNames(), before);
    }));
}

TEST (HalvorCabinProtocol, FramesApartTakeTheDrawnSetInTheirFirstFrameAndTheFlashSetALayerAFrame)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        // In the calm the clean set is drawn, in the storm the dirty one; the other is never read.
        struct Case
        {
            int stormOn;
            double storm;
            int drawn, unread;
        };
        for (const auto& k : { Case { 0, 0.0, 0, 1 }, Case { 1, 1.0, 1, 0 } })
        {
            SCOPED_TRACE ("storm " + std::to_string (k.storm));
            Script script;
            script.paint = quarterDashboard;
            Built b (fixedLevel(), script.art());
            // Set before the first render, because it is that frame which must wait for the whole
            // drawn set although its last argument does not ask for a still.
            b.gl.framesApart = true;
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            // The storm is set before the first frame, since it decides which set that frame needs
            // and so waits for.
            b.view.state.stormOn = k.stormOn;
            b.view.state.storm = k.storm;
            qmtest::Offscreen target (W, H);
            b.gl.render (W, H, target.framebufferName(), 0, 0, false);
            EXPECT_TRUE (b.gl.layersActive()) << "the first frame draws a whole set";
            EXPECT_EQ (b.gl.layerSets[(std::size_t) k.drawn].ready.count, 13);
            EXPECT_EQ (script.calls[(std::size_t) k.unread], 0);
            const auto& want = lights[(std::size_t) k.drawn];
            expectNear (pixelAt (target.bytes(), W, W / 4, H - H / 4 - 1), { (double) want[0], (double) want[1], (double) want[2] }, 2,
                        "the first frame's dashboard");

            // The flash set, not needed for a whole cabin, follows a layer a frame.
            auto& flash = b.gl.layerSets[2];
            // The first frame may already have taken a flash layer, so counting starts from what
            // it left and not from zero.
            int frames = 0, last = flash.staging.count;
            while (flash.ready.count < 13 && frames < 400)
            {
                b.gl.render (W, H, target.framebufferName(), 0, 0, false);
                ++frames;
                // Once complete, the set is in ready and staging no longer holds its count, so 13
                // is used. The step from 12 to 13 is then measured like the others.
                const int now = flash.ready.count == 13 ? 13 : flash.staging.count;
                EXPECT_LE (now - last, 1) << frames;
                last = now;
            }
            EXPECT_EQ (flash.ready.count, 13);
            // The first frame may have brought one flash layer; the other twelve need a frame
            // each.
            EXPECT_GE (frames, 12);
            b.gl.release();
        }
    }));
}

TEST (HalvorCabinProtocol, StaleResultsAreDiscardedAndTheOtherSetDrawsMeanwhile)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        Script script;
        script.paint = quarterDashboard;
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        qmtest::Offscreen target (W, H);
        // The wait covers the flash set as well as the clean one, so no earlier load is left to
        // mix with the dirty one below.
        b.gl.render (W, H, target.framebufferName(), 0, 0, true); // a still waits for its art
        ASSERT_TRUE (b.gl.layersActive());
        EXPECT_EQ (b.gl.layerSets[0].ready.count, 13);
        EXPECT_EQ (b.gl.layerSets[2].ready.count, 13);

        // The storm at full: dirty is wanted; held at its gate, clean is drawn meanwhile.
        script.gate (1, false);
        b.view.state.stormOn = 1;
        b.view.state.storm = 1;
        b.gl.requestLayers (W);
        // Waits until the worker is inside the loader for the dirty set and held at the gate.
        // Asking again before that could replace the load before any layer was read, and nothing
        // would be stale.
        ASSERT_TRUE (script.waitCalls (1, 1));
        auto px = cabinOnly (b.gl, W, H);
        expectNear (atStage (px, W, H, 400, 200), { 200, 40, 40 }, 2, "clean while dirty loads");
        // Asked again mid-load: the first load's results are stale.
        EXPECT_EQ (b.gl.layerSets[1].staging.count, 0);
        // Asks for the same set at the same scale, so what tells the two loads apart is the newer
        // request and not a changed size. The gate opens only afterwards, which makes the held
        // layer's result arrive late.
        b.gl.requestLayerSet (1, b.gl.artScale);
        script.gate (1, true);
        EXPECT_TRUE (loadAll (b.gl, W));
        EXPECT_EQ (b.gl.layerSets[1].ready.count, 13);
        // The held layer was finished for the old generation and thrown away, then all 13 again.
        EXPECT_EQ (script.calls[1], 14);
        px = cabinOnly (b.gl, W, H);
        expectNear (atStage (px, W, H, 400, 200), { 40, 40, 200 }, 2, "dirty alone at 1");
        b.gl.release();
    }));
}

TEST (HalvorCabinProtocol, ABoxThatDiffersFromThePlacedOneLeavesThatLayerEmpty)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        Script script;
        // The dirty dashboard is a smaller picture: another box.
        script.paint = [] (int layer, int set, Picture& out) {
            // This picture ends at column 799 and row 399, while the clean one placed the
            // dashboard's box at 1671 and 939. A layer has one place shared by the sets, so the
            // smaller picture cannot be drawn there.
            if (layer == 0 && set == 1)
                out = flat (800, 400, lights[1]);
            else
                quarterDashboard (layer, set, out);
        };
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        b.view.state.stormOn = 1;
        b.view.state.storm = 0.5;
        ASSERT_TRUE (loadAll (b.gl, W));
        // The rejected layer still counts as received. If it did not, the set would stay at twelve
        // and never be complete.
        EXPECT_EQ (b.gl.layerSets[1].ready.count, 13);
        EXPECT_EQ (b.gl.layerSets[1].ready.textures[0], 0u);
        EXPECT_NE (b.gl.layerSets[0].ready.textures[0], 0u);
        qmtest::Offscreen target (W, H);
        b.gl.render (W, H, target.framebufferName(), 0, 0, false);
        // Clean is the base; the dirty layer it would mix in is missing, so clean is drawn alone.
        const auto px = cabinOnly (b.gl, W, H);
        expectNear (atStage (px, W, H, 400, 200), { 200, 40, 40 }, 2, "clean where dirty is empty");
        b.gl.release();
    }));
}

TEST (HalvorCabinProtocol, PixelUnpackBufferAndDirectUploadsDrawTheSameFrame)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        std::array<std::vector<std::uint8_t>, 2> frames;
        for (const bool pbo : { false, true })
        {
            Script script;
            script.paint = [] (int layer, int set, Picture& out) {
                // A gradient, so that rows and columns show.
                out = flat (layer == 0 ? 1000 : 4, layer == 0 ? 600 : 4, { 0, 0, 0, 0 });
                if (layer != 0)
                    return;
                // The colours stay within a byte: 999 / 4 = 249 and 599 / 3 = 199. Alpha runs from
                // 128 to 255, so a shifted or skewed row shows up in the blended frame too.
                for (int y = 0; y < 600; ++y)
                    for (int x = 0; x < 1000; ++x)
                    {
                        auto* p = &out.pixels[(std::size_t) (y * 1000 + x) * 4];
                        p[0] = (std::uint8_t) (x / 4);
                        p[1] = (std::uint8_t) (y / 3);
                        p[2] = (std::uint8_t) (60 * set);
                        p[3] = (std::uint8_t) (128 + (x + y) % 128);
                    }
            };
            Built b (fixedLevel(), script.art());
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            // Overrides what build chose, and does so before the first upload, so that each pass
            // loads through one path.
            b.gl.pbo = pbo;
            ASSERT_TRUE (loadAll (b.gl, W));
            qmtest::Offscreen target (W, H);
            b.gl.render (W, H, target.framebufferName(), 0, 0, false);
            frames[(std::size_t) pbo] = cabinOnly (b.gl, W, H);
            EXPECT_EQ (b.gl.layerUploads, 2) << pbo; // the dashboard of clean and flash
            b.gl.release();
        }
        // Both paths carry the same bytes into the same textures, so the frames must agree
        // exactly, with no tolerance.
        EXPECT_EQ (frames[0], frames[1]);
        // Guards the comparison above, which two blank frames would also pass. The first point
        // lies in the gradient, the second in the bottom-left corner outside the dashboard.
        EXPECT_NE (pixelAt (frames[0], W, 20, H - 20), pixelAt (frames[0], W, 0, 0));
    }));
}

TEST (HalvorCabinBadInput, AFailedPictureLeavesTheSkyAloneAndAGiveUpStopsQuietly)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        for (const bool giveUp : { false, true })
        {
            Script script;
            script.paint = quarterDashboard;
            script.fail = true;
            auto art = script.art();
            int asked = 0;
            // Answers yes from the first question on, and the count shows afterwards that the
            // loader did ask.
            if (giveUp)
                art.giveUp = [&] { return ++asked > 0; };
            Built b (fixedLevel(), art);
            Built sky (fixedLevel());
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            ASSERT_TRUE (sky.gl.build()) << sky.gl.error;
            qmtest::Offscreen target (W, H);
            b.gl.render (W, H, target.framebufferName(), 0, 0, true);
            const auto px = target.bytes();
            sky.gl.render (W, H, target.framebufferName(), 0, 0, true);
            // The second renderer has no art at all. Equality to the byte shows that a cabin that
            // could not load leaves no trace in the frame.
            EXPECT_EQ (px, target.bytes()) << giveUp;
            EXPECT_FALSE (b.gl.layersActive());
            // A failed picture counts as a failure, but stopping on request does not: that is
            // recorded in quietStop instead, and exactly one of the two is set.
            EXPECT_EQ (b.gl.layersFailed, ! giveUp);
            EXPECT_EQ (b.gl.quietStop, giveUp);
            EXPECT_EQ (asked > 0, giveUp);
            for (const auto& set : b.gl.layerSets)
                EXPECT_TRUE (! giveUp || ! set.loading);
            b.gl.release();
            sky.gl.release();
        }
        // A malformed picture (bytes short of width · height · 4) fails like a missing one.
        Script script;
        script.paint = [] (int, int, Picture& out) {
            out = flat (10, 10, { 1, 2, 3, 255 });
            // Leaves 399 bytes where 10 · 10 · 4 = 400 are needed, the smallest possible
            // shortfall.
            out.pixels.pop_back();
        };
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build());
        // The result is not checked, since a failed load may end either way; the flags below carry
        // the outcome.
        loadAll (b.gl, W);
        EXPECT_TRUE (b.gl.layersFailed);
        EXPECT_FALSE (b.gl.layersActive());
        b.gl.release();
    }));
}

TEST (HalvorCabinFrames, TheStormMixesCleanTowardsDirtyAndTheGlowAddsTheFlash)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 209, H = 118;
        Script script;
        script.paint = quarterDashboard;
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        b.view.state.stormOn = 1;
        // A storm above the threshold makes all three sets wanted, so clean, dirty and flash are
        // loaded before the levels are varied below.
        b.view.state.storm = 0.5;
        ASSERT_TRUE (loadAll (b.gl, W));
        qmtest::Offscreen target (W, H);
        b.gl.render (W, H, target.framebufferName(), 0, 0, false);
        auto& s = b.view.state;
        const auto glowAt = [&] (double g) {
            // The strike is put at the view's own x and z, so distance takes nothing from the
            // flash. With the other sources at 0, the glow equals g, which is asserted before each
            // frame.
            s.strike = { s.x, 0, s.z };
            s.flashA = g;
            s.glowA = 0;
            s.flashB = s.flickerB = 0;
        };
        const auto& c = lights[0];
        const auto& d = lights[1];
        const auto& f = lights[2];
        struct Case
        {
            double storm, glow;
            std::array<double, 3> want;
        };
        const auto mix = [] (auto from, auto to, double t) {
            std::array<double, 3> m {};
            for (std::size_t k = 0; k < 3; ++k)
                m[k] = from[k] + (to[k] - from[k]) * t;
            return m;
        };
        const std::array<double, 3> clean { (double) c[0], (double) c[1], (double) c[2] };
        // The flash is mixed over the result of the storm. At 0.5 and 0.5, clean {200, 40, 40} and
        // dirty give {120, 40, 120}, and half way to the flash colour that is {80, 120, 80}. The
        // tiny levels 0.0005 and 0.001 must still look clean.
        for (const auto& k : { Case { 0, 0, clean }, Case { 0.5, 0, mix (c, d, 0.5) }, Case { 1, 0, mix (c, d, 1) },
                               Case { 0.0005, 0, clean }, Case { 0, 0.001, clean }, Case { 0, 0.6, mix (c, f, 0.6) },
                               Case { 0.5, 0.5, mix (mix (c, d, 0.5), f, 0.5) } })
        {
            s.storm = k.storm;
            glowAt (k.glow);
            ASSERT_NEAR (b.view.glow(), k.glow, 1e-9);
            const auto px = cabinOnly (b.gl, W, H);
            expectNear (atStage (px, W, H, 400, 200), k.want, 3, "storm " + std::to_string (k.storm) + " glow " + std::to_string (k.glow));
            // Outside the dashboard the cabin leaves the output alone.
            expectNear (atStage (px, W, H, 1200, 700), { 0, 0, 0 }, 0, "outside");
        }
        // An incomplete flash set adds no flash.
        b.gl.clearLayerSet (b.gl.layerSets[2].ready);
        s.storm = 0;
        glowAt (0.6);
        // The glow is as strong as in an earlier case that showed the flash, so the clean colour
        // here comes from the emptied set and not from a weak glow.
        expectNear (atStage (cabinOnly (b.gl, W, H), W, H, 400, 200), clean, 2, "no flash set");
        b.gl.release();
    }));
}

TEST (HalvorCabinFrames, NeedlesTurnAboutThePictureCentreAtTheirPivotAndDrumsShowTheirFace)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int W = 1672, H = 941; // output pixels are stage pixels
        Script script;
        // Needles: 61 × 201, an opaque white bar in the upper part only (x 26..34, y 10..60).
        // Drums: one colour per face, eight faces of 64 picture rows.
        const auto face = [] (int k) { return std::array<std::uint8_t, 4> { (std::uint8_t) (30 * k + 20), (std::uint8_t) (220 - 25 * k), 128, 255 }; };
        script.paint = [&] (int layer, int, Picture& out) {
            // Layers 3 to 9 are needles and 11 upwards are drums. The rest stay empty, so nothing
            // covers the points checked below.
            if (layer >= 3 && layer <= 9)
            {
                out = flat (61, 201, { 0, 0, 0, 0 });
                for (int y = 10; y <= 60; ++y)
                    for (int x = 26; x <= 34; ++x)
                        std::fill_n (out.pixels.begin() + (y * 61 + x) * 4, 4, (std::uint8_t) 255);
            }
            else if (layer >= 11)
            {
                const int w = layer == 11 ? 64 : 44;
                out = flat (w, 512, { 0, 0, 0, 0 });
                for (int y = 0; y < 512; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        // Picture rows 0 to 63 are face 0 and rows 448 to 511 are face 7, whose
                        // colour is {230, 45, 128}.
                        const auto c = face (y / 64);
                        std::copy (c.begin(), c.end(), out.pixels.begin() + (y * w + x) * 4);
                    }
            }
            else
                out = flat (4, 4, { 0, 0, 0, 0 });
        };
        Built b (fixedLevel(), script.art());
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        ASSERT_TRUE (loadAll (b.gl, W));
        qmtest::Offscreen target (64, 64);
        b.gl.render (W, H, target.framebufferName(), 0, 0, false);

        // The bar's centre is (30.5, 35.5) in the picture: 32.5 stage pixels above the pivot.
        const auto barAt = [] (int row, double degrees) {
            // The bar's rows are centred on 35.5 and the picture on 100.5, a distance of 65
            // picture pixels or 32.5 on the stage. It is negative because stage y grows downwards.
            const double t = degrees / 57.29577951308232, x = 0, y = -32.5;
            const auto& d = halvor::dials[(std::size_t) row];
            // With y pointing down, a positive angle turns clockwise: at 90° the bar's centre lies
            // 32.5 to the right of the pivot.
            return std::pair { d.pivotX + x * std::cos (t) - y * std::sin (t), d.pivotY + x * std::sin (t) + y * std::cos (t) };
        };
        auto& s = b.view.state;
        struct Case
        {
            double heading, bank, compass, incline;
        };
        // Heading 370 loses its full turn and the needle goes the other way, to −10. A bank of 9
        // gives −13.5, one and a half times as much with the sign turned, while 40 would give 60
        // and stops at 28.5.
        for (const auto& k : { Case { 370, 0, -10, 0 }, Case { 90, 40, -90, -28.5 }, Case { 0, -40, 0, 28.5 }, Case { 45, 9, -45, -13.5 } })
        {
            s.heading = k.heading / 57.29577951308232;
            s.yawWobble = 0;
            b.view.bankShown = k.bank;
            // The angles are asserted before the pixels, so that a wrong gauge value is not
            // mistaken for wrong drawing.
            ASSERT_NEAR (halvor::dialAngle (0, b.view.gauge (0)), k.compass, 1e-6);
            ASSERT_NEAR (halvor::dialAngle (1, b.view.gauge (1)), k.incline, 1e-6);
            const auto px = cabinOnly (b.gl, W, H);
            for (const auto& [row, angle] : { std::pair { 0, k.compass }, std::pair { 1, k.incline } })
            {
                const auto [x, y] = barAt (row, angle);
                EXPECT_GT (atStage (px, W, H, x, y)[0], 200) << row << " at " << angle;
                // Where the bar would stand 20° further round there is none.
                const auto [ox, oy] = barAt (row, angle + 20);
                // At 32.5 from the pivot, 20° moves the point about 11 stage pixels, while the bar
                // is 4.5 wide. A needle at the right angle therefore cannot reach it.
                EXPECT_LT (atStage (px, W, H, ox, oy)[0], 60) << row << " at " << angle + 20;
            }
        }

        // Drums: position p centres face p; rows towards the edges are darker by 0.3 + 0.7 cos³.
        const auto& drum = halvor::drums[0];
        // The strip's 512 rows are 256 stage pixels and wrap once round the drum, so the radius is
        // 256 / 2π, about 40.7.
        const double radius = 128 / std::numbers::pi;
        for (const double p : { 0.0, 3.0, 5.0, 7.0 })
        {
            b.view.drums.letter.position = p;
            const auto px = cabinOnly (b.gl, W, H);
            const auto want = face ((int) p);
            expectNear (atStage (px, W, H, drum.centreX, drum.centreY), { (double) want[0], (double) want[1], (double) want[2] }, 3,
                        "face " + std::to_string (p));
            // 12 stage pixels below the centre: th = asin (12 / radius), still on face p.
            const double dy = 12.5, th = std::asin (dy / radius), shade = 0.3 + 0.7 * std::pow (std::cos (th), 3);
            // A face spans π / 4, so this is the offset from the centre in faces. For 12.5 pixels
            // th is about 0.31, giving 0.40, below the half at which the next face would begin.
            ASSERT_LT (th * 4 / std::numbers::pi, 0.5);
            // The shade at this height is about 0.90, so the channels are expected roughly a tenth
            // darker than at the centre.
            expectNear (atStage (px, W, H, drum.centreX, drum.centreY + dy), { want[0] * shade, want[1] * shade, want[2] * shade }, 4,
                        "shaded face " + std::to_string (p));
        }
        b.gl.release();
    }));
}

TEST (HalvorCabinConcurrency, RequestsDropsAndResizesWhileTheWorkerRuns)
{
    // Empty layers and a see-through dashboard: no texture is made, so no context is needed and
    // the render thread's side runs here against the real worker.
    Script script;
    script.paint = [] (int layer, int set, Picture& out) {
        // The height differs from set to set, but alpha is 0 throughout, so each layer comes out
        // empty whatever its size.
        out = flat (layer == 0 ? 64 : 8, layer == 0 ? 48 + 4 * set : 8, { 9, 9, 9, 0 });
    };
    HalvorView view (fixedLevel());
    HalvorGl gl (view, script.art());
    // The second round starts a worker again on the same object, so state left by the first stop
    // must not hinder it.
    for (int round = 0; round < 2; ++round)
    {
        gl.startLayerWorker();
        ASSERT_TRUE (gl.layerStarted);
        for (int i = 0; i < 300; ++i)
        {
            // The storm's switch, its level, the width, the drops and the repeated requests run on
            // different periods, so over 300 steps they meet in many combinations while results
            // are arriving.
            view.state.stormOn = (i / 40) % 2;
            view.state.storm = (i % 7) / 6.0;
            gl.requestLayers (400 + 97 * (i % 13));
            if (i % 17 == 5)
                gl.dropLayerSet (i % 3);
            if (i % 23 == 7)
                gl.requestLayerSet (1, 0.5f);
            // Four polls in five do not wait, which lets requests overtake the worker; the fifth
            // waits, so that some results are taken in between.
            gl.pollLayer (i % 5 == 0);
        }
        // Lets the last load finish before the flags are read. The limit keeps a lost result from
        // hanging the test.
        for (int i = 0; i < 200 && (gl.layerSets[0].loading || gl.layerSets[1].loading || gl.layerSets[2].loading); ++i)
            gl.pollLayer (true);
        EXPECT_FALSE (gl.layersFailed);
        // Confirms that no texture was needed, which is what allows this test to run without a GL
        // context.
        EXPECT_EQ (gl.layerUploads, 0);
        gl.stopLayerWorker();
        EXPECT_FALSE (gl.layerStarted);
    }
    // More than thirteen clean pictures were read, so the clean set was started more than once
    // across drops, new sizes and the second round.
    EXPECT_GT (script.calls[0], 13);
    EXPECT_TRUE (gl.windowSeen);
}

// The tuner strip and the shared tuner painters: the needle's geometry from its formulas, the
// frame of scripted views, colours by pixel, the strobe rows and the poly columns, the mouse,
// and a real VarnelAmp's tuner read through the strip.

#include "editor/widgets/TunerStrip.h"

#include "dsp/tuner/Notes.h"
#include "face/sources/TunerReadout.h"
#include "face/Theme.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace qmtest;
namespace theme = ui::theme;

// A view holding a pitch whose analysis reads the cents.
TunerView held (float cents, float referenceHz = 440.0f)
{
    // 1200 cents make an octave, so 12.5 cents above 440 Hz gives about 443.2 Hz. The note stays
    // 69 whatever the cents or the reference, so the needle always names these views A4.
    TunerView v;
    v.reading = true;
    v.frequencyHz = referenceHz * std::pow (2.0f, cents / 1200.0f);
    v.cents = cents;
    v.note = 69;
    return v;
}

// A strip fed by hand. The tests change view and now, then draw or tick, and the strip reads both
// through its two callbacks. Those callbacks capture this, so a Strip must stay where it was built
// and not be copied or moved.
struct Strip
{
    // The lambda returns the member view afresh at each call, so a later change to s.view reaches
    // the strip without building it again.
    explicit Strip (TunerView v, int w = 400, int h = 44) : view (v), strip ([this] { return view; })
    {
        strip.setSize (w, h);
        strip.setClock ([this] { return now; });
    }

    juce::Image shot (const juce::String& name) { return snapshot (strip, name); }

    // Declared before strip because members are built in this order and the strip's callback reads
    // it.
    TunerView view;
    uint32_t now = 0;
    TunerStrip strip;
};

TEST (TunerStrip, NeedleGeometryFollowsTheFormulas)
{
    const auto f = TunerStrip::frame (held (0.0f), 400, 44);
    // Across 400 px: a 14 px margin, the name to 66, a 9 px gap, the scale from 75 to 325, another
    // gap, the cents from 334 to 386 and the right margin. Down the 44 px, 5 px above and below
    // leave 34.
    EXPECT_EQ (f.nameArea, juce::Rectangle<float> (14, 5, 52, 34));
    EXPECT_EQ (f.scale, juce::Rectangle<float> (75, 5, 250, 34));
    EXPECT_EQ (f.centsArea, juce::Rectangle<float> (334, 5, 52, 34));
    EXPECT_FLOAT_EQ (f.centreY, 22.0f);
    // The 250 px scale spans 100 cents, so a cent is 2.5 px: 12 cents sit at 200 + 30 = 230. 60
    // cents would land at 350 but stop at the scale's end, 325, and -60 likewise stops at 75.
    const std::pair<float, float> markers[] { { 0.0f, 200.0f }, { 12.0f, 230.0f }, { 60.0f, 325.0f }, { -60.0f, 75.0f }, { -20.0f, 150.0f } };
    for (const auto& [cents, x] : markers)
        EXPECT_FLOAT_EQ (TunerStrip::frame (held (cents), 400, 44).markerX, x) << cents;

    // Narrow strips: the columns shrink to nothing, never below it.
    for (int w : { 100, 60, 28, 0 })
    {
        SCOPED_TRACE (w);
        Strip s (held (3.0f), w, 44);
        const auto g = s.strip.frame (s.view);
        for (const auto& r : { g.nameArea, g.centsArea, g.scale })
        {
            EXPECT_GE (r.getWidth(), 0.0f);
            EXPECT_GE (r.getHeight(), 0.0f);
        }
        // The name column gets what the two 14 px margins leave, up to 52: width 100 gives 52, 60
        // gives 32, 28 and 0 give nothing.
        EXPECT_FLOAT_EQ (g.nameArea.getWidth(), std::min ((float) std::max (w - 28, 0), 52.0f));
        // A strip of no width has no picture to take, so only its frame is checked.
        if (w > 0)
            s.shot ("narrow-" + juce::String (w));
    }
}

TEST (TunerStrip, TicksSitEveryFiveCentsWithTheCentreAndQuartersMarked)
{
    // With no note there is no marker to cover a tick.
    TunerView nothing;
    nothing.reading = true;
    Strip s (nothing);
    const auto image = s.shot ("needle-empty");
    // A tick's orange ink is redder than blue, the violet band behind it bluer; count its rows.
    const auto tickRows = [&] (int x, int towardsCentre) {
        int rows = 0;
        // Rows 5 to 38 are the whole height of the scale.
        for (int y = 5; y < 39; ++y)
        {
            // The band is sampled 3 px from the tick on the side away from the centre, in the same
            // row, so a background that varies down the strip does not count as ink.
            const auto c = image.getPixelAt (x, y), band = image.getPixelAt (x - 3 * towardsCentre, y);
            if (c.getRed() - c.getBlue() > band.getRed() - band.getBlue() + 12)
                ++rows;
        }
        return rows;
    };
    for (int c = -50; c <= 50; c += 5)
    {
        SCOPED_TRACE (c);
        // The left edge of a tick one pixel wide, centred on 75 + 2.5 (c + 50). For c = -45 it is
        // 87, for c = -40 it is 99.5.
        const float x = 2.5f * (float) (c + 50) + 74.5f;
        const int column = (int) std::floor (x);
        if (c == 0)
        {
            EXPECT_TRUE (colourNear (image, column, 22, theme::accentLight, 8));
            // The centre line is 34 - 4 = 30 px high, from y = 7 to 37, so it must still be there
            // at y = 8, where the shorter ticks have no ink.
            EXPECT_TRUE (colourNear (image, column, 8, theme::accentLight, 8)) << "K - 4 high";
            continue;
        }
        const int side = c < 0 ? 1 : -1;
        // An edge on a half pixel spreads the tick over two columns, so two neighbours are counted
        // and the fuller one is used.
        const int rows = std::max (tickRows (column, side), tickRows (column - 1, side));
        // Takes in -50, -25, 25 and 50, since the remainder of a negative multiple is zero too.
        // The centre has already been dealt with above.
        if (c % 25 == 0)
        {
            EXPECT_NEAR (rows, 17, 1) << "half the scale high";
        }
        else
        {
            EXPECT_NEAR (rows, 10, 1) << "0.3 of the scale high";
        }
        // Between ticks there is no tick ink.
        EXPECT_EQ (tickRows ((int) std::floor (x) + 2 * side, side), 0);
    }
}

TEST (TunerStrip, FrameOfScriptedViews)
{
    // The halves are the edge cases: 0.5 rounds to 0 and 1.5 to 2, both to the even number. The
    // plus appears from 0.5 on, giving "+0 C", while -0.5 reads as a bare "0 C".
    const std::pair<float, const char*> texts[] { { 0.49f, "0 C" }, { 0.6f, "+1 C" }, { -3.6f, "-4 C" }, { 0.5f, "+0 C" }, { 1.5f, "+2 C" }, { -0.5f, "0 C" }, { 49.7f, "+50 C" } };
    for (const auto& [cents, text] : texts)
        EXPECT_EQ (TunerStrip::centsText (cents), text) << cents;

    EXPECT_EQ (tuner::noteName (-1), "B");
    EXPECT_EQ (tuner::octaveOf (-1), -1);
    EXPECT_EQ (tuner::noteName (69), "A");
    EXPECT_EQ (tuner::octaveOf (69), 4);
    // -13 lies a full octave below -1 and must have the same name. A plain remainder by 12 is
    // negative here, so the lookup has to wrap.
    EXPECT_EQ (tuner::noteName (-13), "B");

    auto a = TunerStrip::frame (held (0.6f), 400, 44);
    EXPECT_EQ (a.name, "A");
    EXPECT_EQ (a.octave, 4);
    EXPECT_EQ (a.centsText, "+1 C");
    EXPECT_TRUE (a.inTune);

    // The strobe with a target names that note and measures against its frequency.
    auto strobe = held (20.0f);
    strobe.strobeShown = true;
    // The view still carries note 69 and 20 cents from held. Seeing E and -7 in the frame proves
    // that neither is used once a strobe target is set.
    strobe.strobeNote = 64;
    strobe.strobeTargetHz = 329.6276;
    // Places the pitch 7.2 cents below the target, the value the frame has to work back out of the
    // frequency.
    strobe.frequencyHz = (float) (329.6276 * std::pow (2.0, -7.2 / 1200.0));
    const auto sf = TunerStrip::frame (strobe, 400, 44);
    EXPECT_EQ (sf.face, TunerStrip::Frame::strobe);
    EXPECT_EQ (sf.name, "E");
    EXPECT_EQ (sf.octave, 4);
    EXPECT_NEAR (sf.cents, -7.2f, 1.0e-3f);
    EXPECT_EQ (sf.centsText, "-7 C");

    // Nothing held: no cents, no marker, the grey dash.
    TunerView nothing;
    // A reading that runs is not a held note: reading is true here, yet the frame must report held
    // as false.
    nothing.reading = true;
    const auto nf = TunerStrip::frame (nothing, 400, 44);
    EXPECT_FALSE (nf.held);
    EXPECT_TRUE (nf.centsText.isEmpty());
    EXPECT_FALSE (nf.marker);
    Strip s (nothing);
    const auto image = s.shot ("needle-nothing");
    // The searched area begins 6 px left of the name column, so ink straying into the margin would
    // widen the bounds and fail. The dash itself is 30 by 4 px around the strip's middle.
    EXPECT_EQ (inkBounds (image, theme::buttonFill, 10, { 8, 5, 62, 34 }), juce::Rectangle<int> (14, 20, 30, 4));
    EXPECT_TRUE (colourNear (image, 28, 21, theme::textDim, 6));
    EXPECT_TRUE (inkBounds (image, theme::buttonFill, 10, { 330, 5, 56, 34 }).isEmpty()) << "no cents text";
}

TEST (TunerStrip, ColoursInTuneOffAndOnHum)
{
    Strip inTune (held (1.0f));
    const auto a = inTune.shot ("needle-intune");
    // Letter strokes fill only part of the area and their edges are blended, so a share of 2 per
    // cent is enough.
    EXPECT_GT (shareNear (a, { 14, 5, 30, 34 }, theme::inTune, 24), 0.02) << "the note in green";
    // One cent puts the marker at 200 + 2.5 = 202.5, hence column 202. For the 12.5 cents further
    // down it is 231.25, hence 231.
    EXPECT_TRUE (colourNear (a, 202, 22, theme::inTune, 6)) << "the marker's core";

    Strip off (held (12.5f));
    const auto b = off.shot ("needle-flat");
    // The mean of the two colours, channel by channel: 175, 169 and 91. The sums are made as int
    // and halved before the cast, so they cannot wrap at 255.
    const juce::Colour half ((juce::uint8) ((0x5f + 0xff) / 2), (juce::uint8) ((0xc9 + 0x8a) / 2), (juce::uint8) ((0x7a + 0x3d) / 2));
    EXPECT_TRUE (colourNear (b, 231, 22, half, 4)) << "half-way to the far colour";
    // The tolerance is wider than in the check for green above, so that even a tint near the
    // in-tune colour counts against it.
    EXPECT_LT (shareNear (b, { 14, 5, 30, 34 }, theme::inTune, 40), 0.001);

    // 50 Hz lies 35 cents above G1: the analysis reads that, and the marker sits there.
    auto humView = held (frequencyToNote (50.0f, 440.0f).cents);
    // Replaces the frequency held derived from A4. The note in the view stays 69, but with mainsHz
    // set the name column has to show the hum instead.
    humView.frequencyHz = 50.0f;
    humView.mainsHz = 50;
    Strip hum (humView);
    const auto c = hum.shot ("needle-hum");
    EXPECT_EQ (shareNear (c, c.getBounds(), theme::inTune, 40), 0.0) << "nothing in the in-tune colour";
    const auto f = hum.strip.frame (humView);
    EXPECT_EQ (f.humHz, 50);
    // Hum dims the marker and the cents alike to 0.4 of full opacity.
    EXPECT_NEAR (f.markerColour.getFloatAlpha(), 0.4f, 0.01f);
    EXPECT_NEAR (f.centsColour.getFloatAlpha(), 0.4f, 0.01f);
    EXPECT_FALSE (inkBounds (c, theme::buttonFill, 20, { 14, 5, 30, 34 }).isEmpty()) << "HUM";
    EXPECT_FALSE (inkBounds (c, theme::buttonFill, 20, { 44, 5, 22, 34 }).isEmpty()) << "50";
    // The checks above pin single points; the stored pictures catch a change anywhere else in the
    // strip.
    expectMatchesGolden (a, "editor/widgets", "tuner-needle-intune");
    expectMatchesGolden (b, "editor/widgets", "tuner-needle-flat");
    expectMatchesGolden (c, "editor/widgets", "tuner-needle-hum");
}

TEST (TunerStrip, TheMuteSpeakerBlinksOnceASecond)
{
    Strip s (held (0.0f));
    const auto speakerLit = [&] (uint32_t ms) {
        s.now = ms;
        // The probe lies 10 px inside the scale's left edge at 75, at half the strip's height.
        // Each call draws a new picture, so no earlier state of the blink can linger.
        return colourNear (s.shot ("mute"), 75 + 10, 22, theme::hot, 10);
    };
    // Time 0 falls in the lit half of the blink, so a dark speaker here means that a missing query
    // counts as not muted.
    EXPECT_FALSE (speakerLit (0)) << "no query";
    s.strip.mutedQuery = [] { return true; };
    // Lit for the first 500 ms of each second and dark for the rest: 499 is the last lit
    // millisecond, 500 the first dark one.
    for (uint32_t ms : { 0u, 250u, 499u, 1000u, 1499u })
        EXPECT_TRUE (speakerLit (ms)) << ms;
    for (uint32_t ms : { 500u, 750u, 999u, 1500u })
        EXPECT_FALSE (speakerLit (ms)) << ms;
    s.strip.mutedQuery = [] { return false; };
    EXPECT_FALSE (speakerLit (0));
}

// The strip's tick repaints only when what it draws changed: a still view never, a marker
// that moved by a pixel (2.5 px a cent at this width) and the speaker's blink always.
TEST (TunerStrip, TicksRepaintOnlyWhatChanged)
{
    Strip s (held (0.0f));
    // The callback is called by hand, so each tick happens exactly when the test wants it and no
    // message loop is needed.
    s.strip.timerCallback();
    ASSERT_EQ (s.strip.repaintsAsked(), 1) << "the first tick draws";
    // One tick's input and whether it must repaint. The strip remembers what it last drew, so each
    // step builds on those before it and their order matters.
    struct Step
    {
        const char* what;
        float cents;
        bool muted;
        uint32_t ms;
        bool repaints;
    };
    // 0.1 cents moves the marker 0.25 px, too little to draw. 0.4 cents puts it at 201, a whole
    // pixel from the 200 last drawn, though only 0.75 px from the step before. Comparing with the
    // previous tick instead would let a slow drift go unseen.
    const Step steps[] = {
        { "still", 0.0f, false, 0, false },
        { "still again", 0.0f, false, 33, false },
        { "a quarter pixel", 0.1f, false, 66, false },
        { "a pixel from the last drawn", 0.4f, false, 99, true },
        { "a new cents text", 3.0f, false, 132, true },
        { "muted, lit", 3.0f, true, 165, true },
        { "muted, still lit", 3.0f, true, 400, false },
        { "muted, dark", 3.0f, true, 500, true },
        { "muted, still dark", 3.0f, true, 999, false },
        { "muted, lit again", 3.0f, true, 1000, true },
    };
    for (const auto& step : steps)
    {
        s.view = held (step.cents);
        s.now = step.ms;
        // The flag is captured by value, so the query does not depend on the loop's reference.
        s.strip.mutedQuery = [m = step.muted] { return m; };
        const int before = s.strip.repaintsAsked();
        s.strip.timerCallback();
        // Counts the difference, so a step that repaints twice fails as well.
        EXPECT_EQ (s.strip.repaintsAsked() - before, step.repaints ? 1 : 0) << step.what;
    }

    // The last step leaves the strip muted with the clock at 1000, and the clock no longer moves,
    // so the blink cannot cause a repaint here. Letting go of the note may itself draw, so
    // counting starts after that tick.
    s.view = {};
    s.strip.timerCallback();
    const int released = s.strip.repaintsAsked();
    for (int tick = 0; tick < 30; ++tick)
        s.strip.timerCallback();
    EXPECT_EQ (s.strip.repaintsAsked(), released) << "nothing held stays still";
}

// The painters on their own, on a transparent image.
juce::Image paintedBars (const tuner::StrobePartials& partials, bool held, juce::Rectangle<float> area)
{
    // The image starts fully transparent, so any alpha found later was put there by the painter.
    juce::Image image (juce::Image::ARGB, 320, 40, true);
    juce::Graphics g (image);
    // White bars and a blue wash differ in red, which is how the tests tell them apart. The
    // transparent colour leaves empty rows at alpha 0. 32 is the bar period of the lowest row and
    // 1.5 the gap between rows.
    tuner::paintBars (g, area, partials, held, juce::Colours::white, juce::Colours::transparentBlack,
                      juce::Colour (0xff0000ff), 32.0f, 1.5f);
    return image;
}

TEST (TunerStrip, StrobeRowsBarsAndWash)
{
    const juce::Rectangle<float> area (0, 0, 320, 34);
    const auto rows = tuner::barRows (area, 1.5f);
    const float o = (34.0f - 3.0f) / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Two gaps of 1.5 leave 31 px for three rows, about 10.33 each. Row 0 is the bottom one,
        // and the others stack upwards from it.
        EXPECT_FLOAT_EQ (rows[(size_t) i].getHeight(), o);
        EXPECT_FLOAT_EQ (rows[(size_t) i].getBottom(), 34.0f - (float) i * (o + 1.5f));
    }

    const auto isBar = [] (const juce::Image& im, int x, int y) { return im.getPixelAt (x, y).getAlpha() > 200 && im.getPixelAt (x, y).getRed() > 200; };
    const auto isWash = [] (const juce::Image& im, int x, int y) { return im.getPixelAt (x, y).getBlue() > 20 && im.getPixelAt (x, y).getRed() < 20; };
    const int mid0 = (int) rows[0].getCentreY(), mid1 = (int) rows[1].getCentreY(), mid2 = (int) rows[2].getCentreY();

    // Harmonic 1 steady and full: 16-wide bars from fmod (0.25 x 32, 32) - 32 = -24, every 32.
    tuner::StrobePartials p {};
    // The second value times the row's harmonic (1, 2 or 4) decides what is drawn: 2 and 7 give
    // bars, 16 gives the wash.
    p[0] = { 0.25, 2.0, 1.0f };
    p[1] = { 0.1, 3.5, 0.275f }; // 2 x 3.5 = 7: steady; level 0.5 -> 5.2 px bars every 16
    p[2] = { 0.0, 4.0, 1.0f };   // 4 x 4 = 16: the wash alone
    const auto image = paintedBars (p, true, area);
    saveShot (image, "strobe-rows");
    for (int x = 8; x < 320; x += 32)
    {
        // The first whole bar covers 8 to 24 and its gap 24 to 40. The probes keep at least a
        // pixel away from the edges, where blending would blur the answer.
        EXPECT_TRUE (isBar (image, x + 1, mid0)) << x;
        EXPECT_TRUE (isBar (image, x + 14, mid0)) << x;
        EXPECT_FALSE (isBar (image, x + 17, mid0)) << x;
        EXPECT_FALSE (isBar (image, x + 30, mid0)) << x;
    }
    // Row 1: period 16, offset fmod (3.2, 16) = 3.2, bar 5.2 wide starting 1.4 into its cell.
    for (float cell = 3.2f; cell < 300.0f; cell += 16.0f)
    {
        // In the first cell the bar runs from 4.6 to 9.8, so its middle is at 7.2, while 14.2 lies
        // well inside the gap.
        EXPECT_TRUE (isBar (image, (int) std::floor (cell + 1.4f + 2.6f), mid1)) << cell;
        EXPECT_FALSE (isBar (image, (int) std::floor (cell + 11.0f), mid1)) << cell;
    }
    for (int x = 0; x < 320; x += 7)
    {
        // Steps of 7 share no factor with the even bar periods, so the samples drift across a cell
        // and would meet a bar if one were drawn.
        EXPECT_TRUE (isWash (image, x, mid2)) << x;
        EXPECT_FALSE (isBar (image, x, mid2)) << x;
    }
    // Clipped to the rows: nothing in the gaps.
    const int gapY = (int) std::floor (rows[0].getY() - 0.9f);
    // Stops at the first inked pixel instead of reporting the whole row.
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ (image.getPixelAt (x, gapY).getAlpha(), 0) << x;

    // A quiet partial shows neither; nothing held shows only the rows.
    tuner::StrobePartials quiet {};
    quiet[0] = { 0.25, 2.0, 0.05f };
    quiet[2] = { 0.0, 4.0, 0.05f };
    const auto q = paintedBars (quiet, true, area);
    EXPECT_EQ (peakAlpha (q), 0);
    EXPECT_EQ (peakAlpha (paintedBars (p, false, area)), 0);

    auto strobe = held (1.0f);
    strobe.strobeShown = true;
    strobe.strobeNote = 69;
    strobe.strobeTargetHz = 440.0;
    strobe.partials[0] = { true, true, 0.25f, 0.5f, 1.0f };
    strobe.partials[1] = { true, true, 0.6f, 0.5f, 0.6f };
    strobe.partials[2] = { true, true, 0.1f, 4.0f, 0.5f };
    Strip s (strobe);
    expectMatchesGolden (s.shot ("strobe"), "editor/widgets", "tuner-strobe");
}

tuner::Readout readoutOf (int count)
{
    tuner::Readout r;
    r.count = count;
    // Each entry is note, state, cents and two flags; the last flag marks a string above its note.
    // The states cover 0, the pick (1), the marker (2) and far (3).
    const tuner::Readout::String strings[] { { 40, 2, -12.0f, false, false }, { 45, 1 }, { 50, 2, 1.0f, true, true }, { 55, 3, 0.0f, false, true }, { 59, 0 }, { 64, 2, 30.0f, false, true } };
    for (int i = 0; i < 6; ++i)
        r.strings[(size_t) i] = strings[i];
    return r;
}

TEST (TunerStrip, PolyColumnsLabelsPickAndMarker)
{
    const auto style = TunerStrip::style();
    for (int n : { 6, 4, 0 })
    {
        SCOPED_TRACE (n);
        TunerView v;
        v.reading = true;
        v.polyView = true;
        v.strings.stringCount = n;
        // All six states are filled in even when stringCount is 4 or 0, so the count alone must
        // decide how many columns appear.
        const std::pair<uint8_t, float> states[] { { 2, -12.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 130.0f }, { 0, 0.0f }, { 2, 30.0f } };
        for (size_t i = 0; i < 6; ++i)
            v.strings.strings[i] = { states[i].first, states[i].second };
        Strip s (v);
        const auto image = s.shot ("poly-" + juce::String (n));
        if (n == 0)
        {
            EXPECT_TRUE (inkBounds (image, theme::buttonFill, 10, { 12, 3, 376, 38 }).isEmpty());
            continue;
        }
        // Each column's ink starts at its own left edge with the string's name.
        const float cw = (372.0f - (float) (n - 1) * 8.0f) / (float) n;
        for (int i = 0; i < n; ++i)
        {
            // The columns share the 372 px between the margins, with 8 px between neighbours. Four
            // strings get (372 - 24) / 4 = 87 px each and start at 14, 109, 204 and 299.
            const int x = (int) std::floor (14.0f + (float) i * (cw + 8.0f));
            const auto ink = inkBounds (image, theme::buttonFill, 24, { x, 5, (int) cw, 34 });
            EXPECT_FALSE (ink.isEmpty()) << i;
            // Allows for the small blank space a font leaves before a letter.
            EXPECT_LE (std::abs (ink.getX() - x), 2) << i;
        }
        if (n == 6)
        {
            expectMatchesGolden (image, "editor/widgets", "tuner-poly");
        }
    }

    // The label column: the font's own widest name plus a quarter height, rounded up.
    auto r = readoutOf (6);
    float widest = 0.0f;
    for (int note : { 40, 45, 50, 55, 59, 64 })
        widest = std::max (widest, style.font.getStringWidthFloat (tuner::noteName (note)));
    EXPECT_FLOAT_EQ (tuner::labelWidth (r, style), std::ceil (widest + style.font.getHeight() / 4.0f));
    // A two-character name becomes the widest, so every label column has to grow. r keeps this
    // change, and the label width used below comes from it.
    r.strings[1].note = 46; // A#
    EXPECT_GT (tuner::labelWidth (r, style), tuner::labelWidth (readoutOf (6), style));

    // Far in a narrow column: the name and a sign, no "FAR".
    const float label = tuner::labelWidth (r, style);
    const auto column = [&] (const tuner::Readout::String& string, float width) {
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        juce::Graphics g (image);
        tuner::paintReadout (g, { 0, 0, width, 30 }, string, style, label);
        return image;
    };
    const tuner::Readout::String far { 55, 3, 0.0f, false, true };
    const float farWidth = style.font.getStringWidthFloat ("FAR");
    // 2 px short of the room the word needs, so the painter has to fall back to the sign.
    const auto narrow = column (far, label + farWidth - 2.0f);
    // The search starts right of the label, so the string's name does not count as part of the
    // sign.
    const auto sign = inkBounds (narrow, juce::Colours::transparentBlack, 40, { (int) label, 0, 60, 30 });
    EXPECT_LT (sign.getWidth(), (int) farWidth / 2) << "a sign, not a word";
    EXPECT_TRUE (colourNear (narrow, sign.getCentreX(), sign.getCentreY(), style.far, 60));
    const auto wide = column (far, label + 3.0f * farWidth);
    EXPECT_GT (inkBounds (wide, juce::Colours::transparentBlack, 40, { (int) label, 0, 120, 30 }).getWidth(), (int) farWidth - 3);

    // State 1: the pick centred in the dial, about 0.85 min (b, a) across.
    juce::Image pick (juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g (pick);
        tuner::paintDial (g, { 0, 0, 60, 30 }, { 45, 1 }, style);
    }
    const auto pickInk = inkBounds (pick, juce::Colours::transparentBlack, 40);
    // The pick scales with the font's height, but never beyond the 30 px of the dial.
    const float size = 0.85f * std::min (style.font.getHeight(), 30.0f);
    EXPECT_NEAR (pickInk.getCentreX(), 30, 1);
    // The outline is 0.86 of the size across, and its stroke adds its own width, at least 1.2 px.
    EXPECT_NEAR (pickInk.getWidth(), 0.86f * size + std::max (0.09f * size, 1.2f), 2.0f);

    // State 2: the marker at (cents + 50) w / 100 + x, kept inside.
    for (const auto& [cents, expectX] : { std::pair { 0.0f, 30.0f }, { 20.0f, 42.0f }, { -50.0f, 1.25f }, { 50.0f, 58.75f } })
    {
        juce::Image dial (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (dial);
        // On 60 px a cent is 0.6 px, so 20 cents sit at 70 x 0.6 = 42. The ends would be 0 and 60,
        // but the marker's centre stays 1.25 px inside them.
        tuner::paintDial (g, { 0, 0, 60, 30 }, { 50, 2, cents, false, cents > 0 }, style);
        // Reads only the top pixel row, so ink lower in the dial cannot shift the marker's
        // measured centre.
        const auto marker = inkBounds (dial, juce::Colours::transparentBlack, 40, { 0, 0, 60, 1 });
        EXPECT_NEAR ((float) marker.getX() + (float) marker.getWidth() / 2.0f, expectX, 1.5f) << cents;
    }
}

TEST (TunerStrip, RightPressesAskForTheMenuOthersPassOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Strip s (held (0.0f));
    std::vector<juce::Point<int>> rights;
    int lefts = 0;
    s.strip.onRightClick = [&] (juce::Point<int> p) { rights.push_back (p); };
    s.strip.onLeftClick = [&] (const juce::MouseEvent&) { ++lefts; };
    const auto press = [&] (juce::ModifierKeys mods) {
        s.strip.mouseDown (mouseAt (s.strip, { 30.0f, 20.0f }, mods, { 30.0f, 20.0f }));
    };
    press (juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (rights.size(), 1u);
    // The callback gets the point in screen coordinates, not the strip's own.
    EXPECT_EQ (rights[0], s.strip.localPointToGlobal (juce::Point<int> (30, 20)));
    press (juce::ModifierKeys::leftButtonModifier);
    press (juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (rights.size(), 1u);
    // The middle button counts here too: every press other than a right one reaches onLeftClick.
    EXPECT_EQ (lefts, 2);
    EXPECT_EQ (s.strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (TunerStrip, ReadsARealAmpsTuner)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    auto& processor = *amp.processor;
    amp.set ("tuner_on", 1.0f);
    // The caller owns the editor. Declared after amp, it is destroyed before the processor it
    // belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr) << "an open editor runs the reading";
    TunerStrip strip (processor.tunerReading());
    strip.setSize (400, 44);
    // The tuner's level rules run on time: a clock of its own, 33 ms a tick.
    uint32_t now = 1000;
    processor.tunerReading().setClock ([&now] { return now; });

    const auto playAndTick = [&] (const std::function<float (int)>& signal) {
        for (int tick = 0; tick < 120; ++tick)
        {
            // Audio first, then the clock, then the processor's tick, so each tick finds the sound
            // of the 33 ms that have just passed. 120 ticks make about four seconds.
            amp.play (7, signal); // about 33 ms
            now += 33;
            processor.timerCallback();
        }
    };
    playAndTick ([] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 440.0 * i / 48000.0)); });
    auto f = strip.frame (processor.tunerReading().view());
    EXPECT_EQ (f.name, "A");
    EXPECT_EQ (f.octave, 4);
    EXPECT_EQ (f.humHz, 0);
    // One pixel is 0.4 cents, so the detected pitch has to be that close to 440 Hz.
    EXPECT_NEAR (f.markerX, 200.0f, 1.0f);
    snapshot (strip, "amp-a4");

    playAndTick ([] (int i) {
        // Mains hum as a 50 Hz tone with weaker second and third harmonics, much quieter than the
        // note before it.
        const double w = 2.0 * std::numbers::pi * 50.0 * i / 48000.0;
        return (float) (0.05 * std::sin (w) + 0.03 * std::sin (2.0 * w) + 0.02 * std::sin (3.0 * w));
    });
    f = strip.frame (processor.tunerReading().view());
    EXPECT_EQ (f.humHz, 50);
    const auto hum = snapshot (strip, "amp-hum");
    EXPECT_FALSE (inkBounds (hum, theme::buttonFill, 20, { 14, 5, 30, 34 }).isEmpty());
}

// On a real amp whose audio stopped the strip falls still (the reading keeps its last note),
// and the next note repaints it again.
TEST (TunerStrip, ARealAmpsSilenceRepaintsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    auto& processor = *amp.processor;
    amp.set ("tuner_on", 1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    TunerStrip strip (processor.tunerReading());
    strip.setSize (400, 44);
    uint32_t now = 1000;
    processor.tunerReading().setClock ([&now] { return now; });
    const auto tick = [&] (int blocks, const std::function<float (int)>& signal) {
        // A tick of 0 blocks never touches the signal, which is why the silent loops may pass an
        // empty function.
        if (blocks > 0)
            amp.play (blocks, signal);
        now += 33;
        // The processor ticks before the strip, so the strip compares against the newest reading
        // and not the one from a tick ago.
        processor.timerCallback();
        strip.timerCallback();
    };
    const auto a4 = [] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 440.0 * i / 48000.0)); };
    for (int t = 0; t < 60; ++t)
        tick (7, a4);
    // Without a held note the idle check below would pass while proving nothing.
    ASSERT_TRUE (strip.frame (processor.tunerReading().view()).held);
    // The audio stops: no blocks, only the timers run, for ten seconds.
    for (int t = 0; t < 300; ++t)
        tick (0, {});
    // Counted only after the 300 silent ticks, so repaints while the reading settles are allowed.
    const int still = strip.repaintsAsked();
    for (int t = 0; t < 60; ++t)
        tick (0, {});
    EXPECT_EQ (strip.repaintsAsked(), still) << "two idle seconds repaint nothing";

    const auto e4 = [] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 329.63 * i / 48000.0)); };
    for (int t = 0; t < 60; ++t)
        tick (7, e4);
    // Shows that the stillness above came from an unchanged view and not from a strip that had
    // stopped repainting.
    EXPECT_GT (strip.repaintsAsked(), still) << "a new note repaints";
    EXPECT_EQ (strip.frame (processor.tunerReading().view()).name, "E");
}
} // namespace

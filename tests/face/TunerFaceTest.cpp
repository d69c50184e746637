// The tuner face over a scripted source: readings and colours as numbers, the four views by
// pixels at points from their layout rules, the strobe bands and the note row.

#include "face/Fonts.h"
#include "face/Theme.h"
#include "face/TunerBands.h"
#include "face/TunerFace.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qmtest;
namespace theme = ui::theme;

// A tuner whose every value the test sets.
struct Scripted : face::TunerFace::Source
{
    // The face reads these through the overrides when it is asked for a reading or painted, so a
    // test changes a field and takes the next snapshot without telling the face. The defaults mean
    // nothing heard, and -1 means no strobe target.
    float reference = 440.0f, frequency = 0.0f, deviation = 0.0f;
    int hum = 0;
    bool strobe = false;
    int target = -1;
    double targetHz = 0.0;
    tuner::StrobePartials partials {};
    bool poly = false;
    tuner::Readout strings {};

    float referenceHz() const override { return reference; }
    float frequencyHz() const override { return frequency; }
    float cents() const override { return deviation; }
    int humHz() const override { return hum; }
    // The equal-tempered note by its definition: 12 log2 (f / A4) + 69.
    std::pair<int, float> nearestNote (float hz) const override
    {
        // With 445 Hz against 440, x is about 69.196, so the note is 69 and the rest 19.56 cents.
        // A frequency of zero would make x minus infinity, which has no int value, so this may be
        // asked only while there is a pitch.
        const double x = 12.0 * std::log2 ((double) hz / reference) + 69.0;
        const double n = std::round (x);
        return { (int) n, (float) ((x - n) * 100.0) };
    }
    bool strobeOn() const override { return strobe; }
    int strobeNote() const override { return target; }
    double strobeTargetHz() const override { return targetHz; }
    tuner::StrobePartials strobePartials() const override { return partials; }
    bool polyActive() const override { return poly; }
    double polyReferenceHz() const override { return reference; }
    tuner::Readout polyStrings (bool live) const override
    {
        // The states are cleared on a copy, so the script keeps its own for the next live call.
        // The count and the notes stay as set even when the reading is not live.
        auto r = strings;
        if (! live)
            for (auto& s : r.strings)
                s.state = tuner::Readout::nothing;
        return r;
    }
};

// The middle of the run of pixels in the row that show the colour (the needle's body).
float centreOf (const juce::Image& image, int y, juce::Colour colour)
{
    // Averages the centres of the matching pixels, the half being the distance from a pixel's left
    // edge to its middle: columns 121 and 122 give 122.0. Anything else of that colour in the row
    // would pull the result away, so the row must hold only the needle in it. Without a match the
    // result is -1, which is no valid column.
    double sum = 0.0;
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (near (image.getPixelAt (x, y), colour, 40))
            sum += x + 0.5, ++count;
    return count > 0 ? (float) (sum / count) : -1.0f;
}

int peakNear (const juce::Image& image, juce::Point<float> p)
{
    // The strongest alpha in a 3 x 3 block, so that rounding the point or a smoothed edge does not
    // make a thin tip look absent.
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            most = juce::jmax (most, (int) image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy).getAlpha());
    return most;
}

bool inked (const juce::Image& image, juce::Rectangle<float> area, int tolerance = 60)
{
    // The area grows outward to whole pixels: y from 47.5 to 52.5 is searched from 47 to 53. Boxes
    // must therefore keep clear of neighbouring drawing.
    return ! inkBounds (image, juce::Colours::transparentBlack, tolerance, area.getSmallestIntegerContainer()).isEmpty();
}

TEST (TunerFace, ReadingsAndColours)
{
    Scripted t;
    face::TunerFace face (t);
    EXPECT_EQ (face.reading(), (std::pair<int, float> { 0, 0.0f })) << "no frequency";

    t.strobe = true;
    t.target = 57;
    t.targetHz = 220.0;
    // One per cent above the target is about 17.23 cents.
    t.frequency = 220.0f * 1.01f;
    EXPECT_EQ (face.reading().first, 57);
    EXPECT_NEAR (face.reading().second, 1200.0 * std::log2 (1.01), 1e-3);
    // The target frequency is still 220 here and must be ignored: measured from it, 445 Hz would
    // read about 1219.6 cents instead of 19.56.
    t.target = -1;
    t.frequency = 445.0f;
    EXPECT_EQ (face.reading().first, 69) << "a strobe without a target names the pitch";
    EXPECT_NEAR (face.reading().second, 1200.0 * std::log2 (445.0 / 440.0), 1e-3);
    t.strobe = false;

    // The hum reading needs the source's hum, the on status and a frequency together. The lines
    // below take away the status and then the frequency, putting the status back in between so
    // that each is tested alone.
    t.hum = 50;
    EXPECT_EQ (face.humReading(), 50);
    face.setStatus (false, false);
    EXPECT_EQ (face.humReading(), 0) << "only while on";
    face.setStatus (true, false);
    t.frequency = 0.0f;
    EXPECT_EQ (face.humReading(), 0) << "only while detecting";

    t.hum = 0;
    t.frequency = 440.0f;
    struct Colour
    {
        float cents;
        juce::Colour expected;
    };
    // Flat and sharp values are both covered. The colours are compared exactly, so 12.5 cents has
    // to give precisely the even blend.
    for (auto c : { Colour { 2.5f, theme::inTune }, Colour { -2.0f, theme::inTune },
                    Colour { 12.5f, theme::inTune.interpolatedWith (theme::hot, 0.5f) }, Colour { -40.0f, theme::hot } })
    {
        t.deviation = c.cents;
        EXPECT_EQ (face.deviationColour(), c.expected) << c.cents;
        EXPECT_EQ (face.strobeColour(), c.expected) << c.cents;
    }
    t.hum = 60;
    t.deviation = 0.0f;
    // Alpha 102 is 0.4 x 255. Under hum the needle's colour keeps its hue and only fades, while
    // the strobe's colour changes to another one as well.
    EXPECT_EQ (face.deviationColour(), theme::inTune.withAlpha ((juce::uint8) 102));
    EXPECT_EQ (face.strobeColour(), theme::accentLight.withAlpha ((juce::uint8) 102));
}

// 400 x 100: a = 364, b = 80, e = 96, r = 268; the scale from x0 = 122, s = 242 wide;
// lh = 24, sh = 56, its middle at m = 38.
constexpr float x0 = 122.0f, scale = 242.0f;
// Maps -50 to 50 cents onto the scale at 2.42 px per cent: -50 falls on 122, 0 on 243 and 50 on
// 364. It does not limit its input, so the cases for a pinned needle pass the end value
// themselves.
float xOf (float cents) { return x0 + (cents + 50.0f) * scale / 100.0f; }

TEST (TunerFace, FullViewByItsLayout)
{
    Scripted t;
    face::TunerFace face (t);
    face.setSize (400, 100);
    const juce::Rectangle<float> referenceBox (18, 10, 96, 20);
    t.reference = 440.4f;
    // A reference of 440.4 leaves the box blank and 441 fills it. The value goes back to 440
    // afterwards so that the later pictures carry no reference text.
    EXPECT_FALSE (inked (snapshot (face, "440.4"), referenceBox));
    t.reference = 441.0f;
    EXPECT_TRUE (inked (snapshot (face, "441"), referenceBox));
    t.reference = 440.0f;

    // Ticks every 5 cents, the 0 tick orange, the multiples of 25 reaching higher.
    const auto idle = snapshot (face, "idle");
    for (int c = -50; c <= 50; c += 5)
    {
        // Taking off half a pixel turns a tick's centre into the index of the column that covers
        // it: 303.5 for +25 cents gives 303.
        const int x = juce::roundToInt (xOf ((float) c) - 0.5f);
        EXPECT_GT (idle.getPixelAt (x, 38).getAlpha(), 80) << c;
        // Row 19 lies above the short ticks, so only -50, -25, 0, 25 and 50 may be strong there.
        EXPECT_EQ (idle.getPixelAt (x, 19).getAlpha() > 100, c % 25 == 0) << c;
    }
    // Forcing full alpha takes the tick's transparency out of the comparison, which leaves its hue
    // alone to be checked.
    EXPECT_TRUE (near (idle.getPixelAt (juce::roundToInt (xOf (0) - 0.5f), 38).withAlpha ((juce::uint8) 255), theme::hot, 30));
    EXPECT_TRUE (near (idle.getPixelAt (juce::roundToInt (xOf (25) - 0.5f), 38).withAlpha ((juce::uint8) 255), theme::accent, 30));
    EXPECT_TRUE (inked (idle, { xOf (25) - 30, 66, 60, 24 })) << "the +25 label";
    EXPECT_TRUE (inked (idle, { 51, 47.5f, 30, 5 })) << "the dash while nothing is heard";

    // The needle's column for a held pitch, pinned at the ends.
    t.frequency = 440.0f;
    struct Needle
    {
        float cents, x;
    };
    // A deviation of 70 would fall at x = 412.4, outside the face, so the needle has to stop at
    // 364. Row 12 is near the top of the scale, which runs from y = 10 to 66.
    for (auto n : { Needle { -20.0f, xOf (-20) }, Needle { 0.0f, xOf (0) }, Needle { 20.0f, xOf (20) },
                    Needle { 70.0f, xOf (50) }, Needle { -70.0f, xOf (-50) } })
    {
        t.deviation = n.cents;
        const auto image = snapshot (face, "needle-" + juce::String ((int) n.cents));
        EXPECT_NEAR (centreOf (image, 12, face.deviationColour()), n.x, 1.0f) << n.cents;
    }
    t.deviation = 0.0f;
    const auto inTune = snapshot (face, "in-tune");
    EXPECT_TRUE (inked (inTune, { 18, 10, 70, 80 })) << "the note";
    expectMatchesGolden (inTune, "face", "tuner-full-in-tune");
    // This value stays for the off and hum checks below, which look for the needle in column 199,
    // from xOf (-18) = 199.44.
    t.deviation = -18.0f;
    expectMatchesGolden (snapshot (face, "flat"), "face", "tuner-full-flat");

    // Off: "OFF" in violet, the dash, no needle though a pitch is still reported.
    face.setStatus (false, false);
    const auto off = snapshot (face, "off");
    const auto status = inkBounds (off, juce::Colours::transparentBlack, 100, { 18, 66, 96, 24 });
    // The share of a colour is taken over the ink's own bounds, so there must be some ink before
    // it means anything.
    ASSERT_FALSE (status.isEmpty());
    EXPECT_GT (shareNear (off, status, theme::accent, 40), 0.1);
    EXPECT_TRUE (inked (off, { 51, 47.5f, 30, 5 }));
    EXPECT_EQ (off.getPixelAt (juce::roundToInt (xOf (-18)), 12).getAlpha(), 0);
    // The hum is reported only while the tuner is on, so the status has to return before the next
    // step.
    face.setStatus (true, false);

    // Hum: its reading in the note's place, ending at e + 14, and a needle at 0.4.
    t.hum = 50;
    const auto hum = snapshot (face, "hum");
    // The search area runs on to x = 118, beyond the expected end at 110, so that text reaching
    // too far is noticed and not cut off.
    const auto humInk = inkBounds (hum, juce::Colours::transparentBlack, 100, { 0, 10, 118, 56 });
    EXPECT_NEAR (humInk.getRight(), 110, 3);
    const int dimmed = hum.getPixelAt (juce::roundToInt (xOf (-18)), 12).getAlpha();
    EXPECT_GT (dimmed, 60) << "the needle still moves";
    // At 0.4 the body alone would be 102 and the glow adds to it. A needle at full strength would
    // exceed 180.
    EXPECT_LT (dimmed, 180) << "at 0.4 of its alpha, with its glow";
    expectMatchesGolden (hum, "face", "tuner-full-hum");
    t.hum = 0;

    // Strobe: its three bars and nothing of the scale.
    t.strobe = true;
    t.target = 69;
    t.targetHz = 440.0;
    t.partials[0] = { 0.25, 0.0, 1.0f };
    const auto strobe = snapshot (face, "strobe");
    const auto scaleArea = juce::Rectangle<float> (x0, 10, scale, 80).toNearestInt();
    EXPECT_EQ (shareNear (strobe, scaleArea, theme::hot, 40), 0.0) << "no 0 tick";
    expectMatchesGolden (strobe, "face", "tuner-full-strobe");
    // With the strobe still on but no pitch, the place of the 0 label is checked for strong ink.
    // The earlier strobe picture, taken with a pitch, serves the last check.
    t.frequency = 0.0f;
    const auto rows = snapshot (face, "strobe-rows");
    EXPECT_LT (peakAlpha (rows.getClippedImage ({ juce::roundToInt (xOf (0)) - 30, 66, 60, 24 })), 100) << "no labels";
    // A tolerance of 10 instead of the usual 60 lets faint bars count.
    EXPECT_TRUE (inked (strobe, { x0, 14, scale, 72 }, 10));
}

TEST (TunerFace, CompactAndDial)
{
    Scripted t;
    face::TunerFace face (t);
    face.setCompact (true);
    face.setSize (300, 30);
    t.frequency = 82.41f;
    t.deviation = 0.0f;
    // Status in (10, 1, 64, 28); the note cell from 74, 54 wide; the ticks from 134, s = 156.
    const auto line = snapshot (face, "compact");
    EXPECT_TRUE (inked (line, { 10, 1, 64, 28 }));
    const auto note = inkBounds (line, juce::Colours::transparentBlack, 100, { 74, 1, 54, 28 });
    EXPECT_GE (note.getX(), 74);
    // One cent is 1.56 px here, so 0 lies at 134 + 78 = 212 and a 1.5 px tick covers 211.25 to
    // 212.75.
    EXPECT_TRUE (inked (line, { 134.0f + 50.0f * 1.56f - 0.75f, 14.0f, 1.5f, 2.0f }, 40)) << "the 0 tick";
    EXPECT_NEAR (centreOf (line, 3, face.deviationColour()), 134.0f + 50.0f * 1.56f, 1.0f);
    expectMatchesGolden (line, "face", "tuner-compact");
    // A wider cell for the hum's reading moves the scale right.
    t.hum = 60;
    const float cell = juce::jmax (54.0f, face::font (21.2265625f).getStringWidthFloat ("HUM 60") + 4.0f);
    const auto humLine = snapshot (face, "compact-hum");
    // The scale gives up what the cell gains, and its right end stays at 290. The 0 mark is thus
    // at 185 + cell / 2: 212 for a cell of 54, and further right by half of any extra width. The
    // two alpha checks can tell these places apart only if the hum text is clearly wider than the
    // note's cell.
    const float s = 280.0f - 64.0f - cell - 6.0f;
    const float needleX = 74.0f + cell + 6.0f + 50.0f * s / 100.0f;
    EXPECT_GT (humLine.getPixelAt (juce::roundToInt (needleX - 0.5f), 3).getAlpha(), 60);
    EXPECT_LT (humLine.getPixelAt (juce::roundToInt (134.0f + 78.0f), 3).getAlpha(), 40) << "not where a 54-wide cell puts it";
    t.hum = 0;

    // A dial of R 80 turning 0.9 rad at 50 cents, centred at (150, 110) of the parent.
    face.setCompact (false);
    face.setBounds (50, 20, 200, 120);
    // The dial is given in the parent's coordinates. The face starts at (50, 20), so the centre
    // (150, 110) becomes the (100, 90) used for the pixels below.
    face.setDial ({ 150.0f, 110.0f, 80.0f, 0.9f, 130.0f, 112.0f, 40.0f, 20.0f });
    t.deviation = 25.0f;
    const auto dial = snapshot (face, "dial");
    const float angle = 25.0f * 0.9f / 50.0f, cx = 100.0f, cy = 90.0f;
    // 25 cents turn the needle by 0.45 rad. The point 76 px out, 4 short of the radius, is then
    // about (133.1, 21.6), measured clockwise from straight up.
    const juce::Point<float> tip (cx + 76.0f * std::sin (angle), cy - 76.0f * std::cos (angle));
    EXPECT_GT (peakNear (dial, tip), 150);
    EXPECT_LT (dial.getPixelAt (juce::roundToInt (cx), juce::roundToInt (cy - 76.0f)).getAlpha(), 60) << "turned away";
    // This radius is 5.6 px. The two samples lie just inside it, at rows 86 and 94, and must be
    // lighter above the centre and darker below it.
    const float k = 0.07f * 80.0f;
    EXPECT_TRUE (near (dial.getPixelAt ((int) cx, juce::roundToInt (cy - k + 1.2f)), juce::Colour (0xff4a4a52), 24));
    EXPECT_TRUE (near (dial.getPixelAt ((int) cx, juce::roundToInt (cy + k - 1.6f)), juce::Colour (0xff101013), 24));
    expectMatchesGolden (dial, "face", "tuner-dial");
}

TEST (TunerFace, PolyNoteRowAndTheDampHint)
{
    Scripted t;
    face::TunerFace face (t);
    face.setSize (400, 100);
    t.poly = true;
    t.strings.count = 6;
    const int notes[] = { 40, 45, 50, 55, 59, 64 };
    for (int i = 0; i < 6; ++i)
        t.strings.strings[(size_t) i] = { notes[i], tuner::Readout::reading, 0.0f, true, false };
    // The row (18, 10, 364, 44): cells of (364 - 5 × 16) / 6 at 18 + i (c + 16).
    const float c = (364.0f - 80.0f) / 6.0f;
    const auto image = snapshot (face, "poly");
    for (int i = 0; i < 6; ++i)
    {
        // Only the upper 26 px of the 44 px row are measured, so drawing further down cannot shift
        // the centre found for the note.
        const auto ink = inkBounds (image, juce::Colours::transparentBlack, 100,
                                    juce::Rectangle<float> (18.0f + (float) i * (c + 16.0f), 10.0f, c, 26.0f).getSmallestIntegerContainer());
        ASSERT_FALSE (ink.isEmpty()) << i;
        EXPECT_NEAR (ink.toFloat().getCentreX(), 18.0f + (float) i * (c + 16.0f) + c / 2.0f, 2.0f) << i;
    }
    const juce::Rectangle<float> hint (140, 66, 120, 24);
    EXPECT_FALSE (inked (image, hint));
    expectMatchesGolden (image, "face", "tuner-poly");
    // One string in this state is enough to bring up the hint, though the other five still have
    // readings.
    t.strings.strings[2].state = tuner::Readout::pluck;
    const auto together = snapshot (face, "poly-together");
    EXPECT_GT (shareNear (together, inkBounds (together, juce::Colours::transparentBlack, 100, hint.toNearestInt()), theme::hot, 40), 0.2);
}

// There is nothing to compare here: the test passes if every paint returns. The sizes are smaller
// than the fixed margins and boxes, so widths worked out from what remains can be zero or
// negative.
TEST (TunerFace, NarrowAndEmptyFacesPaint)
{
    Scripted t;
    t.frequency = 440.0f;
    face::TunerFace face (t);
    for (bool compact : { false, true })
        for (auto size : { juce::Point<int> (30, 100), juce::Point<int> (0, 0), juce::Point<int> (35, 8) })
        {
            face.setCompact (compact);
            face.setSize (size.x, size.y);
            // The image keeps at least one pixel each way, since the face's own size of 0 x 0
            // would leave no image to draw into.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
            juce::Graphics g (image);
            face.paint (g);
        }
    t.poly = true;
    t.strings.count = 6;
    // With 18 px margins and five gaps of 16, six cells in a width of 20 come to (20 - 36 - 80) /
    // 6 = -16 px each.
    face.setSize (20, 20);
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    face.paint (g);
    face.timerCallback();
}

TEST (StrobeBands, BandsMarksAndWashByTheirRules)
{
    struct Show
    {
        double drift;
        int factor;
        float level;
        bool marks, wash;
    };
    // What counts is drift times factor. Products 2 and 8 give marks alone, 10 gives marks and
    // wash together, and 14 and 16 give wash alone, so a drift of 4 holds at factor 2 and blurs at
    // factor 4. A level of 0.05 shows neither.
    for (auto s : { Show { 2.0, 1, 1.0f, true, false }, Show { 4.0, 2, 1.0f, true, false }, Show { 14.0, 1, 1.0f, false, true },
                    Show { 4.0, 4, 1.0f, false, true }, Show { 10.0, 1, 1.0f, true, true }, Show { 0.0, 1, 0.05f, false, false } })
    {
        const auto show = face::bandShow ({ 0.0, s.drift, s.level }, s.factor);
        // Presence needs its own check because the 0.3 in the formula would leave an alpha of 0.15
        // for a steady partial that is absent.
        const bool marks = show.present > 0.0f && (0.3f + 0.7f * show.present) * 0.5f * show.steady > 0.0f;
        const bool wash = (1.0f - show.steady) * show.present * 0.5f > 0.0f;
        EXPECT_EQ (marks, s.marks) << s.drift << " x " << s.factor;
        EXPECT_EQ (wash, s.wash) << s.drift << " x " << s.factor;
    }

    // Bands of 40 .. 100 px round (120, 120) with gaps of 2: g = 18.67, band k from 40 + k × 20.67.
    juce::Image image (juce::Image::ARGB, 240, 240, true);
    {
        juce::Graphics g (image);
        // Empty partials leave the plain bands, which are expected in the second colour, red.
        face::drawStrobeBands (g, { 120.0f, 120.0f }, 40.0f, 100.0f, juce::MathConstants<float>::pi, {}, false,
                               juce::Colours::white, juce::Colours::red, juce::Colours::blue, 2.0f);
    }
    const float g = (100.0f - 40.0f - 4.0f) / 3.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float r0 = 40.0f + (float) k * (g + 2.0f);
        // The middles of the bands lie 49.33, 70 and 90.67 px from the centre. The line after it
        // samples 1 px beyond each band, which for the last one is outside the outer edge.
        EXPECT_TRUE (near (image.getPixelAt (120, juce::roundToInt (120.0f - r0 - g / 2.0f)), juce::Colours::red, 8)) << k;
        EXPECT_EQ (image.getPixelAt (120, juce::roundToInt (120.0f - r0 - g - 1.0f)).getAlpha() > 128, false) << k;
    }

    // A partial holding still marks its band 12 × factor times a turn.
    for (int k = 0; k < 3; ++k)
    {
        tuner::StrobePartials partials {};
        // One partial at full level with no drift gives sharp marks in its own band, while the
        // others stay at level zero.
        partials[(size_t) k] = { 0.0, 0.0, 1.0f };
        juce::Image marks (juce::Image::ARGB, 240, 240, true);
        {
            juce::Graphics mg (marks);
            face::drawStrobeBands (mg, { 120.0f, 120.0f }, 40.0f, 100.0f, juce::MathConstants<float>::pi, partials, true,
                                   juce::Colours::white, juce::Colours::red, juce::Colours::blue, 2.0f);
        }
        const float radius = 40.0f + (float) k * (g + 2.0f) + g / 2.0f;
        int runs = 0;
        bool was = false;
        // Steps round the middle of the band, at most about 0.29 px apart, so no mark is skipped.
        // The last step returns to the first angle, so a mark lying across the top counts twice;
        // the tolerance of 1 below allows for that.
        for (int i = 0; i <= 2000; ++i)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) i / 2000.0f;
            const auto p = marks.getPixelAt (juce::roundToInt (120.0f + radius * std::sin (a)),
                                             juce::roundToInt (120.0f - radius * std::cos (a)));
            // Green separates the white marks from the red and blue, which have none.
            const bool white = p.getGreen() > 200;
            runs += white && ! was ? 1 : 0;
            was = white;
        }
        // The factors are 1, 2 and 4 from the inner band outward, giving 12, 24 and 48 marks.
        EXPECT_NEAR (runs, 12 << k, 1) << "band " << k;
    }
}
} // namespace

namespace
{
// Every view on the faces' dark backdrop, for a look by eye.
TEST (TunerFace, GalleryOnTheBackdrop)
{
    Scripted t;
    t.frequency = 110.0f;
    t.deviation = -6.0f;
    face::TunerFace face (t);
    juce::Image sheet (juce::Image::ARGB, 420, 560, true);
    juce::Graphics g (sheet);
    g.fillAll (theme::backdrop);
    // The saved state undoes each shift of the origin; otherwise the offsets would add up from
    // view to view. Each call paints the face as the script stands at that moment, so the changes
    // between the calls decide what each view shows.
    const auto place = [&] (int y) {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (10, y);
        face.paint (g);
    };
    face.setSize (400, 100);
    place (10);
    t.hum = 50;
    place (120);
    t.hum = 0;
    t.strobe = true;
    t.target = 45;
    t.targetHz = 110.0;
    // Multiplied by the factors 1, 2 and 4, the drifts become 0.5, 18 and 120. The first band
    // therefore holds its marks, and the other two are past the point where marks give way to
    // wash.
    t.partials = { tuner::StrobePartial { 0.2, 0.5, 1.0f }, tuner::StrobePartial { 0.4, 9.0, 0.6f }, tuner::StrobePartial { 0.1, 30.0, 0.5f } };
    place (230);
    t.strobe = false;
    face.setCompact (true);
    face.setSize (300, 30);
    place (340);
    face.setCompact (false);
    t.poly = true;
    t.strings.count = 6;
    const int notes[] = { 40, 45, 50, 55, 59, 64 };
    // The third string asks for a pluck, so this view includes the hint, and the numbers run from
    // -10 to 10 in steps of 4.
    for (int i = 0; i < 6; ++i)
        t.strings.strings[(size_t) i] = { notes[i], i == 2 ? tuner::Readout::pluck : tuner::Readout::reading, (float) (i * 4 - 10),
                                          i == 3, i > 2 };
    face.setSize (400, 100);
    place (380);
    saveShot (sheet, "tuner-gallery");
}
} // namespace

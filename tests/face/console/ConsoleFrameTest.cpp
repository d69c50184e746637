// The console frame's own pieces: the stage fit and its bars from the fit formulas, the
// window's limits, the three small timers and spots, the key table, the readings' rules and
// the history glyph.

#include "face/console/Console.h"
#include "support/Fixtures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qmtest;
using face::Console;

// Checks the console's drawing and decision rules through static functions and small parts,
// without building a console. Expected values are written out beside the inputs or worked out
// again from the stage size of 1672 by 941. Drawing tests render into a transparent image and read
// single pixels back, so alpha 0 means nothing was painted there. Timer and hover callbacks are
// called directly, which keeps the results independent of the message loop. The last two tests
// cover which dropped files a lineup takes, where a hint sits, and when the smoothing value has to
// be put right.
TEST (ConsoleFit, ScaleOriginAndBarsFromTheFormulas)
{
    struct Case
    {
        int w, h;
        float scale;
        bool bars;
    };
    // The rows cover the exact stage, one pixel more each way, a wide window, a tall one and the
    // initial size. At 2048 x 1000 the height decides: 1000 / 941 is about 1.063, less than 2048 /
    // 1672. At 1024 x 576 the width ratio 0.61244 is expected although the height ratio is
    // slightly smaller, 0.61212, so the stage overhangs by about 0.3 pixel and no bars appear.
    const Case cases[] = {
        { 1672, 941, 1.0f, false },
        { 1673, 942, 1673.0f / 1672.0f, false },
        { 2048, 1000, 1000.0f / 941.0f, true },
        { 1024, 800, 1024.0f / 1672.0f, true },
        { 1024, 576, 1024.0f / 1672.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const float s = Console::fitScale (c.w, c.h);
        EXPECT_FLOAT_EQ (s, c.scale);
        const auto o = Console::fitOrigin (c.w, c.h);
        // The origin is a whole pixel and never negative. For 2048 x 1000 the stage is about
        // 1776.8 wide, which leaves 135.6 on each side and gives 136. The lower limit matters at
        // 1024 x 576, where the spare height is below zero.
        EXPECT_FLOAT_EQ (o.x, (float) juce::roundToInt (juce::jmax (0.0f, (c.w - s * 1672.0f) / 2.0f)));
        EXPECT_FLOAT_EQ (o.y, (float) juce::roundToInt (juce::jmax (0.0f, (c.h - s * 941.0f) / 2.0f)));

        // The image starts cleared, so any alpha found later comes from the bars.
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so a renderer that
            // batches its work has finished drawing.
            juce::Graphics g (image);
            Console::paintLetterbox (g, c.w, c.h);
        }
        EXPECT_EQ (peakAlpha (image) > 0, c.bars);
        if (! c.bars)
            continue;
        const float w = s * 1672.0f, h = s * 941.0f;
        // With bars due, a positive x origin means they stand at the sides; otherwise they lie
        // above and below.
        if (o.x > 0.0f)
        {
            // Side bars of equal width within a pixel, covering the stage's outermost column.
            const int left = juce::roundToInt (o.x) + 1, right = c.w - juce::roundToInt (o.x + w) + 1;
            // At 2048 x 1000 the left bar is 137 wide and the right one 136: rounding the two
            // edges separately can cost one pixel.
            EXPECT_NEAR (left, right, 1);
            EXPECT_TRUE (colourNear (image, (int) o.x, c.h / 2, juce::Colours::black, 0));
            EXPECT_EQ (image.getPixelAt ((int) o.x + 2, c.h / 2).getAlpha(), 0) << "the stage inside";
            // The right bar starts inside the scaled stage, so no half-covered column shows at the
            // edge. With origin 136 and width 1776.8 this gives 137 + 1775 = 1912, while the stage
            // ends at 1912.8. Column 1911 must still be clear.
            const int rightBar = juce::roundToInt (o.x + 1.0f) + juce::roundToInt (w - 2.0f);
            EXPECT_TRUE (colourNear (image, rightBar, c.h / 2, juce::Colours::black, 0)) << "over the stage's last column";
            EXPECT_EQ (image.getPixelAt (rightBar - 1, c.h / 2).getAlpha(), 0);
        }
        else
        {
            // For 1024 x 800 the stage is 576.3 high and its origin is 112. Rows 2 and 112 are
            // black, row 114 is clear, and the lower bar covers row 688.
            EXPECT_GT (o.y, 0.0f);
            EXPECT_TRUE (colourNear (image, c.w / 2, (int) o.y, juce::Colours::black, 0)) << "over the stage's top row";
            EXPECT_TRUE (colourNear (image, c.w / 2, 2, juce::Colours::black, 0));
            EXPECT_EQ (image.getPixelAt (c.w / 2, (int) o.y + 2).getAlpha(), 0);
            EXPECT_TRUE (colourNear (image, c.w / 2, juce::roundToInt (o.y + h), juce::Colours::black, 0));
        }
        saveShot (image, "bars-" + juce::String (c.w) + "x" + juce::String (c.h));
    }

    EXPECT_DOUBLE_EQ (Console::aspect, 1672.0 / 941.0);
    EXPECT_EQ (Console::initialWidth, 1024);
    EXPECT_EQ (Console::initialHeight, 576);
    EXPECT_EQ (juce::Point<int> (Console::leastWidth, Console::leastHeight), juce::Point<int> (960, 540));
    // The height follows from the aspect: 2048 / 1.7768 is 1152.6, rounded to 1153. The least size
    // works the same way, 960 giving 540.3 and so 540.
    EXPECT_EQ (juce::Point<int> (Console::largestWidth, Console::largestHeight), juce::Point<int> (2048, 1153));
    // The limits lie on the aspect within a pixel.
    EXPECT_NEAR (Console::largestWidth / Console::aspect, Console::largestHeight, 1.0);
    EXPECT_NEAR (Console::leastWidth / Console::aspect, Console::leastHeight, 1.0);
}

// Drives the two timers and the hover spot by hand. The timers are started for their running
// state, while the counted calls come from the test itself, so no waiting is involved.
TEST (ConsoleTimers, PulseRepeatsAfterFiresOnceSpotsTellHover)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Console::Pulse pulse;
    int pulses = 0;
    // A tick before an action is set must do nothing; the same holds below for a hover spot
    // entered without a listener.
    pulse.timerCallback();
    pulse.action = [&] { ++pulses; };
    pulse.startTimer (10);
    for (int i = 0; i < 3; ++i)
        pulse.timerCallback();
    EXPECT_EQ (pulses, 3);
    EXPECT_TRUE (pulse.isTimerRunning());
    pulse.stopTimer();

    Console::After after;
    int fired = 0;
    after.action = [&] { ++fired; };
    // Two seconds is far longer than the test needs, so the single call below is the one counted.
    after.startTimer (2000);
    after.timerCallback();
    EXPECT_EQ (fired, 1);
    EXPECT_FALSE (after.isTimerRunning()) << "stopped before its action";

    Console::HoverSpot spot;
    spot.setSize (20, 20);
    spot.mouseEnter (mouseAt (spot, { 5, 5 }));
    std::vector<bool> hovers;
    spot.onHover = [&] (bool in) { hovers.push_back (in); };
    spot.mouseEnter (mouseAt (spot, { 5, 5 }));
    // x = 25 lies outside the 20 pixel wide spot, as a real exit would report it.
    spot.mouseExit (mouseAt (spot, { 25, 5 }));
    // Two entries exactly: the enter made before the listener was set is not delivered late.
    EXPECT_EQ (hovers, (std::vector<bool> { true, false }));
    EXPECT_EQ (peakAlpha (snapshot (spot, "spot")), 0) << "it paints nothing";
}

// Each key is looked up with the full screen state, because Escape changes its meaning with it.
// Modifiers count as much as the key: Shift turns F11 and Escape into keys that pass, and Shift
// with Ctrl+Z turns undo into redo.
TEST (ConsoleKeys, TheKeyTableInItsOrder)
{
    using K = Console::KeyAction;
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool fullScreen;
        K::Kind kind;
        // -1 stands for no register, so rows that leave the last two fields out also check that
        // the key picks no register and does not switch the gate.
        int registerIndex = -1;
        bool gate = false;
    };
    // Letters work in either case. The Cyrillic rows are the letters on the same physical keys of
    // a Russian layout, so the shortcuts survive a layout change. A plain key without a meaning,
    // such as E, still gives the kind plain; it differs from A to D and G by its register index
    // and gate flag alone.
    const Case cases[] = {
        { "Ctrl+Shift+Z redoes", juce::KeyPress ('Z', ctrl | shift, 0), false, K::redo },
        { "Ctrl+Shift+z redoes", juce::KeyPress ('z', ctrl | shift, 0), false, K::redo },
        { "Ctrl+Y redoes", juce::KeyPress ('Y', ctrl, 0), false, K::redo },
        { "Ctrl+Z undoes", juce::KeyPress ('Z', ctrl, 0), false, K::undo },
        { "Ctrl+F", juce::KeyPress ('F', ctrl, 0), false, K::toggleFullScreen },
        { "F11", juce::KeyPress (juce::KeyPress::F11Key), true, K::toggleFullScreen },
        { "Shift+F11 passes", juce::KeyPress (juce::KeyPress::F11Key, shift, 0), false, K::pass },
        { "Escape in full screen", juce::KeyPress (juce::KeyPress::escapeKey), true, K::leaveFullScreen },
        { "Shift+Escape in full screen passes", juce::KeyPress (juce::KeyPress::escapeKey, shift, 0), true, K::pass },
        { "Escape in a window", juce::KeyPress (juce::KeyPress::escapeKey), false, K::plain },
        { "Alt+A passes", juce::KeyPress ('A', alt, 0), false, K::pass },
        { "Ctrl+B passes", juce::KeyPress ('B', ctrl, 0), false, K::pass },
        { "A", juce::KeyPress ('A'), false, K::plain, 0 },
        { "b", juce::KeyPress ('b'), false, K::plain, 1 },
        { "C", juce::KeyPress ('C'), false, K::plain, 2 },
        { "D", juce::KeyPress ('D'), false, K::plain, 3 },
        { "Cyrillic ef", juce::KeyPress (0x0424), false, K::plain, 0 },
        { "Cyrillic i", juce::KeyPress (0x0438), false, K::plain, 1 },
        { "Cyrillic es", juce::KeyPress (0x0421), false, K::plain, 2 },
        { "Cyrillic ve", juce::KeyPress (0x0432), false, K::plain, 3 },
        { "G", juce::KeyPress ('G'), false, K::plain, -1, true },
        { "Cyrillic pe", juce::KeyPress (0x043f), false, K::plain, -1, true },
        { "E", juce::KeyPress ('E'), false, K::plain },
    };
    for (const auto& c : cases)
    {
        const auto a = Console::keyActionOf (c.key, c.fullScreen);
        EXPECT_EQ (a.kind, c.kind) << c.what;
        EXPECT_EQ (a.registerIndex, c.registerIndex) << c.what;
        EXPECT_EQ (a.gateSwitch, c.gate) << c.what;
    }
}

TEST (ConsoleReadings, LoadColourMemoryTextAndAccent)
{
    Console::Look look;
    // With no lower limit on the alpha, the accent shows its own value: 217 of 255, about 0.85.
    look.leastAlpha = 0.0f;
    const auto accent = Console::accentColourOf (look);
    EXPECT_EQ (accent, juce::Colour (0xffc9b8f5).withAlpha ((juce::uint8) 217));
    // The limit lifts a fainter accent: 0.95 x 255 is 242.25, stored as 242.
    look.leastAlpha = 0.95f;
    EXPECT_EQ (Console::accentColourOf (look).getAlpha(), 242);
    // Put back, because the load cases below compare against the accent taken with a limit of 0.
    look.leastAlpha = 0.0f;

    const juce::Colour reading (0xff20a0c0);
    struct Case
    {
        float load;
        juce::Colour readingColour;
        juce::Colour expected;
    };
    // An empty reading colour means the reading has none of its own. Above 80 the state colour
    // wins over both; at exactly 80 an own colour goes halfway towards it, and without one the
    // values colour is used. At 50 the own colour is left as it is, or the accent stands in.
    const Case cases[] = {
        { 81.0f, {}, look.state },
        { 81.0f, reading, look.state },
        { 80.0f, {}, look.values },
        { 80.0f, reading, reading.interpolatedWith (look.state, 0.5f) },
        { 50.0f, {}, accent },
        { 50.0f, reading, reading },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Console::loadColour (c.load, c.readingColour, look), c.expected) << c.load;
    // Halves go up: rounding ties to even, as juce::roundToInt does, would give 12%.
    EXPECT_EQ (Console::loadText (12.5f), "13%");
    EXPECT_EQ (Console::loadText (0.4f), "0%");

    struct Memory
    {
        double mb;
        const char* text;
    };
    // The unit is chosen from the value before rounding: 999.5 is still under 1000, so it reads
    // "1000 MB", while 1000.0 already changes to GB with one decimal.
    for (auto m : { Memory { 999.4, "999 MB" }, Memory { 999.5, "1000 MB" }, Memory { 1000.0, "1.0 GB" },
                    Memory { 1536.0, "1.5 GB" }, Memory { 12.0, "12 MB" } })
        EXPECT_EQ (Console::memoryText (m.mb), m.text) << m.mb;
}

TEST (HistoryArrow, ArcAndHeadWhereTheGlyphSays)
{
    // r = 40 about (100, 100): the arc's start at -140 degrees, its head's tip past +70.
    const auto draw = [] (bool mirrored) {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        face::paintHistoryArrow (g, { 100.0f, 100.0f }, 40.0f, mirrored, juce::Colours::white);
        return image;
    };
    const float deg = juce::MathConstants<float>::pi / 180.0f;
    // Gives the point at angle a, measured clockwise from the top, on a circle of radius r. Angle
    // 0 at radius 40 is (100, 60). A sign of -1 mirrors x about the centre, so undo and redo share
    // the same expected points.
    const auto on = [] (float a, float r, float sign) {
        return juce::Point<float> (100.0f + sign * r * std::sin (a), 100.0f - r * std::cos (a));
    };
    for (bool mirrored : { false, true })
    {
        SCOPED_TRACE (mirrored ? "redo" : "undo");
        const auto image = draw (mirrored);
        const float sign = mirrored ? -1.0f : 1.0f;
        // These angles lie well within the arc from -140 to +70 degrees, clear of its ends.
        for (float a : { -120.0f, -45.0f, 0.0f, 40.0f })
        {
            const auto p = on (a * deg, 40.0f, sign);
            EXPECT_GT (image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getAlpha(), 200) << a;
        }
        // 160 degrees lies between the end at +70 and the start at -140, which is the same as 220.
        const auto gap = on (160.0f * deg, 40.0f, sign);
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (gap.x), juce::roundToInt (gap.y)).getAlpha(), 0) << "the open part";
        const juce::Point<float> end (100.0f + sign * 40.0f * std::sin (70.0f * deg), 100.0f - 40.0f * std::cos (70.0f * deg));
        // The head continues along the arc's tangent at its end. For undo the end is about (137.6,
        // 86.3), the direction (0.34, 0.94), and 34 pixels along it the tip is near (149.2,
        // 118.3).
        const juce::Point<float> tip = end + juce::Point<float> (sign * std::cos (70.0f * deg), std::sin (70.0f * deg)) * 34.0f;
        const auto inside = end + (tip - end) * 0.7f;
        EXPECT_GT (image.getPixelAt (juce::roundToInt (inside.x), juce::roundToInt (inside.y)).getAlpha(), 200) << "the head";
        // 15 per cent past the tip is about 5 pixels, beyond the reach of a soft edge.
        const auto beyond = end + (tip - end) * 1.15f;
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (beyond.x), juce::roundToInt (beyond.y)).getAlpha(), 0);
    }
}
} // namespace

namespace
{
// Uses real files and a real folder, because the answer depends on what is on disk: a zip path
// with no file behind it is refused.
TEST (ConsoleDrops, FileModeLineupsTakeResponsesFoldersAndZips)
{
    qmtest::TempDir dir;
    const juce::File root (juce::String (dir.path().string()));
    const auto make = [&] (const char* name) {
        const auto f = root.getChildFile (name);
        // The content is one letter, so a wanted "WAV" here shows that the decision does not look
        // into the file.
        EXPECT_TRUE (f.replaceWithText ("x"));
        return f.getFullPathName();
    };
    // The upper case name checks that the extension is matched in any case; the leading dot makes
    // the last file a hidden one.
    const auto wav = make ("cab.wav"), zip = make ("X.ZIP"), text = make ("notes.txt"), hidden = make (".cab.wav");
    const auto folder = root.getChildFile ("IRs");
    ASSERT_TRUE (folder.createDirectory());
    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool drawn, wanted;
    };
    // One usable entry is enough, so a text beside a WAV is accepted. A drawn lineup refuses even
    // files that would otherwise do.
    const Case cases[] = {
        { "a WAV", { wav }, false, true },
        { "a folder", { folder.getFullPathName() }, false, true },
        { "X.ZIP", { zip }, false, true },
        { "a text beside a WAV", { text, wav }, false, true },
        { "a text alone", { text }, false, false },
        { "a hidden WAV", { hidden }, false, false },
        { "a zip that is gone", { root.getChildFile ("gone.zip").getFullPathName() }, false, false },
        { "a WAV on a drawn lineup", { wav }, true, false },
        { "a folder on a drawn lineup", { folder.getFullPathName() }, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Console::wantsDroppedFiles (c.files, c.drawn), c.wanted) << c.what;
}

TEST (ConsoleDrops, HintPointsAndTheSmoothingRule)
{
    // The hint sits above the middle of the bounds: x is 100 + 60 / 2 = 130, and y is 22 above the
    // top edge at 200.
    EXPECT_EQ (Console::hintPoint ({ 100, 200, 60, 20 }, 0.0f), juce::Point<float> (130, 178));
    // A legend turned a quarter: its bounds stand upright about the same centre.
    const auto turned = Console::hintPoint ({ 100, 200, 60, 20 }, juce::MathConstants<float>::halfPi);
    EXPECT_NEAR (turned.x, 130.0f, 0.51f);
    // Turned, the 60 x 20 legend stands 20 wide and 60 high about (130, 210), so its top moves to
    // 180. The tolerances leave room for bounds rounded to whole pixels.
    EXPECT_NEAR (turned.y, 180.0f - 22.0f, 1.0f);

    struct Case
    {
        float smooth;
        bool snaps, due;
    };
    // Snapping wants smoothing at 0, not snapping wants it at 1. A value in between, such as 0.5,
    // counts as a disagreement when it should be 1.
    for (auto c : { Case { 1.0f, true, true }, Case { 0.0f, true, false }, Case { 0.0f, false, true },
                    Case { 1.0f, false, false }, Case { 0.5f, false, true } })
        EXPECT_EQ (Console::preampSmoothDisagrees (c.smooth, c.snaps), c.due) << c.smooth << " " << c.snaps;
    // The value the rule asks for must satisfy the rule, or a repair that writes it would find
    // itself due again.
    for (bool snaps : { false, true })
        EXPECT_FALSE (Console::preampSmoothDisagrees (Console::preampSmoothFor (snaps), snaps));
}
} // namespace

// The device scope: its bezel, the plate views' layout measured by ink against rectangles
// worked out by hand from the layout rules, its setters' repaints in a real window, the
// picture's cached downscale, and the TONE view fed by a playing VarnelAmp's taps.

#include "AmpRig.h"

#include "editor/amp/DeviceScope.h"
#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
const juce::Colour bezel { 0xff050509 };
const juce::Colour firstInk { 0xffece9f6 };
const juce::Colour otherInk { 0xffa6a2bd };
const juce::Colour pictureInk { 0xff00ff00 };

/** The bounds of the pixels within the tolerance of the colour. */
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, int tolerance = 24)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (qmtest::near (image.getPixelAt (x, y), colour, tolerance))
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

juce::Image onePicture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), pictureInk);
    return image;
}

/** Expects the ink to lie inside the rectangle, allowing a pixel of antialiasing. */
::testing::AssertionResult inside (juce::Rectangle<int> ink, juce::Rectangle<float> expected)
{
    if (ink.isEmpty())
        return ::testing::AssertionFailure() << "no ink";
    if (expected.expanded (1.5f).contains (ink.toFloat()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink " << ink.toString() << " outside " << expected.toString();
}

/** One plate line, two details, three tubes and a 200 x 100 picture. */
void dress (DeviceScope& s)
{
    s.setPlateLines ({ "VARNEL" });
    s.setPlateDetails ({ "1965", "USA" });
    s.setCircuit (scope::parseCircuit ("tube:3"));
    s.setPlatePicture (onePicture (200, 100));
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    core::CapturedBlock block;
    std::unique_ptr<DeviceScope> scope = std::make_unique<DeviceScope> (block, [] (double) { return 0.0; });
};

TEST (DeviceScope, FrameGroundBorderAndTheToneGradient)
{
    Fixture f;
    auto& s = *f.scope;
    s.setBounds (0, 0, 300, 200);
    s.setView (DeviceScope::device);
    const auto image = qmtest::snapshot (s, "frame");
    EXPECT_TRUE (qmtest::colourNear (image, 150, 100, bezel, 2));
    // The border's one-pixel line on the half-pixel outline: the top row in the middle.
    EXPECT_TRUE (qmtest::colourNear (image, 150, 0, bezel.overlaidWith (juce::Colour (0x3d9778ffu)), 6));
    EXPECT_TRUE (qmtest::colourNear (image, 0, 100, bezel.overlaidWith (juce::Colour (0x3d9778ffu)), 6));
    // Outside the 9 px rounding nothing is drawn.
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (299, 0), juce::Point<int> (0, 199), juce::Point<int> (299, 199),
                    juce::Point<int> (1, 1) })
        EXPECT_LT (image.getPixelAt (p.x, p.y).getAlpha(), 8) << p.toString();

    s.setView (DeviceScope::tone);
    const auto tone = qmtest::snapshot (s, "tone-ground");
    // A flat curve at 0 dB draws a line across the middle; the ground shows above it.
    EXPECT_TRUE (qmtest::colourNear (tone, 150, 88, juce::Colour (0xff2b2b2eu), 4));
    EXPECT_TRUE (qmtest::colourNear (tone, 8, 190, juce::Colour (0xff030305u), 4));

    // Below 12 px the inner area is empty: only the frame is drawn.
    s.setView (DeviceScope::shape);
    s.setBounds (0, 0, 300, 11);
    const auto low = qmtest::snapshot (s, "low");
    EXPECT_TRUE (qmtest::colourNear (low, 150, 5, bezel, 2));
}

TEST (DeviceScope, PlateWithoutAPictureSwitchesAtAnInnerHeightOf200)
{
    Fixture f;
    auto& s = *f.scope;
    s.setPlateLines ({ "VARNEL", "MAKER" });
    s.setPlateDetails ({ "1965" });
    struct Case
    {
        int view, innerHeight;
        bool compact, anything;
    };
    for (auto c : { Case { DeviceScope::device, 199, true, true }, Case { DeviceScope::photo, 199, false, false },
                    Case { DeviceScope::device, 200, false, true }, Case { DeviceScope::photo, 200, false, true } })
    {
        SCOPED_TRACE (juce::String (c.view) + " at " + juce::String (c.innerHeight));
        s.setView (c.view);
        s.setBounds (0, 0, 400, c.innerHeight + 12);
        const auto image = qmtest::snapshot (s, "plate-" + juce::String (c.view) + "-" + juce::String (c.innerHeight));
        const auto inner = juce::Rectangle<int> (7, 7, 386, c.innerHeight - 2);
        const auto ink = qmtest::inkBounds (image, bezel, 24, inner);
        if (! c.anything)
        {
            EXPECT_TRUE (ink.isEmpty()) << ink.toString();
            continue;
        }
        const auto first = boundsOf (image, firstInk, 12);
        if (c.compact)
        {
            // The plate lines alone from the top: rows 6..28 and 28..45.
            EXPECT_TRUE (inside (first, { 6, 6, 388, 22 }));
            EXPECT_TRUE (inside (ink, { 6, 6, 388, 39 }));
        }
        else
        {
            // Lines, a blank and the details: 22 + 3 * 17 = 73 high, centred in 200.
            const float top = 6.0f + (200.0f - 73.0f) / 2.0f;
            EXPECT_TRUE (inside (first, { 6, top, 388, 22 }));
            EXPECT_TRUE (inside (ink, { 6, top, 388, 73 }));
            EXPECT_GE ((float) ink.getBottom(), top + 60) << "the details are drawn";
        }
    }
}

TEST (DeviceScope, PictureCircuitAndTextSideBySideAsOneCentredGroup)
{
    Fixture f;
    auto& s = *f.scope;
    s.setView (DeviceScope::device);
    dress (s);

    // Inner 800 x 150. Full plate: 22 + 3 * 17 + 56 = 129, not tight. Picture 300 wide,
    // a = 486, circuit column 40 + 14, total 300 + 14 + 54 + 320 = 688 from x = 62.
    s.setBounds (0, 0, 812, 162);
    auto image = qmtest::snapshot (s, "side-by-side");
    EXPECT_TRUE (inside (boundsOf (image, pictureInk), { 62, 6, 300, 150 }));
    EXPECT_GE (boundsOf (image, pictureInk).getWidth(), 298);
    const auto circuit = qmtest::inkBounds (image, bezel, 40, { 370, 7, 50, 148 });
    EXPECT_TRUE (inside (circuit, { 376, 21, 40, 120 }));
    EXPECT_GT (circuit.getHeight(), 80) << "three 40 px cells down a column";
    // The text, 22 + 3 * 17 = 73 high, centred from y = 44.5.
    EXPECT_TRUE (inside (boundsOf (image, firstInk, 12), { 430, 44.5f, 320, 22 }));
    const auto text = qmtest::inkBounds (image, bezel, 24, { 422, 7, 380, 148 });
    EXPECT_TRUE (inside (text, { 430, 44.5f, 320, 73 }));
    EXPECT_GE (text.getBottom(), 44 + 60) << "the details under a blank";
    EXPECT_NEAR (text.getCentreX(), 590, 2);
    EXPECT_GT (qmtest::shareNear (image, circuit, scope::circuitColour (1), 40), 0.0) << "drawn in the tube's colour";

    // Inner 800 x 120: the full plate (129) does not fit, so the details go and the cells
    // shrink to 23. Picture 240, a = 546, column 23 + 14 = 37, total 240 + 14 + 37 + 320 = 611
    // from x = 100.5; cells at x = 354.5, y = 6 + 60 - 34.5.
    s.setBounds (0, 0, 812, 132);
    image = qmtest::snapshot (s, "side-by-side-tight");
    EXPECT_TRUE (inside (boundsOf (image, pictureInk), { 100.5f, 6, 240, 120 }));
    EXPECT_TRUE (inside (qmtest::inkBounds (image, bezel, 40, { 345, 7, 40, 118 }), { 354.5f, 31.5f, 23, 69 }));
    EXPECT_TRUE (inside (qmtest::inkBounds (image, bezel, 24, { 385, 7, 420, 118 }), { 391.5f, 55, 320, 22 })) << "no details";
}

TEST (DeviceScope, NarrowButTallPutsThePlateUnderThePicture)
{
    Fixture f;
    auto& s = *f.scope;
    s.setView (DeviceScope::photo);
    dress (s);
    // Inner 300 x 263 = 129 + 134: too narrow beside, tall enough under. The plate takes the
    // bottom 129 (from y = 140); the picture is fitted into 300 x 120 above.
    s.setBounds (0, 0, 312, 275);
    EXPECT_TRUE (s.hasRoom ({ 6, 6, 300, 263 }));
    EXPECT_FALSE (s.hasRoom ({ 6, 6, 300, 262 }));
    const auto image = qmtest::snapshot (s, "stacked");
    EXPECT_TRUE (inside (boundsOf (image, pictureInk), { 6, 6, 300, 120 }));
    EXPECT_GE (boundsOf (image, pictureInk).getWidth(), 238) << "240 x 120, centred";
    // The full plate: cells 46 px in a row from (87, 140), then a 10 px gap and the text.
    const auto cells = qmtest::inkBounds (image, bezel, 40, { 7, 136, 298, 50 });
    EXPECT_TRUE (inside (cells, { 87, 140, 138, 46 })) << "three 46 px cells in a row, centred";
    EXPECT_TRUE (inside (qmtest::inkBounds (image, bezel, 24, { 7, 194, 298, 74 }), { 6, 196, 300, 73 }));
    EXPECT_TRUE (inside (boundsOf (image, firstInk, 12), { 6, 196, 300, 22 }));
}

TEST (DeviceScope, PlateLinesColoursSizesAndShrinking)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (bezel);
        scope::paintPlateLines (g, { 0, 0, 300, 60 }, { "VARNEL", "MAKER" });
    }
    qmtest::saveShot (image, "plate-lines");
    expectMatchesGolden (image, "editor/amp", "plate-lines");
    EXPECT_TRUE (inside (boundsOf (image, firstInk, 12), { 0, 0, 300, 22 }));
    EXPECT_TRUE (inside (qmtest::inkBounds (image, bezel, 24, { 0, 22, 300, 38 }), { 0, 22, 300, 17 }));
    // The second line's brightest pixels are its own colour, not the first's.
    EXPECT_GT (qmtest::shareNear (image, { 0, 22, 300, 17 }, otherInk, 12), 0.0);
    EXPECT_EQ (qmtest::shareNear (image, { 0, 22, 300, 17 }, firstInk, 24), 0.0);

    // A line too wide shrinks to the width, but not below its floor (11 first, 9 others).
    const juce::String longLine ("A VERY LONG NAME OF A DEVICE");
    struct Case
    {
        float width;
        bool first;
        float floor;
    };
    for (auto c : { Case { 120.0f, true, 11.0f }, Case { 40.0f, true, 11.0f }, Case { 90.0f, false, 9.0f }, Case { 30.0f, false, 9.0f } })
    {
        SCOPED_TRACE (c.width);
        const float base = c.first ? 15.0f : 12.0f, spacing = c.first ? 0.06f : 0.04f;
        const float natural = face::trackedTextWidth (longLine, face::font (base), spacing);
        const float f = std::max (c.width * base / natural, c.floor);
        juce::Image drawn (juce::Image::ARGB, 400, 40, true), reference (juce::Image::ARGB, 400, 40, true);
        {
            juce::Graphics g (drawn);
            juce::StringArray lines;
            if (! c.first)
                lines.add ("X");
            lines.add (longLine);
            scope::paintPlateLines (g, { 200 - c.width / 2, c.first ? 0.0f : -22.0f, c.width, 62 }, lines);
        }
        {
            juce::Graphics g (reference);
            g.setColour (c.first ? firstInk : otherInk);
            face::drawTrackedText (g, longLine, { 200 - c.width / 2, 0, c.width, c.first ? 22.0f : 17.0f }, face::font (f), spacing,
                                   juce::Justification::centred);
        }
        EXPECT_EQ (qmtest::inkBounds (drawn, juce::Colours::transparentBlack, 8),
                   qmtest::inkBounds (reference, juce::Colours::transparentBlack, 8));
    }
}

/** Counts its paints; its own timer stopped so only the setters repaint. */
struct CountingScope : DeviceScope
{
    using DeviceScope::DeviceScope;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        DeviceScope::paint (g);
    }
    int paints = 0;
};

TEST (DeviceScope, EqualSettingsRepaintOnceAndAPictureAlways)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    core::CapturedBlock block;
    CountingScope s (block, {});
    s.stopTimer();
    s.setView (DeviceScope::device);
    s.setBounds (0, 0, 300, 220);
    s.setOpaque (true);
    s.addToDesktop (0);
    s.setVisible (true);
    const auto settle = [&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
        const int n = s.paints;
        s.paints = 0;
        return n;
    };
    settle();
    struct Step
    {
        const char* what;
        std::function<void()> set;
        bool repaints;
    };
    const auto picture = onePicture (20, 10);
    for (const auto& step : std::vector<Step> {
             { "lines", [&] { s.setPlateLines ({ "A", "B" }); }, true },
             { "same lines", [&] { s.setPlateLines ({ "A", "B" }); }, false },
             { "details", [&] { s.setPlateDetails ({ "1965" }); }, true },
             { "same details", [&] { s.setPlateDetails ({ "1965" }); }, false },
             { "circuit", [&] { s.setCircuit (scope::parseCircuit ("tube:2, diode")); }, true },
             { "same circuit", [&] { s.setCircuit (scope::parseCircuit ("tube:2,diode")); }, false },
             { "picture", [&] { s.setPlatePicture (picture); }, true },
             { "same picture", [&] { s.setPlatePicture (picture); }, true },
             { "same view", [&] { s.setView (DeviceScope::device); }, false },
         })
    {
        step.set();
        if (step.repaints)
            EXPECT_GE (settle(), 1) << step.what;
        else
            EXPECT_EQ (settle(), 0) << step.what;
    }
    s.removeFromDesktop();
}

TEST (DeviceScope, PictureDownscaledOncePerSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    scope::PlatePicture plate;
    plate.picture = onePicture (1000, 500);
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    const void* first = nullptr;
    for (int i = 0; i < 3; ++i)
    {
        juce::Graphics g (image);
        plate.paint (g, { 10, 10, 100, 50 });
        ASSERT_TRUE (plate.scaled.isValid());
        EXPECT_EQ (plate.scaled.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
        const juce::Image::BitmapData data (plate.scaled, juce::Image::BitmapData::readOnly);
        if (i == 0)
            first = data.data;
        EXPECT_EQ (first, (const void*) data.data) << "paint " << i << " made a new copy";
    }
    EXPECT_TRUE (qmtest::colourNear (image, 60, 35, pictureInk, 4));
    {
        juce::Graphics g (image);
        plate.paint (g, { 10, 10, 200, 100 });
    }
    EXPECT_EQ (plate.scaled.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    // Below 4 px nothing is drawn and the copy stays.
    juce::Image clear (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (clear);
        plate.paint (g, { 0, 0, 3, 40 });
    }
    EXPECT_EQ (qmtest::peakAlpha (clear), 0);

    core::CapturedBlock block;
    DeviceScope s (block, {});
    EXPECT_EQ (s.pictureWidth (37.0f), 37.0f) << "no picture";
    s.setPlatePicture (onePicture (300, 100));
    EXPECT_EQ (s.pictureWidth (37.0f), 111.0f);
    s.setPlatePicture ({});
    EXPECT_EQ (s.pictureWidth (37.0f), 37.0f) << "a picture of no height";
}

float sine1k (int i)
{
    return 0.3f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
}

template <typename Array>
int peakBin (const Array& values, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (values[(size_t) i] > values[(size_t) best])
            best = i;
    return best;
}

TEST (DeviceScopeConcurrency, ToneViewTakesTheAmpEqWindows)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    ASSERT_TRUE (rig.playUntilLoaded());
    auto& processor = rig.processor();
    auto& tap = processor.chain().tap (chain::ChainCore::Tap::ampEq);
    auto scope = std::make_unique<DeviceScope> (processor.capturedBlock(), [] (double) { return 0.0; });
    scope->stopTimer();
    scope->setView (DeviceScope::tone);
    scope->setBounds (0, 0, 400, 240);
    scope->addToDesktop (0);
    scope->setVisible (true);
    scope->setTap (&tap, 11);

    const auto playUntilReady = [&] {
        for (int i = 0; i < 200 && ! tap.ready.load(); ++i)
            rig.play (1, sine1k);
        return tap.ready.load();
    };
    for (int tick = 0; tick < 4; ++tick)
    {
        ASSERT_TRUE (playUntilReady());
        EXPECT_EQ (tap.windowOrder, 11);
        scope->timerCallback();
        EXPECT_FALSE (tap.ready.load()) << "window taken";
    }
    // 1 kHz at 2048 points and 48 kHz: bin 42.7.
    const auto& single = scope->analyser();
    EXPECT_EQ (single.order, 11);
    EXPECT_NEAR (peakBin (single.smoothedDb, 2, single.binCount), 42.7, 1.0);

    // Windows of another order are taken and dropped while the analyser ages.
    processor.setAmpTapOrder (12);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE (playUntilReady());
        if (tap.windowOrder != 12)
        {
            scope->timerCallback();
            ASSERT_TRUE (playUntilReady());
        }
        EXPECT_EQ (tap.windowOrder, 12);
        const int age = single.frameAge;
        scope->timerCallback();
        EXPECT_FALSE (tap.ready.load());
        EXPECT_EQ (single.order, 11);
        EXPECT_EQ (single.frameAge, std::min (age + 1, face::SpectrumAnalyser::freezeTicks));
    }

    // A hidden scope leaves the window for someone else.
    scope->setVisible (false);
    ASSERT_TRUE (playUntilReady());
    scope->timerCallback();
    EXPECT_TRUE (tap.ready.load());
    scope->setVisible (true);

    // Order 14: the wide analyser. Asking for 14 again keeps its levels; 11 and back to 14
    // starts it afresh.
    processor.setAmpTapOrder (14);
    scope->setTap (&tap, 14);
    const auto& wide = scope->wideAnalyser();
    for (int tick = 0; tick < 6; ++tick)
    {
        ASSERT_TRUE (playUntilReady());
        scope->timerCallback();
    }
    ASSERT_TRUE (wide.resolution (0).hasData);
    ASSERT_EQ (wide.resolution (0).order, 14);
    // 1 kHz at 16384 points: bin 341.3.
    const auto* averages = wide.averages() + wide.resolution (0).binOffset;
    EXPECT_NEAR (peakBin (averages, 2, wide.resolution (0).bins), 341.3, 1.0);
    scope->setTap (&tap, 14);
    EXPECT_TRUE (wide.resolution (0).hasData);
    scope->setTap (&tap, 11);
    EXPECT_TRUE (wide.resolution (0).hasData);
    scope->setTap (&tap, 14);
    EXPECT_FALSE (wide.resolution (0).hasData);

    // Painting while the audio thread plays and writes the ring and the taps.
    rig.startPlaying (sine1k);
    for (int view : { DeviceScope::tone, DeviceScope::shape, DeviceScope::wave })
    {
        scope->setView (view);
        for (int tick = 0; tick < 10; ++tick)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
            scope->timerCallback();
            qmtest::snapshot (*scope, "playing-" + juce::String (view));
        }
    }
    rig.stopPlaying();
    scope->removeFromDesktop();
}

// A playing VarnelAmp's scope repaints while its input moves and draws a silent ring once;
// still, it ticks with the editor's other parts. The test ticks it itself and counts the
// repaints its ticks ask for; the pixels say what such a repaint shows.
TEST (DeviceScope, RepaintsWhileTheInputMovesAndASilentRingOnce)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    ASSERT_TRUE (rig.playUntilLoaded());
    auto& block = rig.processor().capturedBlock();
    // The shared timers' clock held still: only the test ticks the scope.
    mirelka::appkit::SharedTimer::setClock ([] { return int64_t { 1000 }; });
    struct Clock
    {
        ~Clock() { mirelka::appkit::SharedTimer::setClock ({}); }
    } restore;
    DeviceScope s (block, {});
    s.setView (DeviceScope::shape);
    s.setBounds (0, 0, 300, 200);
    s.setVisible (true);
    const auto paintsAfterTick = [&] {
        const int before = s.tickRepaints();
        s.timerCallback();
        return s.tickRepaints() - before;
    };
    paintsAfterTick();
    const auto silence = [] (int) { return 0.0f; };
    // The ring holds 2048 samples, 9 blocks of 256; the chain's tails fall under a pixel of
    // the traces' largest gain within a second.
    const int fill = 48000 / 256;

    struct Step
    {
        const char* what;
        std::function<void()> play;
        bool repaints;
        int period;
    };
    for (const auto& step : std::vector<Step> {
             { "sound", [&] { rig.play (2, sine1k); }, true, DeviceScope::movingMs },
             { "sound goes on", [&] { rig.play (1, sine1k); }, true, DeviceScope::movingMs },
             { "no blocks", [] {}, false, DeviceScope::stillMs },
             { "sound again", [&] { rig.play (1, sine1k); }, true, DeviceScope::movingMs },
             { "the ring falls silent", [&] { rig.play (fill, silence); }, true, DeviceScope::movingMs },
             { "silent blocks", [&] { rig.play (2, silence); }, false, DeviceScope::stillMs },
             { "more silent blocks", [&] { rig.play (1, silence); }, false, DeviceScope::stillMs },
             { "sound after silence", [&] { rig.play (1, sine1k); }, true, DeviceScope::movingMs },
         })
    {
        const auto seq = block.deviceScope().scopeSeq.load();
        step.play();
        const int paints = paintsAfterTick();
        if (step.repaints)
            EXPECT_GE (paints, 1) << step.what;
        else
            EXPECT_EQ (paints, 0) << step.what << (seq != block.deviceScope().scopeSeq.load() ? ", the ring moved" : "");
        EXPECT_EQ (s.getTimerInterval(), step.period) << step.what;
    }

    // The output's trace spans rows away from the middle while sound plays; in silence it is
    // the middle line.
    const auto traced = [&] { return boundsOf (qmtest::snapshot (s, "shape"), ui::theme::hot, 60); };
    EXPECT_GT (traced().getHeight(), 40);
    rig.play (fill, silence);
    const auto flat = traced();
    EXPECT_LE (flat.getHeight(), 3);
    EXPECT_NEAR (flat.getCentreY(), 100, 2);

    // Hidden (the panel shows one scope of seven), its next tick stops its timer, so the
    // scope no longer wakes the editor at its own rate; shown again, it looks at once.
    s.setVisible (false);
    rig.play (1, sine1k);
    paintsAfterTick();
    EXPECT_FALSE (s.isTimerRunning());
    s.setVisible (true);
    EXPECT_EQ (s.getTimerInterval(), DeviceScope::movingMs);
    rig.play (1, sine1k);
    EXPECT_EQ (paintsAfterTick(), 1) << "shown, a moving ring repaints";
}

// The panel's scopes as a VarnelAmp's editor makes them, served by the shared timers on a
// stepped clock: only the scope of the shown view keeps a timer, so the hidden six take no
// ticks however their rings move.
TEST (DeviceScope, OnlyTheShownViewOfTheAmpPanelTicks)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    ASSERT_TRUE (rig.playUntilLoaded());
    std::int64_t nowMs = 1000;
    mirelka::appkit::SharedTimer::setClock ([&nowMs] { return nowMs; });
    struct Clock
    {
        ~Clock() { mirelka::appkit::SharedTimer::setClock ({}); }
    } restore;
    std::vector<std::unique_ptr<DeviceScope>> scopes;
    juce::Component panel;
    panel.setBounds (0, 0, 300, 200);
    for (int view = 0; view < 7; ++view)
    {
        scopes.push_back (std::make_unique<DeviceScope> (rig.processor().capturedBlock(), [] (double) { return 0.0; }));
        scopes.back()->setView (view);
        scopes.back()->setBounds (panel.getLocalBounds());
        panel.addChildComponent (*scopes.back());
    }
    scopes[DeviceScope::envelope]->setVisible (true);
    // A second of sound, each 16 ms frame served as the framework's timer would.
    for (int frame = 0; frame < 60; ++frame)
    {
        rig.play (1, sine1k);
        nowMs += 17;
        mirelka::appkit::SharedTimer::serveDue();
    }
    for (int view = 0; view < 7; ++view)
    {
        SCOPED_TRACE (view);
        EXPECT_EQ (scopes[(size_t) view]->isTimerRunning(), view == DeviceScope::envelope);
        if (view == DeviceScope::envelope)
        {
            EXPECT_GE (scopes[(size_t) view]->tickRepaints(), 50) << "the shown view follows its ring";
        }
        else
        {
            EXPECT_LE (scopes[(size_t) view]->tickRepaints(), 1) << "a hidden view's one tick before it stopped";
        }
    }
}
} // namespace

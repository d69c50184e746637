// The Corvane cabinet sketch on a prepared CorvaneAmp over the built test factory folder: the
// playing drawn cabinet as a cream silhouette, cropped and centred on whole device pixels; the
// device scale it renders at; bass and guitar sketches drawn in turn as each alone, leaving the
// catalogue in use alone; the recolouring by luminance; and what it shows for bad input.

#include "amps/halvor/CabSketch.h"

#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"
#include "synth/Cabinets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour cream { 0xffefe4c9 };

/** The sketch painted as a screen of that many device pixels per unit would. */
juce::Image paintedAt (halvor::CabSketch& sketch, float scale, juce::Colour backdrop = {})
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) sketch.getWidth() * scale),
                       (int) std::ceil ((float) sketch.getHeight() * scale), true);
    juce::Graphics g (image);
    if (! backdrop.isTransparent())
        g.fillAll (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));
    sketch.paintEntireComponent (g, false);
    return image;
}

juce::Rectangle<int> inkOf (const juce::Image& image)
{
    return qmtest::inkBounds (image, juce::Colours::transparentBlack, 2);
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** A description of a cabinet of the built-in catalogues. */
juce::String describe (const char* box)
{
    pallon::State s;
    s.box = box;
    s.b.on = true;
    return juce::String (device::Cabinets::writeDescription (s));
}

/** The Corvane amp, prepared and playing, and its sketch placed as the editor places it. */
struct Rig
{
    Rig()
    {
        sketch.setSize (150, 96);
        auto* engine = dynamic_cast<channels::Engine*> (amp.processor->productEngine());
        EXPECT_NE (engine, nullptr);
        if (engine != nullptr)
            lineup = &engine->channels();
    }

    /** The description of the drawn cabinet the current channel plays. */
    juce::String playing() const { return lineup->cabinetDescription (lineup->drawnCabinet()); }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp { products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR };
    channels::Channels* lineup = nullptr;
    halvor::CabSketch sketch { pallon::Panel::guitarSetup() };
};
} // namespace

TEST (HalvorCabSketch, ThePlayingDrawnCabinetShowsAsACreamSilhouetteCentredOnWholeDevicePixels)
{
    Rig rig;
    ASSERT_NE (rig.lineup, nullptr);
    rig.amp.play (40, [] (int i) { return 0.2f * std::sin (0.05f * (float) i); });
    const auto description = rig.playing();
    const auto cabinet = AmpProcessor::loadCabinetDescription (description);
    ASSERT_TRUE (cabinet.valid) << description;
    // The cabinet pool draws it and the message thread installs it: a bounded wait on that.
    auto& processor = *rig.amp.processor;
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    while (! processor.cabStateFor (processor.currentCabinetIr()).valid && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    const auto inUse = processor.cabStateFor (processor.currentCabinetIr());
    ASSERT_TRUE (inUse.valid) << "the drawn cabinet plays";
    EXPECT_EQ (inUse.state, cabinet.state) << "the sketch follows the cabinet that plays";

    EXPECT_EQ (rig.sketch.getComponentID(), "cabinet-picture");
    EXPECT_EQ (rig.sketch.getTimerInterval(), 250);
    rig.sketch.nameSource = [&rig] { return rig.playing(); };
    rig.sketch.refresh();
    EXPECT_EQ (rig.sketch.index(), pallon::Panel::guitarSetup().indexOf (cabinet.state.box));
    ASSERT_GE (rig.sketch.index(), 0);

    const auto one = paintedAt (rig.sketch, 1.0f);
    EXPECT_EQ (rig.sketch.renderedScale(), 1.0f);
    const auto kept = rig.sketch.image();
    ASSERT_TRUE (kept.isValid());
    // Only cream, some of it full; cropped: every edge of the kept image holds some of it.
    int full = 0;
    for (int y = 0; y < one.getHeight(); ++y)
        for (int x = 0; x < one.getWidth(); ++x)
            if (const auto c = one.getPixelAt (x, y); c.getAlpha() >= 128)
            {
                ASSERT_TRUE (qmtest::near (c.withAlpha ((juce::uint8) 255), cream, 3)) << x << ", " << y;
                full += c.getAlpha() == 255 ? 1 : 0;
            }
    EXPECT_GT (full, 10);
    EXPECT_EQ (inkOf (kept), kept.getBounds());
    // Centred in the component inset by 6, at most a pixel off the middle.
    const auto drawn = inkOf (one);
    EXPECT_NEAR (drawn.toFloat().getCentreX(), 75.0f, 1.0f);
    EXPECT_NEAR (drawn.toFloat().getCentreY(), 48.0f, 1.0f);
    // The drawing fills the inset box, its outlines' half pixel and smoothing over it.
    EXPECT_LE (drawn.getWidth(), 138 + 2);
    EXPECT_LE (drawn.getHeight(), 84 + 2);

    // Two device pixels a unit: drawn anew twice as large, on whole device pixels.
    const auto two = paintedAt (rig.sketch, 2.0f, juce::Colour (0xff1d1712));
    EXPECT_EQ (rig.sketch.renderedScale(), 2.0f);
    EXPECT_NEAR (rig.sketch.image().getWidth(), 2 * kept.getWidth(), 3);
    EXPECT_NEAR (rig.sketch.image().getHeight(), 2 * kept.getHeight(), 3);
    const auto place = rig.sketch.placeAt (2.0f) * 2.0f;
    EXPECT_EQ (place.getX(), std::round (place.getX()));
    EXPECT_EQ (place.getY(), std::round (place.getY()));
    const auto twice = inkOf (paintedAt (rig.sketch, 2.0f));
    EXPECT_EQ (twice, place.toNearestInt()) << "the kept image copied pixel for pixel";
    qmtest::saveShot (two, "cabinet-sketch");

    // A screen below one device pixel a unit still renders at 1; above 4 at 4.
    paintedAt (rig.sketch, 0.5f);
    EXPECT_EQ (rig.sketch.renderedScale(), 1.0f);
    EXPECT_EQ (rig.sketch.image().getBounds(), kept.getBounds());
    rig.sketch.render (7.0f);
    EXPECT_EQ (rig.sketch.renderedScale(), 4.0f);
}

TEST (HalvorCabSketch, BassAndGuitarSketchesDrawnInTurnEachEqualTheSketchDrawnAlone)
{
    Rig rig;
    const auto bass = describe ("8x10-classic"), guitar = describe ("2x12-open");
    ASSERT_TRUE (AmpProcessor::loadCabinetDescription (bass).valid);
    ASSERT_TRUE (AmpProcessor::loadCabinetDescription (guitar).valid);
    const auto bassModel = halvor::sketchModel (bass, pallon::Panel::guitarSetup());
    EXPECT_EQ (bassModel.catalogue, &pallon::Panel::bassSetup());
    EXPECT_EQ (bassModel.index, pallon::Panel::bassSetup().indexOf ("8x10-classic"));
    EXPECT_EQ (halvor::sketchModel (guitar, pallon::Panel::guitarSetup()).catalogue, &pallon::Panel::guitarSetup());

    const auto* before = pallon::Panel::catalogueInUse();
    const auto alone = [] (const juce::String& description) {
        halvor::CabSketch fresh (pallon::Panel::guitarSetup());
        fresh.setSize (150, 96);
        fresh.nameSource = [description] { return description; };
        fresh.refresh();
        return paintedAt (fresh, 2.0f);
    };
    const auto bassAlone = alone (bass), guitarAlone = alone (guitar);
    EXPECT_FALSE (sameImages (bassAlone, guitarAlone));
    juce::String name;
    rig.sketch.nameSource = [&name] { return name; };
    for (int turn = 0; turn < 4; ++turn)
    {
        name = turn % 2 == 0 ? bass : guitar;
        rig.sketch.refresh();
        EXPECT_TRUE (sameImages (paintedAt (rig.sketch, 2.0f), turn % 2 == 0 ? bassAlone : guitarAlone)) << turn;
    }
    EXPECT_EQ (pallon::Panel::catalogueInUse(), before) << "the other drawings' catalogue is left alone";
}

TEST (HalvorCabSketch, LuminanceGivesTheCreamsOpacityAndTheCropFollowsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        juce::Colour in;
        int alpha;
    } pixels[] = {
        { juce::Colour (0xff191919), 0 },   // luminance 0.098
        { juce::Colour (0xff000000), 0 },   // black
        { juce::Colour (0xffa6a6a6), 255 }, // 0.651
        { juce::Colour (0xffffffff), 255 },
        { juce::Colour (0xff606060), 128 }, // 0.376: half way from 0.1 to 0.65
        { juce::Colour (0x80ffffff), 128 }, // white at half opacity
        { juce::Colour (0xff00ff00), 255 }, // green alone is 0.7152
        { juce::Colour (0xffff0000), 52 },  // red alone is 0.2126
    };
    juce::Image row (juce::Image::ARGB, (int) std::size (pixels), 1, true);
    for (int i = 0; i < (int) std::size (pixels); ++i)
        row.setPixelAt (i, 0, pixels[i].in);
    const auto cut = halvor::creamSilhouette (row);
    ASSERT_EQ (cut.getWidth(), 6) << "cropped from the first to the last pixel above 0.01";
    for (int i = 2; i < (int) std::size (pixels); ++i)
    {
        const auto c = cut.getPixelAt (i - 2, 0);
        EXPECT_NEAR (c.getAlpha(), pixels[i].alpha, 1) << i;
        // Un-premultiplied, a faint pixel reads its colour less exactly.
        EXPECT_TRUE (qmtest::near (c.withAlpha ((juce::uint8) 255), cream, c.getAlpha() < 100 ? 8 : 3)) << i;
    }

    // Two bright points crop to the box between them.
    juce::Image dots (juce::Image::ARGB, 10, 10, true);
    juce::Graphics (dots).fillAll (juce::Colour (0xff101010));
    dots.setPixelAt (2, 3, juce::Colours::white);
    dots.setPixelAt (6, 7, juce::Colours::white);
    EXPECT_EQ (halvor::creamSilhouette (dots).getBounds(), juce::Rectangle<int> (0, 0, 5, 5));

    // An all-dark tile: the whole image, invisible.
    juce::Image dark (juce::Image::ARGB, 8, 6, true);
    juce::Graphics (dark).fillAll (juce::Colour (0xff141414));
    const auto none = halvor::creamSilhouette (dark);
    EXPECT_EQ (none.getBounds(), dark.getBounds());
    EXPECT_EQ (qmtest::peakAlpha (none), 0);
}

TEST (HalvorCabSketch, NoNameOrABadDescriptionDrawsNothing)
{
    Rig rig;
    rig.sketch.refresh();
    EXPECT_EQ (rig.sketch.index(), -1);
    EXPECT_EQ (qmtest::peakAlpha (paintedAt (rig.sketch, 1.0f)), 0);
    EXPECT_FALSE (rig.sketch.image().isValid());

    juce::String name;
    rig.sketch.nameSource = [&name] { return name; };
    for (const auto& bad : { juce::String ("My Cabs/mycab.wav"), describe ("no-such-box"), juce::String ("[4x12") })
    {
        name = rig.playing();
        rig.sketch.refresh();
        ASSERT_GE (rig.sketch.index(), 0);
        name = bad;
        rig.sketch.refresh();
        EXPECT_EQ (rig.sketch.index(), -1) << bad;
        EXPECT_EQ (qmtest::peakAlpha (paintedAt (rig.sketch, 1.0f)), 0) << bad;
        rig.sketch.render (1.0f);
        EXPECT_FALSE (rig.sketch.image().isValid()) << "an empty sketch";
    }
}

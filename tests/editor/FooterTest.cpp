// The footer on real processors: rate and load texts at each preparation, its layout as
// numbers, the stereo item and the bass presence boxes through the parameters a host hears,
// their colours by pixels, the load call-out and the links on a display, the update dot
// against the loopback release server, and a host preparing on its own thread.

#include "editor/Footer.h"

#include "appkit/Folders.h"
#include "appkit/UpdateChecker.h"
#include "face/sources/LoadBreakdown.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "products/Products.h"

#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace theme = ui::theme;

// Literal values, so a changed colour in the footer fails the pixel checks instead of moving along
// with them.
const juce::Colour orange { 0xffff8a3d }, lilac { 0xffb9a6ff }, tx { 0xffece9f6 }, txFaint { 0xff6f6b86 };

/** A footer that counts its paints. */
struct CountingFooter : Footer
{
    using Footer::Footer;
    void paint (juce::Graphics& g) override
    {
        // Counted before the real paint; the repaint test compares this count across ticks.
        ++paints;
        Footer::paint (g);
    }
    int paints = 0;
};

void prepare (AmpProcessor& processor, double rateHz, int block = 256)
{
    // JUCE's getSampleRate and getBlockSize come from these details, not from the arguments of
    // prepareToPlay, so the details are set first.
    processor.setPlayConfigDetails (2, 2, rateHz, block);
    processor.prepareToPlay (rateHz, block);
}

/** The footer painted on the editor's backdrop. */
juce::Image pictureOf (juce::Component& c, const juce::String& name)
{
    // The snapshot can hold translucent pixels. Laid over the opaque backdrop they get the colour
    // a user would see, which is what the pixel checks compare against.
    const auto bare = qmtest::snapshot (c, name + "-bare");
    juce::Image image (juce::Image::ARGB, bare.getWidth(), bare.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (theme::backdrop);
        g.drawImageAt (bare, 0, 0);
    }
    qmtest::saveShot (image, name);
    return image;
}

int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Turns a share of the area back into a pixel count: a share of 0.05 in a 60 by 24 area is 72
    // pixels. Rounding keeps a floating point error from losing one.
    return juce::roundToInt (qmtest::shareNear (image, area, colour, tolerance) * area.getWidth() * area.getHeight());
}

// Width of a text in the footer's spaced 13 px font, rounded up so that a column of whole pixels
// holds all of it.
int tracked (const juce::String& text)
{
    return (int) std::ceil (face::trackedTextWidth (text, ui::font (13.0f), 0.1f));
}

/** Processors with a home of their own and the build's factory data. */
class FooterOnAProcessor : public ::testing::Test
{
protected:
    // Declared first, so JUCE is up before the other members and goes down after them. The
    // processors are locals of the test bodies and are gone before any of these members.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
};

TEST_F (FooterOnAProcessor, RateTextsAtEachPreparation)
{
    AmpProcessor processor (products::varnel());
    Footer footer (processor);
    footer.setSize (600, 24);
    // No rate has been prepared yet, so a dash stands in for the number.
    EXPECT_EQ (footer.rateText, "- KHZ");
    // Below 100 kHz the text has one decimal, from there on none. 99999 Hz is still below, so its
    // 99.999 rounds to "100.0 KHZ", while 100000 Hz gives "100 KHZ".
    for (auto [rate, text] : { std::pair { 44100.0, "44.1 KHZ" }, { 96000.0, "96.0 KHZ" }, { 99999.0, "100.0 KHZ" }, { 100000.0, "100 KHZ" }, { 192000.0, "192 KHZ" }, { 48000.0, "48.0 KHZ" } })
    {
        prepare (processor, rate);
        // The message loop does not run here, so the tick is made by hand.
        footer.timerCallback();
        EXPECT_EQ (footer.rateText, juce::String (text)) << rate;
    }
    // NaN is listed beside zero and the negative rate because it fails every ordered comparison,
    // so a test for rates at or below zero would let it through.
    for (double nothing : { 0.0, -44100.0, std::nan ("") })
        EXPECT_EQ (Footer::rateTextFor (nothing), "- KHZ");
    EXPECT_EQ (footer.versionText, "V" + processor.updateChecker().config().version);
}

TEST_F (FooterOnAProcessor, LoadTextFollowsTheMeterWhileTheRecordingPlays)
{
    AmpProcessor processor (products::varnel());
    prepare (processor, 48000.0);
    Footer footer (processor);
    footer.setSize (600, 24);

    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000 * 2);
    ASSERT_GT (di.size(), 48000u);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto& load = processor.chain().loads().dspLoad;
    // Without this flag a meter stuck at zero would pass, since "0%" would match at each tick.
    bool sawLoad = false;
    // Whole blocks only: a tail shorter than 256 samples is left out, so the copy never reads past
    // the recording.
    for (size_t at = 0; at + 256 <= di.size(); at += 256)
    {
        // processBlock writes its output into the same buffer, so both channels are filled again
        // before each block.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, di.data() + at, 256);
        processor.processBlock (buffer, midi);
        // One tick for every 40 blocks, that is every 10240 samples or about 0.21 s, starting with
        // the first block.
        if (at % (256 * 40) == 0)
        {
            footer.timerCallback();
            // Blocks are processed on this thread, so none runs between the tick and this read,
            // and the text can be compared with the value it was made from.
            const float meter = load.load();
            sawLoad = sawLoad || meter > 0.0f;
            EXPECT_EQ (footer.dspText, juce::String (juce::roundToInt (meter)) + "%");
            EXPECT_FLOAT_EQ (footer.dspLoad, meter);
        }
    }
    EXPECT_TRUE (sawLoad) << "the recording played without a load being measured";
}

TEST_F (FooterOnAProcessor, LoadColoursAndTheHoverRule)
{
    AmpProcessor processor (products::varnel());
    Footer footer (processor);
    footer.setSize (600, 24);
    // Taken once for all cases: the column is sized for "DSP 100%", so it stays put whatever the
    // load.
    const auto dsp = footer.layout().dsp;
    // The load's figure sits after "DSP ": look at the whole text's ink.
    struct Case
    {
        float load;
        bool hovered;
        juce::Colour colour;
    };
    // Both limits are exclusive: 80.0 is still lilac and 80.1 orange, 50.0 is still faint and 50.1
    // lilac. The pointer brightens the faint text but leaves the orange alone.
    for (const auto& c : { Case { 80.0f, false, lilac }, Case { 80.1f, false, orange }, Case { 80.1f, true, orange },
                           Case { 50.1f, false, lilac }, Case { 50.0f, false, txFaint }, Case { 50.0f, true, tx },
                           Case { 3.0f, false, txFaint } })
    {
        // No block is processed in this test, so the stored load stays until the tick reads it.
        processor.chain().loads().dspLoad.store (c.load);
        footer.timerCallback();
        // The same footer serves every case and keeps its hover state, so the exit is sent
        // explicitly too; otherwise the hovered 80.1 case would carry over into the next one.
        if (c.hovered)
            footer.dspTarget.mouseEnter (qmtest::mouseAt (footer.dspTarget, { 2.0f, 2.0f }));
        else
            footer.dspTarget.mouseExit (qmtest::mouseAt (footer.dspTarget, { -5.0f, 2.0f }));
        const auto picture = pictureOf (footer, "load-" + juce::String (c.load) + (c.hovered ? "-hovered" : ""));
        EXPECT_GT (pixelsNear (picture, dsp, c.colour, 24), 6) << c.load << " " << c.hovered;
        // The faint colour is not in this list, so finding some of it beside the expected colour
        // is not judged.
        for (auto other : { orange, lilac, tx })
            if (other != c.colour)
            {
                EXPECT_EQ (pixelsNear (picture, dsp, other, 24), 0) << c.load << " " << c.hovered;
            }
    }
}

TEST_F (FooterOnAProcessor, LayoutAsNumbers)
{
    AmpProcessor guitar (products::varnel());
    Footer footer (guitar);
    // The columns are sized for wide sample texts, not for what is shown at the moment, so the
    // items do not shift when the rate or the load changes.
    const int wr = tracked ("88.2 KHZ"), wd = tracked ("DSP 100%"), wv = tracked ("DEVICES");
    // The extra 14 px hold the update dot: 6 px of space, a dot 6 px wide and 2 px to spare.
    const int wn = tracked (footer.versionText) + 14;
    // The widest mode name in the item's plain 13 px font.
    int wl = 0;
    for (auto name : { "Mono", "Stereo", "Stereo Space" })
        wl = std::max (wl, juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (name)));
    EXPECT_EQ (footer.leadWidth, wl);

    // Wide: the room left over is shared by four equal gaps.
    footer.setSize (600, 24);
    // Whole-pixel division can leave up to 3 px unused at the right: 202 px of room gives gaps of
    // 50 and a rest of 2. That is why the right edge is checked with "at most 600" below.
    const int gap = (600 - (wl + wr + wd + wv + wn)) / 4;
    // 8 px is the smallest gap before texts are cut, so this confirms that 600 px really is the
    // wide case with the build's font.
    ASSERT_GE (gap, 8);
    auto l = footer.layout();
    // The stereo item is 6 px wider than its text on both sides, so it starts left of the footer's
    // edge and reaches into the first gap. The rate is still placed from the text width alone.
    EXPECT_EQ (l.lead, juce::Rectangle<int> (-6, 0, wl + 12, 24));
    EXPECT_EQ (l.rate, juce::Rectangle<int> (wl + gap, 0, wr, 24));
    EXPECT_EQ (l.dsp, juce::Rectangle<int> (l.rate.getRight() + gap, 0, wd, 24));
    EXPECT_EQ (l.devices, juce::Rectangle<int> (l.dsp.getRight() + gap, 0, wv, 24));
    EXPECT_EQ (l.version, juce::Rectangle<int> (l.devices.getRight() + gap, 0, wn, 24));
    EXPECT_LE (l.version.getRight(), 600);
    EXPECT_EQ (footer.stereoItem.getBounds(), l.lead);
    EXPECT_EQ (footer.dspTarget.getBounds(), l.dsp);
    EXPECT_EQ (footer.versionTarget.getBounds(), l.version);
    // The column rounds the text width up, the target rounds it to nearest and adds 4, so the
    // target ends 3 or 4 px past its column: a text of 61.2 px has a column of 62 and a target of
    // 65.
    EXPECT_EQ (footer.devicesTarget.getBounds(),
               l.devices.withWidth (juce::roundToInt (face::trackedTextWidth ("DEVICES", ui::font (13.0f), 0.1f)) + 4));

    // Narrow: gaps of 8, and the last texts cut to what is left, from the left.
    footer.setSize (250, 24);
    // 32 is four gaps of 8. With less than that left over, the texts cannot all keep their full
    // width.
    ASSERT_LT (250 - (wl + wr + wd + wv + wn), 32);
    l = footer.layout();
    {
        // The expected layout is worked out again here with a cursor x and the remaining room r,
        // starting after the lead, which is never cut.
        int x = wl, r = 250 - wl;
        const auto step = [&] {
            const int s = std::min (r, 8);
            x += s;
            r -= s;
        };
        // With 20 px left, a gap takes 8 and the next text gets the last 12; whatever follows has
        // zero width. Rectangles compare by position too, so even an empty one has to sit at the
        // cursor.
        const auto take = [&] (int w) {
            const juce::Rectangle<int> a (x, 0, std::min (r, w), 24);
            x += a.getWidth();
            r -= a.getWidth();
            return a;
        };
        step();
        EXPECT_EQ (l.rate, take (wr));
        step();
        EXPECT_EQ (l.dsp, take (wd));
        step();
        EXPECT_EQ (l.devices, take (wv));
        step();
        EXPECT_EQ (l.version, take (wn));
        EXPECT_EQ (r, 0); // everything taken
    }

    // No size: nothing negative.
    for (int w = 0; w <= 700; w += 7)
    {
        footer.setSize (w, 24);
        const auto m = footer.layout();
        for (const auto& r : { m.rate, m.dsp, m.devices, m.version })
        {
            EXPECT_GE (r.getWidth(), 0) << w;
            // The lead keeps its width in a footer narrower than itself, so the cursor already
            // stands at wl: at 7 px wide the empty texts lie at wl, not at 7. The lead itself
            // starts at -6 and is left out of this check.
            EXPECT_LE (r.getRight(), std::max (w, wl)) << w;
        }
    }

    // A bass footer: the boxes lead, 36 wide with 4 between, until the texts need the room.
    AmpProcessor bass (qmtest::bassProduct());
    Footer bassFooter (bass);
    // Five boxes of 36 and four spaces of 4: 180 + 16.
    EXPECT_EQ (bassFooter.leadWidth, 196);
    EXPECT_FALSE (bassFooter.stereoItem.isVisible());
    ASSERT_EQ (bassFooter.presenceBoxes.size(), 5u);
    // The narrowest width at which boxes and texts fit whole: the four text columns, 196 for the
    // boxes and four gaps of 8.
    const int needed = wr + wd + wv + tracked (bassFooter.versionText) + 14 + 196 + 32;
    bassFooter.setSize (needed, 24);
    const auto b = bassFooter.layout();
    EXPECT_EQ (b.lead, juce::Rectangle<int> (0, 0, 196, 24));
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (bassFooter.presenceBoxes[i]->isVisible()) << i;
        EXPECT_EQ (bassFooter.presenceBoxes[i]->getBounds(), juce::Rectangle<int> (40 * (int) i, 0, 36, 24)) << i;
    }
    EXPECT_EQ (b.rate.getX(), 196 + 8);
    // One pixel less and the boxes go together instead of being cut one by one. The rate then
    // starts at 0, with no gap in front of it.
    bassFooter.setSize (needed - 1, 24);
    EXPECT_EQ (bassFooter.layout().lead.getWidth(), 0);
    EXPECT_EQ (bassFooter.layout().rate.getX(), 0);
    for (const auto& box : bassFooter.presenceBoxes)
        EXPECT_FALSE (box->isVisible());
}

TEST_F (FooterOnAProcessor, StereoItemStepsThroughTheModesOneGestureEach)
{
    AmpProcessor processor (products::varnel());
    Footer footer (processor);
    auto* mode = processor.parameters().getParameter ("stereo_mode");
    ASSERT_NE (mode, nullptr);
    // Sets a known first mode before the recorder listens, so this change is not among the events
    // heard.
    mode->setValueNotifyingHost (0.0f);
    // No message loop runs in this test, so the item has to take up the change within the call
    // itself.
    EXPECT_EQ (footer.stereoItem.getButtonText(), "Mono");

    qmtest::ParameterRecorder heard (*mode);
    // The three modes lie at 0, 0.5 and 1 of the normalised range, and the third click wraps round
    // to the first.
    for (auto [text, value] : { std::pair { "Stereo", "0.5000" }, { "Stereo Space", "1.0000" }, { "Mono", "0.0000" } })
    {
        heard.clear();
        footer.stereoItem.onClick();
        // The whole list is compared, so a second value or a gesture left open would fail, not
        // just a wrong mode.
        EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", juce::String ("value ") + value, "end" })) << text;
        EXPECT_EQ (footer.stereoItem.getButtonText(), juce::String (text));
    }
    // A host's change shows too, without a gesture of the footer's.
    heard.clear();
    mode->setValueNotifyingHost (0.5f);
    EXPECT_EQ (footer.stereoItem.getButtonText(), "Stereo");
    EXPECT_EQ (heard.begins, 0);
}

TEST_F (FooterOnAProcessor, PresenceBoxesAreOneUndoStepEachAndShowTheirState)
{
    AmpProcessor processor (qmtest::bassProduct());
    prepare (processor, 48000.0);
    Footer footer (processor);
    footer.setSize (700, 24);
    const char* ids[] { "octave_present", "filter_present", "chorus_present", "delay_present", "reverb_present" };
    const char* texts[] { "OCT", "ENV", "CHR", "DEL", "REV" };
    const char* tips[] { "OCTAVE", "ENVELOPE", "CHORUS", "DELAY", "REVERB" };
    auto& workspace = processor.workspace();
    // Closes off what the set-up changed, so that the first undo below has just the first press to
    // take back.
    workspace.commit();
    for (size_t i = 0; i < 5; ++i)
    {
        auto& box = *footer.presenceBoxes[i];
        EXPECT_EQ (box.text, texts[i]);
        EXPECT_EQ (box.getTooltip(), tips[i]);
        auto* p = processor.parameters().getParameter (ids[i]);
        ASSERT_EQ (box.parameter, p);
        // A press toggles the block, so the events expected below hold only if it starts out
        // present.
        ASSERT_GT (p->getValue(), 0.5f);
        qmtest::ParameterRecorder heard (*p);
        // The box acts on the press, not the release, and the right button counts as well.
        box.mouseDown (qmtest::mouseAt (box, { 10.0f, 10.0f }, qmtest::rightButton));
        EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 0.0000", "end" })) << ids[i];
        EXPECT_LT (p->getValue(), 0.5f);
        // One step: undo brings it back, and the others stay as they were.
        ASSERT_TRUE (workspace.undo()) << ids[i];
        EXPECT_GT (p->getValue(), 0.5f) << ids[i];
        for (size_t j = 0; j < 5; ++j)
            EXPECT_GT (processor.parameters().getParameter (ids[j])->getValue(), 0.5f) << ids[j];
    }

    // Its four colours: the accent lightened (truncated), or the text colours.
    EXPECT_EQ (Footer::PresenceBox::colourFor (true, true), juce::Colour (0xffb19bff));
    EXPECT_EQ (Footer::PresenceBox::colourFor (true, false), juce::Colour (0xffa489ff));
    EXPECT_EQ (Footer::PresenceBox::colourFor (false, true), tx);
    EXPECT_EQ (Footer::PresenceBox::colourFor (false, false), txFaint);

    // The bar under the text: 2 px in the box's colour when present, 1 px faint when not.
    auto& box = *footer.presenceBoxes[0];
    // Row 21 of the 24: the bar takes rows 21 and 22 when the block is present, row 21 alone when
    // not, and row 23 stays free.
    const int barTop = 24 / 2 + 9;
    struct Look
    {
        bool on, hovered;
        juce::Colour text;
    };
    for (const auto& look : { Look { true, false, juce::Colour (0xffa489ff) }, Look { true, true, juce::Colour (0xffb19bff) },
                              Look { false, false, txFaint }, Look { false, true, tx } })
    {
        box.parameter->setValueNotifyingHost (look.on ? 1.0f : 0.0f);
        if (look.hovered)
            box.mouseEnter (qmtest::mouseAt (box, { 5.0f, 5.0f }));
        else
            box.mouseExit (qmtest::mouseAt (box, { -5.0f, 5.0f }));
        const auto picture = pictureOf (box, juce::String ("box-") + (look.on ? "on" : "off") + (look.hovered ? "-hovered" : ""));
        // The faint accent is translucent, so the colour to expect is its mix with the backdrop.
        const auto bar = look.on ? look.text : theme::backdrop.overlaidWith (theme::accentFaint);
        EXPECT_TRUE (qmtest::colourNear (picture, 18, barTop, bar, 3));
        // This second row is what tells the 2 px bar from the 1 px one; x = 18 is the middle of
        // the box.
        EXPECT_TRUE (qmtest::colourNear (picture, 18, barTop + 1, look.on ? look.text : theme::backdrop, 3));
        EXPECT_TRUE (qmtest::colourNear (picture, 18, barTop + 2, theme::backdrop, 3));
        EXPECT_TRUE (qmtest::colourNear (picture, 1, barTop, theme::backdrop, 3)); // 2 px in from each side
        // The area covers rows 4 to 17 and ends above the bar, so bar pixels of the same colour
        // are not counted as text.
        EXPECT_GT (pixelsNear (picture, { 0, 4, 36, 14 }, look.text, 24), 4);
    }
}

TEST_F (FooterOnAProcessor, Goldens)
{
    {
        AmpProcessor processor (products::varnel());
        prepare (processor, 48000.0);
        Footer footer (processor);
        footer.setSize (640, 24);
        // A fixed load with no block played, so the picture does not depend on how fast the
        // machine is.
        processor.chain().loads().dspLoad.store (12.0f);
        footer.timerCallback();
        expectMatchesGolden (pictureOf (footer, "guitar-footer"), "editor", "footer-guitar");
    }
    {
        AmpProcessor processor (qmtest::bassProduct());
        prepare (processor, 44100.0);
        // One block is taken out so that the picture shows both looks of a box. The footer is made
        // afterwards and has to read this state as it is built.
        processor.parameters().getParameter ("chorus_present")->setValueNotifyingHost (0.0f);
        Footer footer (processor);
        footer.setSize (700, 24);
        // 61 lies between the limits of 50 and 80, so this picture has the lilac load text and the
        // guitar one the faint.
        processor.chain().loads().dspLoad.store (61.0f);
        footer.timerCallback();
        expectMatchesGolden (pictureOf (footer, "bass-footer"), "editor", "footer-bass");
    }
}

TEST_F (FooterOnAProcessor, UpdateDotOnceTheServerReportsANewerRelease)
{
    qmtest::LoopbackServer server;
    // In place before the processor, which holds the update checker, is made.
    qmtest::ScopedEnv api (mirelka::appkit::UpdateChecker::apiBaseVariable, server.base());
    // The body is JSON inside a JSON string, hence the escaped quotes, which the raw literal
    // passes on as they are. The tag has to be above the build's own version number for the dot to
    // appear.
    server.setRoutes (R"({"/repos/quillmoor/varnel-amp/releases/latest": {"status": 200, "body": "{\"tag_name\": \"v99.0.0\", \"html_url\": \"https://github.com/quillmoor/varnel-amp/releases/tag/v99.0.0\", \"draft\": false, \"prerelease\": false}"}})");
    AmpProcessor processor (products::varnel());
    Footer footer (processor);
    footer.setSize (640, 24);
    const auto version = footer.layout().version;
    // The dot's 6 by 6 square starts 6 px after the version text and is centred in the height:
    // rows 9 to 14 of 24.
    const int dotX = version.getX() + juce::roundToInt (face::trackedTextWidth (footer.versionText, ui::font (13.0f), 0.1f)) + 6;
    const int dotY = version.getCentreY() - 3;
    EXPECT_FALSE (footer.updateKnown);
    EXPECT_EQ (pixelsNear (pictureOf (footer, "no-update"), { dotX, dotY, 6, 6 }, orange, 40), 0);

    bool answered = false;
    processor.updateChecker().checkNow ([&] (mirelka::appkit::UpdateChecker::Result) { answered = true; });
    // The answer needs the message loop, which runs in 10 ms slices for about 5 s at most and
    // stops as soon as the callback has set the flag.
    for (int i = 0; i < 500 && ! answered; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (answered);
    // The answer alone is not checked for on the footer; its tick is what takes the news over.
    footer.timerCallback();
    EXPECT_TRUE (footer.updateKnown);
    const auto picture = pictureOf (footer, "update-known");
    EXPECT_TRUE (qmtest::colourNear (picture, dotX + 3, dotY + 3, orange, 12));
    // The two columns just left of the dot must be free of orange, which catches a dot drawn too
    // wide or too far left.
    EXPECT_EQ (pixelsNear (picture, { dotX - 3, dotY, 2, 6 }, orange, 40), 0);
}

/** The footer on a window of its own over a real processor. */
class FooterOnScreen : public qmtest::ScreenTest
{
protected:
    // Held by pointer because they may be made only once the base class has a screen, and because
    // TearDown releases them in a set order.
    std::unique_ptr<qmtest::ScopedHome> home;
    std::unique_ptr<qmtest::ScopedEnv> factory;
    std::unique_ptr<AmpProcessor> processor;
    // Not owned: window owns the footer, so this pointer is dead once window is reset.
    CountingFooter* footer = nullptr;
    int devicesCalls = 0;

    void SetUp() override
    {
        ScreenTest::SetUp();
        // A skip or failure in the base set-up does not end this function by itself. TearDown
        // still runs afterwards and finds the pointers empty, which reset accepts.
        if (IsSkipped() || HasFailure())
            return;
        home = std::make_unique<qmtest::ScopedHome>();
        factory = std::make_unique<qmtest::ScopedEnv> (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
        processor = std::make_unique<AmpProcessor> (products::varnel());
        prepare (*processor, 48000.0);
        auto owned = std::make_unique<CountingFooter> (*processor);
        // Taken before ownership moves into window, as owned is empty after that.
        footer = owned.get();
        footer->onDevices = [this] { ++devicesCalls; };
        owned->setBounds (0, 0, 640, 24);
        window = std::move (owned);
        window->setTopLeftPosition (40, 40);
        showWindow();
    }

    void TearDown() override
    {
        // The processor outlives the base tear-down and one more run of the message loop, so
        // messages still waiting find it alive. The environment goes last, in the reverse order of
        // SetUp.
        ScreenTest::TearDown();
        pump (100);
        processor.reset();
        factory.reset();
        home.reset();
    }

    void clickAt (juce::Rectangle<int> area)
    {
        // The area is in the footer's coordinates, the pointer moves in those of the screen.
        const auto p = footer->localPointToGlobal (area.getCentre());
        movePointer (p, 60);
        pressButton (1, true, 40);
        pressButton (1, false, 200);
    }

    static std::vector<juce::CallOutBox*> openCallouts()
    {
        std::vector<juce::CallOutBox*> boxes;
        auto& desktop = juce::Desktop::getInstance();
        // Looks at top-level desktop components only, so a box placed inside another component
        // would not be counted.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
                boxes.push_back (box);
        return boxes;
    }

    static LoadBreakdown* breakdownIn (juce::CallOutBox* box)
    {
        // A call-out holds its content as a direct child, so one level is enough. The box must not
        // be null; a box with other content gives null.
        for (auto* child : box->getChildren())
            if (auto* b = dynamic_cast<LoadBreakdown*> (child))
                return b;
        return nullptr;
    }
};

TEST_F (FooterOnScreen, DspOpensTheBreakdownAndDevicesAndVersionTheirPanels)
{
    clickAt (footer->dspTarget.getBounds());
    auto boxes = openCallouts();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0], footer->callout.getComponent());
    ASSERT_NE (breakdownIn (boxes[0]), nullptr);
    // Inside the plug-in's window where it cannot fit: the box is larger, so it stays on the desktop.
    EXPECT_GT (boxes[0]->getWidth(), 0);

    // The DSP action again: the first box goes and one new one opens.
    juce::Component::SafePointer<juce::CallOutBox> first (boxes[0]);
    // Sent straight to the target: with the modal call-out open, a real press outside it would go
    // to the box, which closes itself on it.
    footer->dspTarget.mouseDown (qmtest::mouseAt (footer->dspTarget, { 3.0f, 3.0f }, qmtest::leftButton));
    pump (200);
    boxes = openCallouts();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (boxes[0], footer->callout.getComponent());
    footer->callout->dismiss();
    // Dismissing is finished by the message loop, so the list of open boxes is right only after a
    // pump.
    pump (200);
    EXPECT_TRUE (openCallouts().empty());

    clickAt (footer->devicesTarget.getBounds());
    EXPECT_EQ (devicesCalls, 1);
    // Shows that the press on DEVICES did not land on its neighbour, the version text.
    EXPECT_EQ (footer->versionBadge.overlay, nullptr);
    clickAt (footer->versionTarget.getBounds());
    EXPECT_NE (footer->versionBadge.overlay, nullptr);
}

TEST_F (FooterOnScreen, ATickThatChangesNothingDoesNotRepaint)
{
    processor->chain().loads().dspLoad.store (10.0f);
    footer->timerCallback();
    // repaint only asks for a paint, which the message loop carries out later, so the count is
    // read after a pump.
    pump (80);
    const int settled = footer->paints;
    // A footer that was never painted would pass the comparison below with zero on both sides.
    ASSERT_GT (settled, 0);
    footer->timerCallback();
    processor->chain().loads().dspLoad.store (10.3f); // the same whole percent
    footer->timerCallback();
    pump (80);
    EXPECT_EQ (footer->paints, settled);
    processor->chain().loads().dspLoad.store (11.0f);
    footer->timerCallback();
    pump (80);
    EXPECT_GT (footer->paints, settled);
}

TEST_F (FooterOnScreen, DestroyedWithTheBreakdownOpenLeavesItDetached)
{
    // Opened by a direct call, as the click that leads here is covered by the test above.
    footer->showLoadBreakdown();
    pump (100);
    auto boxes = openCallouts();
    ASSERT_EQ (boxes.size(), 1u);
    juce::Component::SafePointer<LoadBreakdown> breakdown (breakdownIn (boxes[0]));
    ASSERT_NE (breakdown.getComponent(), nullptr);
    EXPECT_FALSE (breakdown->detached);

    window->removeFromDesktop();
    // window owns the footer, so this destroys it while the call-out is still open.
    window.reset();
    footer = nullptr;
    // Gone with the footer, or still there until its box goes, but reading nothing.
    if (auto* b = breakdown.getComponent())
    {
        EXPECT_TRUE (b->detached);
    }
    // The processor goes while the box may still be there. The pump after it gives the breakdown's
    // pending work the chance to run, which it must do without reading the processor.
    processor.reset();
    pump (300);
    EXPECT_TRUE (openCallouts().empty());
}

// Adds nothing but a suite name of its own, by which a test filter can pick or leave out the
// threaded test.
class FooterConcurrency : public FooterOnAProcessor
{
};

TEST_F (FooterConcurrency, HostPreparesOnItsOwnThreadWhileTheTimerTicks)
{
    AmpProcessor processor (products::varnel());
    prepare (processor, 48000.0);
    Footer footer (processor);
    footer.setSize (600, 24);
    std::atomic<bool> done { false };
    // The thread uses the locals by reference, so it has to be joined before they go out of scope.
    std::thread host ([&] {
        const double rates[] { 44100.0, 96000.0, 48000.0 };
        for (int i = 0; ! done.load(); ++i)
            processor.prepareToPlay (rates[i % 3], 256);
    });
    // Every rate either thread prepares, including the 48 kHz set before the start. A value read
    // half-written would give a text outside this list.
    const juce::StringArray shown { "44.1 KHZ", "96.0 KHZ", "48.0 KHZ" };
    for (int i = 0; i < 2000; ++i)
    {
        footer.timerCallback();
        // EXPECT rather than ASSERT matters here: ASSERT would return with the thread still
        // joinable, and destroying such a std::thread ends the whole program.
        EXPECT_TRUE (shown.contains (footer.rateText)) << footer.rateText;
    }
    // Has to come before the join, since the thread's loop ends on this flag alone.
    done.store (true);
    host.join();
}
} // namespace

// The Corvane editor's controls wired, on a real prepared CorvaneAmp over the built test
// factory folder: the mix faders and the compressor knob as a host hears them, the cabinet
// screen that lets a cabinet be heard before it is chosen, the painters by their pixels, and
// a Corvane without phaser parameters.

#include "EditorRig.h"

#include "amps/halvor/Signs.h"
#include "processor/CabinetPlay.h"
#include "processor/channels/Engine.h"
#include "processor/ParameterLayout.h"
#include "products/Lineups.h"
#include "support/CabinetRigs.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using halvor::HalvorEditor;
using qmtest::CorvaneRig;

/** The fader's drag as its mouse handlers make it: a grab, moves to each value, a release. */
void dragFader (face::ColumnFader& fader, std::initializer_list<float> values)
{
    fader.onBegin();
    for (float v : values)
        fader.setValue (v, true);
    fader.onEnd();
}

/** The Corvane whose processor records the cabinets it is asked to draw. */
CorvaneRig recordingRig()
{
    return CorvaneRig (products::corvane(), [] (const Product& p) { return std::make_unique<qmtest::RecordingProcessor> (p); });
}

TEST (CorvaneControlWiring, MixFadersAndTheCompressorKnobAsAHostHearsThem)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    auto& delay = rig.parameter ("delay_mix");
    {
        // A drag is one gesture of the fader's value × 100.
        qmtest::ParameterRecorder heard (delay);
        dragFader (editor.delayFader, { 0.25f, 0.5f, 0.75f });
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
        ASSERT_EQ (heard.values.size(), 3u);
        EXPECT_EQ (heard.events.front(), "begin");
        EXPECT_EQ (heard.events.back(), "end");
        EXPECT_NEAR (rig.played.plain ("delay_mix"), 75.0f, 1e-3f);
    }
    {
        // The host moves the fader and hears nothing back.
        qmtest::ParameterRecorder heard (delay);
        delay.setValueNotifyingHost (delay.convertTo0to1 (42.0f));
        EXPECT_NEAR (editor.delayFader.getValue(), 0.42f, 1e-4f);
        EXPECT_EQ (heard.values.size(), 1u);
        EXPECT_EQ (heard.begins, 0);
    }
    // A double click goes to the product's default over 100.
    for (auto* fader : { &editor.delayFader, &editor.reverbFader })
    {
        const char* id = fader == &editor.delayFader ? "delay_mix" : "reverb_mix";
        auto& p = rig.parameter (id);
        const float plainDefault = p.convertFrom0to1 (rig.processor().defaultFor (p));
        EXPECT_NEAR (fader->defaultValue, plainDefault / 100.0f, 1e-6f) << id;
        p.setValueNotifyingHost (p.convertTo0to1 (80.0f));
        qmtest::ParameterRecorder heard (p);
        fader->mouseDoubleClick (qmtest::mouseAt (*fader, { 20.0f, 50.0f }, qmtest::leftButton, { 20.0f, 50.0f }, 2));
        EXPECT_NEAR (rig.played.plain (id), plainDefault, 0.05f) << id;
        EXPECT_EQ (heard.begins, 1) << id;
        EXPECT_EQ (heard.ends, 1) << id;
    }

    // While it moves it says the value in whole percent: 34.6 reads 35.
    editor.reverbFader.onBegin();
    rig.parameter ("reverb_mix").setValueNotifyingHost (rig.parameter ("reverb_mix").convertTo0to1 (34.6f));
    editor.reverbFader.onChange (editor.reverbFader.getValue());
    EXPECT_EQ (editor.nameTag().text(), "REVERB  35%");
    editor.reverbFader.onEnd();
    EXPECT_TRUE (editor.nameTag().text().isEmpty());

    // -24 dB stands the knob at 0.5; a drag writes knob × -48 as one gesture.
    auto& threshold = rig.parameter ("comp_threshold");
    threshold.setValueNotifyingHost (threshold.convertTo0to1 (-24.0f));
    EXPECT_NEAR (editor.compKnob.getValue(), 0.5f, 1e-5f);
    threshold.setValueNotifyingHost (threshold.convertTo0to1 (-12.0f));
    EXPECT_NEAR (editor.compKnob.getValue(), 0.25f, 1e-5f);
    qmtest::ParameterRecorder heard (threshold);
    editor.compKnob.onBegin();
    editor.compKnob.setValue (0.75f, true);
    editor.compKnob.setValue (0.8f, true);
    editor.compKnob.onEnd();
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    EXPECT_NEAR (rig.played.plain ("comp_threshold"), 0.8f * -48.0f, 0.05f);
}

TEST (CorvaneControlWiring, TheCabinetScreenLetsACabinetBeHeardBeforeItIsChosen)
{
    auto rig = recordingRig();
    auto& editor = rig.open();
    auto& recorder = static_cast<qmtest::RecordingProcessor&> (rig.processor());
    auto& channels = *editor.channels();
    qmtest::drainCabinetPool (rig.processor());
    channels.setCabOn (false);
    channels.selectCabinet (0);
    channels.setCabOn (false);
    qmtest::drainCabinetPool (rig.processor());
    const auto before = recorder.requests().size();
    auto& screen = editor.cabinetScreen;
    ASSERT_EQ (screen.count, (int) channels.channelLineup().cabinets.size());
    const float step = 1.0f / (float) (screen.count - 1);

    // Two picks: two live syntheses, and the choice unchanged until the release.
    screen.fader().onBegin();
    screen.fader().setValue (2.0f * step, true);
    // Each pick's synthesis run before the next (the newest request wins a queue still waiting).
    qmtest::drainCabinetPool (rig.processor());
    EXPECT_EQ (editor.browsedCabinet, 2);
    EXPECT_EQ (editor.cabinetText(), channels.cabinetName (2));
    EXPECT_EQ (editor.sketchText(), channels.cabinetDescription (2));
    screen.fader().setValue (3.0f * step, true);
    qmtest::drainCabinetPool (rig.processor());
    auto asked = recorder.requests();
    ASSERT_EQ (asked.size(), before + 2);
    EXPECT_TRUE (asked[before].live);
    EXPECT_TRUE (asked[before + 1].live);
    EXPECT_EQ (channels.drawnCabinet(), 0);
    EXPECT_FALSE (channels.cabOn());
    screen.fader().onEnd();
    EXPECT_EQ (channels.drawnCabinet(), 3);
    EXPECT_TRUE (channels.cabOn());
    EXPECT_EQ (editor.browsedCabinet, -1);
    qmtest::drainCabinetPool (rig.processor());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Chosen and playing: the sketch draws the chosen cabinet, the screen its name.
    EXPECT_EQ (editor.sketchText(), channels.cabinetDescription (3));
    EXPECT_EQ (editor.cabinetText(), HalvorEditor::withoutNumber (channels.cabinetName (3)));

    // Let go where it started without a pick: only the browse clears.
    const auto settled = recorder.requests().size();
    screen.fader().onBegin();
    screen.fader().onEnd();
    EXPECT_EQ (channels.drawnCabinet(), 3);
    EXPECT_EQ (recorder.requests().size(), settled);

    // The cabinet off reads "OFF", and the sketch is empty while no drawn response plays.
    channels.setCabOn (false);
    EXPECT_EQ (editor.cabinetText(), "OFF");
    EXPECT_TRUE (editor.sketchText().isEmpty());

    // A right press opens the drawn cabinets' menu.
    qmtest::MenuHook hook;
    screen.onRightClick();
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    bool namesCabinet = false;
    for (const auto& entry : hook.menus[0])
        namesCabinet = namesCabinet || entry.text.contains (HalvorEditor::withoutNumber (channels.cabinetName (3)));
    EXPECT_TRUE (namesCabinet);
}

TEST (CorvaneControlWiring, CabinetNamesLoseOnlyAWholeNumber)
{
    const struct
    {
        const char* name;
        const char* shown;
    } cases[] = {
        { "07: 4x12 OPEN", "4x12 OPEN" },
        { "A7: 4x12", "A7: 4x12" },
        { "12: 1x10", "1x10" },
        { ": 4x12", ": 4x12" },
        { "4x12 OPEN", "4x12 OPEN" },
        { "7:4x12", "7:4x12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HalvorEditor::withoutNumber (c.name), c.shown) << c.name;
}

// ---- The painters, by their pixels ----------------------------------------------------------

constexpr int zoom = 4;

/** Key i painted at 4× on a transparent picture of its own size. */
juce::Image keyPicture (HalvorEditor& editor, int i, juce::Rectangle<float> area, bool pressed)
{
    juce::Image image (juce::Image::ARGB, (int) area.getWidth() * zoom, (int) area.getHeight() * zoom + zoom * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) zoom));
    editor.paintHistoryKey (g, i, area.withPosition (0, 0), pressed);
    return image;
}

/** The brightest red in the area: the glyph's ink over the dark body. */
int peakRed (const juce::Image& image, juce::Rectangle<int> area)
{
    int peak = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            peak = std::max (peak, (int) image.getPixelAt (x, y).getRed());
    return peak;
}

juce::Colour over (juce::Colour top, float alpha, juce::Colour under)
{
    return under.interpolatedWith (top.withAlpha (1.0f), alpha);
}

TEST (CorvaneControlWiring, HistoryKeysAndLeverMarksByTheirPixels)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    const juce::Colour body (0xff15110e), frame (0xffa07c46), accent (0xffff8a3d), cream (0xffefe4c9);
    const juce::Rectangle<float> area (0, 0, 74, 30);
    const int midY = 15 * zoom;
    // The frame's line runs from 1.1 - 0.6 to 1.1 + 0.6 units: the pixels of unit 1.0 … 1.25 lie inside it.
    const int frameX = 1 * zoom;

    // Nothing to undo: UNDO dimmed, frame at 0.5, glyph at 0.4.
    // As the console tells the picture the history state.
    editor.picture()->setHistory (false, false, 0);
    auto undo = keyPicture (editor, 0, area, false);
    EXPECT_TRUE (qmtest::colourNear (undo, frameX, midY, over (frame, 0.5f, body), 6));
    const juce::Rectangle<int> glyph (27 * zoom, 6 * zoom, 20 * zoom, 18 * zoom);
    EXPECT_NEAR (peakRed (undo, glyph), over (cream, 0.4f, body).getRed(), 8);
    // A press on a key that cannot act does not sink it: its top edge stays.
    const int topRow = zoom - 1;
    EXPECT_GT (keyPicture (editor, 0, area, true).getPixelAt (37 * zoom, topRow).getAlpha(), 200);

    // Something to undo: frame at 0.9, glyph whole.
    editor.picture()->setHistory (true, false, 0);
    undo = keyPicture (editor, 0, area, false);
    EXPECT_TRUE (qmtest::colourNear (undo, frameX, midY, over (frame, 0.9f, body), 6));
    EXPECT_NEAR (peakRed (undo, glyph), cream.getRed(), 8);
    // Pressed, the body sits one unit lower: its top rows are bare.
    const auto pressed = keyPicture (editor, 0, area, true);
    EXPECT_EQ (pressed.getPixelAt (37 * zoom, topRow).getAlpha(), 0);
    EXPECT_GT (undo.getPixelAt (37 * zoom, topRow).getAlpha(), 200);
    EXPECT_GT (pressed.getPixelAt (37 * zoom, topRow + zoom).getAlpha(), 200);

    // The lit register: frame and letter in the accent; the others' letters in cream.
    const auto registerArea = editor.registerKeys()[0]->getLocalBounds().toFloat();
    const int active = rig.processor().workspace().active();
    const juce::Rectangle<int> letter (6 * zoom, 4 * zoom, ((int) registerArea.getWidth() - 12) * zoom, 22 * zoom);
    for (int r = 0; r < 4; ++r)
    {
        const auto picture = keyPicture (editor, 2 + r, registerArea, false);
        const auto ink = r == active ? accent : cream;
        EXPECT_TRUE (qmtest::colourNear (picture, frameX, midY, r == active ? accent : over (frame, 0.9f, body), 8)) << r;
        EXPECT_NEAR (peakRed (picture, letter), ink.getRed(), 8) << r;
        juce::Colour brightest = body;
        for (int y = letter.getY(); y < letter.getBottom(); ++y)
            for (int x = letter.getX(); x < letter.getRight(); ++x)
                if (picture.getPixelAt (x, y).getRed() > brightest.getRed())
                    brightest = picture.getPixelAt (x, y);
        EXPECT_NEAR (brightest.getGreen(), ink.getGreen(), 12) << r;
    }

    // The lever's marks: the shown stop's opaque cream, the others dimmed to 45 % (more where
    // a sign's strokes, fill or shadow overlap, never opaque); exactly the signs' own marks.
    std::vector<juce::Image> marks;
    for (int shown = 0; shown < 3; ++shown)
    {
        marks.emplace_back (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (marks.back());
        g.addTransform (juce::AffineTransform::translation (-100.0f, -700.0f));
        editor.lever.painter (g, shown);
        juce::Image own (juce::Image::ARGB, 400, 400, true);
        juce::Graphics go (own);
        go.addTransform (juce::AffineTransform::translation (-100.0f, -700.0f));
        halvor::signs::drawLeverMarks (go, shown, cream);
        EXPECT_TRUE (qmtest::sameWithin (marks.back(), own, { 0, 0.0 })) << shown;
    }
    for (int j = 0; j < 3; ++j)
    {
        const auto markArea = halvor::signs::leverMarkArea (j).translated (-100.0f, -700.0f).getSmallestIntegerContainer();
        for (int shown = 0; shown < 3; ++shown)
        {
            const auto& picture = marks[(size_t) shown];
            int opaqueCream = 0, peak = 0;
            for (int y = markArea.getY(); y < markArea.getBottom(); ++y)
                for (int x = markArea.getX(); x < markArea.getRight(); ++x)
                {
                    const auto c = picture.getPixelAt (x, y);
                    opaqueCream += qmtest::near (c, cream, 4) ? 1 : 0;
                    if (c.getRed() > 200)
                        peak = std::max (peak, (int) c.getAlpha());
                }
            if (shown == j)
                EXPECT_GT (opaqueCream, 20) << j;
            else
            {
                EXPECT_EQ (opaqueCream, 0) << j << " " << shown;
                EXPECT_GE (peak, juce::roundToInt (0.45f * 255.0f) - 6) << j << " " << shown;
                EXPECT_LE (peak, 200) << j << " " << shown;
            }
        }
    }
}

TEST (CorvaneControlWiring, TheReadoutGlowsWithTheCabinLight)
{
    CorvaneRig rig;
    rig.open();
    ASSERT_EQ (rig.channel(), 0);
    EXPECT_EQ (rig.editor->readout->shadowOverride, juce::Colour (0xccffc08a));
    rig.editor->selectChannel (1);
    rig.editor.reset();
    auto& editor = rig.open();
    ASSERT_EQ (rig.channel(), 1);
    EXPECT_EQ (editor.readout->shadowOverride, juce::Colour (0x59ffc08a));
    // The shadow one unit under the name's ink, on the read-out's own pixels.
    const auto shot = qmtest::snapshot (*editor.readout, "dirty");
    bool glowSeen = false;
    for (int y = 0; y < shot.getHeight() && ! glowSeen; ++y)
        for (int x = 0; x < shot.getWidth() && ! glowSeen; ++x)
            glowSeen = qmtest::near (shot.getPixelAt (x, y), juce::Colour (0x59ffc08a), 10);
    EXPECT_TRUE (glowSeen);
}

// ---- A Corvane without a phaser -------------------------------------------------------------

const Product& phaserlessCorvane()
{
    static const Product p = [] {
        Product b = products::corvane();
        b.addParameters = [] (const Product&, params::Layout& layout) {
            channels::corvaneLineup().addChannelParameter (layout);
            ChannelDefaults defaults;
            channels::corvaneLineup().fillDefaults (defaults);
            params::addCompressor (layout, defaults);
        };
        b.hasPhaser = false;
        return b;
    }();
    return p;
}

TEST (CorvaneControlWiring, AnAmpWithoutAPhaserGreysItsFader)
{
    CorvaneRig rig (phaserlessCorvane());
    ASSERT_EQ (rig.processor().parameters().getParameter ("phaser_mix"), nullptr);
    auto& editor = rig.open();
    EXPECT_FALSE (editor.hasPhaser());
    EXPECT_FLOAT_EQ (editor.phaserFader.getValue(), 0.0f);
    EXPECT_FALSE (editor.phaserFader.isEnabled());
    EXPECT_FLOAT_EQ (editor.phaserFader.getAlpha(), 0.4f);
    EXPECT_FALSE (editor.phaserFader.onRightClick);
    EXPECT_FALSE (editor.phaserFader.onChange);
    // The other faders act as before.
    dragFader (editor.delayFader, { 0.5f });
    EXPECT_NEAR (rig.played.plain ("delay_mix"), 50.0f, 1e-3f);
}
} // namespace

namespace
{
TEST (CorvaneControlWiring, EveryControlInPlaceOverTheCpuCabin)
{
    CorvaneRig rig;
    auto& editor = rig.open();
    editor.setSize (1672, 941);
    rig.run (0.05);
    ASSERT_NE (editor.cabinLight(), nullptr) << "the cabin's light is drawn on the CPU";
    rig.parameter ("delay_mix").setValueNotifyingHost (0.4f);
    rig.parameter ("reverb_mix").setValueNotifyingHost (0.6f);
    const auto shot = qmtest::snapshot (editor, "every-control");
    ASSERT_EQ (shot.getWidth(), 1672);
    EXPECT_LT (qmtest::shareNear (shot, shot.getBounds(), juce::Colours::black, 8), 0.5);
    // The faders' handles stand where their values put them: higher for the higher mix.
    const auto handleY = [&] (face::ColumnFader& f) {
        const auto t = f.travel();
        return (float) f.getY() + t.end + (t.start - t.end) * f.getValue();
    };
    EXPECT_LT (handleY (editor.reverbFader), handleY (editor.delayFader));
}
} // namespace

namespace
{
// ---- Bad input ------------------------------------------------------------------------------

/** The Corvane's lineup with its second cabinet one whose description does not parse. */
const channels::Lineup& lineupWithABadCabinet()
{
    static const channels::Lineup lineup = [] {
        auto l = channels::corvaneLineup();
        l.cabinets[1] = channels::LineupCabinet { "4x12 NOWHERE", true, "no-such-microphone", "no-such-cabinet" };
        return l;
    }();
    return lineup;
}

const Product& corvaneWithABadCabinet()
{
    static const Product p = [] {
        Product b = products::corvane();
        b.makeEngine = [] (AmpProcessor& processor) { return channels::Engine::create (processor, lineupWithABadCabinet()); };
        return b;
    }();
    return p;
}

TEST (CorvaneControlWiring, ACabinetWhoseDescriptionDoesNotParseIsNeverAskedFor)
{
    CorvaneRig rig (corvaneWithABadCabinet(),
                    [] (const Product& p) { return std::make_unique<qmtest::RecordingProcessor> (p); });
    auto& editor = rig.open();
    auto& recorder = static_cast<qmtest::RecordingProcessor&> (rig.processor());
    auto& channels = *editor.channels();
    ASSERT_FALSE (AmpProcessor::loadCabinetDescription (channels.cabinetDescription (1)).valid);
    channels.selectCabinet (0);
    qmtest::drainCabinetPool (rig.processor());
    const auto before = recorder.requests().size();
    auto& screen = editor.cabinetScreen;
    const float step = 1.0f / (float) (screen.count - 1);

    screen.fader().onBegin();
    screen.fader().setValue (step, true);
    EXPECT_EQ (editor.browsedCabinet, 1);
    EXPECT_EQ (editor.cabinetText(), channels.cabinetName (1)) << "its name, as the lineup gives it";
    screen.fader().onEnd();
    qmtest::drainCabinetPool (rig.processor());
    EXPECT_EQ (recorder.requests().size(), before) << "no synthesis asked";
    EXPECT_EQ (channels.drawnCabinet(), 0) << "the choice kept";
    EXPECT_EQ (editor.browsedCabinet, -1);
}
} // namespace
